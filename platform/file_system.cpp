#include "platform/file_system.h"

#include "base/text.h"

namespace mivex {

bool SameDirectory(FileSystem& fs, std::string_view a, std::string_view b) {
  FileInfo first, second;
  if (fs.GetFileInfo(a, &first) == ERR_NONE && fs.GetFileInfo(b, &second) == ERR_NONE &&
      first.identity.known() && second.identity.known()) {
    return first.identity == second.identity;
  }
  return text::EqualsNoCase(a, b);
}

std::string PathAsOnDisk(FileSystem& fs, std::string_view path) {
  const size_t slash = path.rfind('\\');
  if (path.size() < 3 || path[1] != ':' || slash == std::string_view::npos) {
    return std::string(path);
  }
  std::string directory;
  if (fs.ResolveDirectory(path.substr(0, slash), &directory) != ERR_NONE) return std::string(path);
  directory[0] = path[0];
  std::string name(path.substr(slash + 1));
  FileInfo info;
  if (!name.empty() && fs.GetFileInfo(path, &info) == ERR_NONE && !info.nameAsAsked) {
    name = info.foundName;
  }
  return text::WithBackslash(directory) + name;
}

bool SameFileUnchanged(const FileInfo& info, const FileInfo& expected) {
  if (info.identity.known() && expected.identity.known() && info.identity != expected.identity) {
    return false;
  }
  // A writer may put the old modification time back, but not the change time.
  // A name added or removed (a hard link, one of its names moved away) changes it too:
  // only with as many names as before does another change time tell a write.
  if (info.changed != FileTime{} && expected.changed != FileTime{} &&
      info.changed != expected.changed && info.links == expected.links) {
    return false;
  }
  return info.length == expected.length && info.modified == expected.modified;
}

}  // namespace mivex
