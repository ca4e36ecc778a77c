// The console's status line: while work runs on a terminal, the source status
// labels ("Copying: c:\data\a.txt") are shown as one line on standard error that
// every repaint overwrites in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace mivex {

class MainWindow;

class ConsoleStatus {
 public:
  // Writes to out only when enabled (the caller passes whether out is a terminal).
  ConsoleStatus(std::FILE* out, bool enabled);

  // Hooks the repaints of the four status labels.
  void Bind(MainWindow& main);
  // Shows "<caption> <file>" in place of the line shown before.
  void Show(std::string_view caption, std::string_view file);
  // Wipes the line, so that other output starts on a clean line.
  void Clear();

  // What the line shows after the file while work runs (how far the whole job is);
  // empty: nothing. The file's path is cut first when the line is too long.
  std::function<std::string()> progressText;

 private:
  std::FILE* out_;
  bool enabled_;
  MainWindow* main_ = nullptr;
  std::string shown_;  // the text on the line now, empty when none
};

// The text of the status line, cut to fit width columns (a wrapped line could not
// be overwritten); control characters become blanks.
std::string StatusLineText(std::string_view caption, std::string_view file, size_t width,
                           std::string_view progress = {});

// The number of columns of the terminal behind out, 80 when it cannot be told.
size_t TerminalWidth(std::FILE* out);

}  // namespace mivex
