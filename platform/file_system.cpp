#include "platform/file_system.h"

#include "app/text.h"

namespace mivex {

bool SameDirectory(FileSystem& fs, std::string_view a, std::string_view b) {
  FileInfo first, second;
  if (fs.GetFileInfo(a, &first) == ERR_NONE && fs.GetFileInfo(b, &second) == ERR_NONE &&
      first.identity.known() && second.identity.known()) {
    return first.identity == second.identity;
  }
  return text::EqualsNoCase(a, b);
}

bool SameFileUnchanged(const FileInfo& info, const FileInfo& expected) {
  if (info.identity.known() && expected.identity.known() && info.identity != expected.identity) {
    return false;
  }
  return info.length == expected.length && info.modified == expected.modified;
}

}  // namespace mivex
