#include "faces/console/console_status.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "base/text.h"
#include "core/models/main/main_window.h"

namespace mivex {

ConsoleStatus::ConsoleStatus(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}

void ConsoleStatus::Bind(MainWindow& main) {
  main_ = &main;
  auto repaint = [this](ControlChange change) {
    if (change != ControlChange::kRepaint) return;
    Show(main_->lblSource.caption(), main_->lblSourceFile.caption());
  };
  main.lblSource.onView = repaint;
  main.lblSourceFile.onView = repaint;
  main.lblDest.onView = repaint;
  main.lblDestFile.onView = repaint;
}

void ConsoleStatus::Show(std::string_view caption, std::string_view file) {
  if (!enabled_) return;
  std::string line = StatusLineText(caption, file, TerminalWidth(out_),
                                    progressText ? progressText() : std::string());
  if (line == shown_) return;
  // Back to the start of the line and erase it before writing the new text.
  std::fprintf(out_, "\r\033[K%s", line.c_str());
  std::fflush(out_);
  shown_ = line;
}

void ConsoleStatus::Clear() {
  if (!enabled_ || shown_.empty()) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_.clear();
}

std::string StatusLineText(std::string_view caption, std::string_view file, size_t width,
                           std::string_view progress) {
  std::string line;
  if (!caption.empty() || !file.empty()) {
    line = std::string(caption);
    if (!caption.empty() && !file.empty()) line += ' ';
    line += file;
  }
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  // The last column stays free: writing into it makes some terminals wrap.
  size_t room = width > 1 ? width - 1 : 0;
  if (!progress.empty() && !line.empty()) {
    // The figures stay whole; the path gives way to them.
    std::string figures = "  " + std::string(progress);
    size_t left = room > figures.size() ? room - figures.size() : 0;
    line = text::LeftChars(line, left) + figures;
  }
  // Cut by characters, not bytes: a name's letters stay whole, and a column is a character.
  return text::LeftChars(line, room);
}

size_t TerminalWidth(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace mivex
