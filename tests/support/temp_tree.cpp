#include "tests/support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mivex::testing {

namespace fs = std::filesystem;

std::vector<std::string> CrLfLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TempTree::TempTree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mivex-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = buffer.data();
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Give back write permission a test may have taken away, so everything goes.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

void TempTree::Write(const std::string& relative, const std::string& content, int64_t mtime) const {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (mtime >= 0) SetTime(relative, mtime);
}

void TempTree::MakeDir(const std::string& relative) const {
  fs::create_directories(Path(relative));
}

void TempTree::SetTime(const std::string& relative, int64_t mtime, int32_t nanoseconds) const {
  struct timespec times[2];
  times[0].tv_sec = mtime;
  times[0].tv_nsec = nanoseconds;
  times[1] = times[0];
  utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool TempTree::Exists(const std::string& relative) const {
  struct stat st;
  return lstat(Path(relative).c_str(), &st) == 0;
}

std::string TempTree::Read(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

int64_t TempTree::MTime(const std::string& relative) const {
  struct stat st;
  if (stat(Path(relative).c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

std::vector<std::string> TempTree::List(const std::string& relative) const {
  std::vector<std::string> out;
  fs::path base = relative.empty() ? fs::path(root_) : fs::path(Path(relative));
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(base, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    out.push_back(fs::relative(it->path(), base).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace mivex::testing
