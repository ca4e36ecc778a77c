/*
 * Gives a test a directory of its own and works on real files in it by paths relative to its root.
 * The constructor sets the root once and the other methods build host paths from it, so nothing is
 * cached and each look asks the file system anew. A chain, link or socket that cannot be made
 * throws, while a lookup reports a missing entry through its result. The destructor first restores
 * the owner's permissions, then removes the tree.
 */
#include "tests/support/temp_tree.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/posix/unique_fd.h"

namespace mivex::testing {

namespace fs = std::filesystem;

std::vector<std::string> CrLfLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    // Steps over both CR and LF. Without a line end this passes the size and ends the loop:
    // "a\r\nb" (size 4) gives "a" with start 3, then "b" with start 6.
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> LogLinesOf(const std::string& log, const std::string& verb) {
  std::vector<std::string> found;
  for (const std::string& line : CrLfLines(log)) {
    // The tab ends the verb, so a longer verb that begins with the same letters does not match.
    if (line.starts_with(verb + "\t")) found.push_back(line);
  }
  return found;
}

TempTree::TempTree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mivex-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer with its
  // own final NUL.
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
    // is_directory follows links; without the second test a link to a directory would change the
    // permissions of its target, which may lie outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // The iterator visits what is below the root but not the root itself, whose write permission is
  // needed to remove its entries.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
  // Deeper than a path can name: rm walks it by descriptors.
  if (fs::exists(root_, ignored)) (void)std::system(("rm -rf -- '" + root_ + "'").c_str());
}

void TempTree::MakeDeepChain(const std::string& relative, int levels) const {
  MakeDir(relative);
  // Each level is made and opened relative to the descriptor of the one above, so no call gets a
  // path that grows with the depth. An empty descriptor stands for failure: it ends the loop and
  // leads to the throw at the end.
  UniqueFd directory(open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int level = 1; directory && level <= levels; ++level) {
    directory = UniqueFd(mkdirat(directory.get(), "a", 0755) == 0
                             ? openat(directory.get(), "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1);
    // With 1200 levels the files land at levels 1, 500, 1000 and 1200.
    if (directory && (level == 1 || level % 500 == 0 || level == levels)) {
      const UniqueFd file(openat(directory.get(), "F.TXT", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      if (!file || write(file.get(), "x", 1) != 1) directory.Reset();
    }
  }
  if (!directory) throw std::runtime_error("cannot make a deep chain in " + relative);
}

void TempTree::Write(const std::string& relative, const std::string& content, int64_t mtime) const {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closed before the time is set, because a later flush of the buffered content would renew the
  // modification time.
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
  // Stamps a link itself and not its target. MTime follows links, so the time set on a link is not
  // the one it returns.
  utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool TempTree::Exists(const std::string& relative) const {
  struct stat st;
  // lstat does not follow links, so a link whose target is missing still counts as existing.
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

void TempTree::Link(const std::string& target, const std::string& relative) const {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  if (symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink failed");
}

void TempTree::Socket(const std::string& relative) const {
  const std::string path = Path(relative);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length must stay below the array's size: the address was zeroed, and the byte left over
  // serves as the final NUL.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  path.copy(address.sun_path, path.size());
  int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening < 0) throw std::runtime_error("socket failed");
  // bind alone creates the socket file. Nothing listens on it, so a later connect finds the entry
  // but nobody behind it.
  const bool bound = bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(listening);  // the socket file stays
  if (!bound) throw std::runtime_error("bind failed: " + path);
}

std::string TempTree::LinkText(const std::string& relative) const {
  std::error_code error;
  fs::path text = fs::read_symlink(Path(relative), error);
  return error ? std::string() : text.string();
}

std::vector<std::string> TempTree::List(const std::string& relative) const {
  std::vector<std::string> out;
  fs::path base = relative.empty() ? fs::path(root_) : fs::path(Path(relative));
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(base, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    out.push_back(fs::relative(it->path(), base).string());
  }
  // Directory order is unspecified; sorting lets a test compare the list with a fixed one.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> TempTree::OpenInside() const {
  std::vector<std::string> open;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    // The "/" after the root keeps out a neighbour whose name merely begins with the root's name.
    // Sockets and pipes have link texts that are no paths, so they drop out here too.
    if (!error && (target == root_ || target.starts_with(root_ + "/"))) open.push_back(target);
  }
  return open;
}

int64_t SettledClock() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // The minute is added while the value is still in seconds, in 64 bits: 1 s and 5 ns become
  // 61'000'000'005.
  return (static_cast<int64_t>(now.tv_sec) + 60) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace mivex::testing
