// A temporary directory for one test, with helpers to make and read real files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivex::testing {

// The lines of a text with CR LF line ends, without their ends; a last line without
// one is kept as it stands.
std::vector<std::string> CrLfLines(const std::string& content);
// The lines of a log (CR LF) that begin with verb and a tab.
std::vector<std::string> LogLinesOf(const std::string& log, const std::string& verb);

class TempTree {
 public:
  TempTree();   // mkdtemp under $TMPDIR (or /tmp)
  ~TempTree();  // removes everything
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }  // host path, no final "/"
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // Writes content to relative (parents created); mtime in seconds since the epoch
  // when given.
  void Write(const std::string& relative, const std::string& content, int64_t mtime = -1) const;
  void MakeDir(const std::string& relative) const;
  // Makes levels directories below relative, each named "a" and each inside the one
  // before (deeper than a host path can name), with F.TXT ("x") at the first level, at
  // every 500th and at the last.
  void MakeDeepChain(const std::string& relative, int levels) const;
  void SetTime(const std::string& relative, int64_t mtime, int32_t nanoseconds = 0) const;
  bool Exists(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
  int64_t MTime(const std::string& relative) const;
  // A symbolic link at relative (parents created) with target as its text.
  void Link(const std::string& target, const std::string& relative) const;
  // The target text of the link at relative; "" when it is no link.
  std::string LinkText(const std::string& relative) const;
  // A Unix socket at relative, as a program that listened there and ended leaves it.
  void Socket(const std::string& relative) const;
  // Every entry below relative (files and directories, "a/b" form), sorted; hidden included.
  std::vector<std::string> List(const std::string& relative = "") const;
  // What this process holds open in the tree: the host paths of its descriptors that lie
  // at or below the root, in descriptor order.
  std::vector<std::string> OpenInside() const;

 private:
  std::string root_;
};

// The real-time clock a minute ahead, in nanoseconds since the epoch: for a file system
// that takes the files just written as settled.
int64_t SettledClock();

}  // namespace mivex::testing
