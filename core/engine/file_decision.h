// What the walk does with one file of a directory, told from what stands at its source
// and destination names before anything is asked: no disk and no window is looked at.
#pragma once

#include "platform/file_system.h"

namespace mivex {

enum class FileAction {
  kCopyNew,         // nothing of its name at the destination: copied there
  kCopyOwnName,     // what stands there may be another source's copy: copied under its own name
  kReplace,         // an older copy stands there: replaced
  kUpToDate,        // an as new copy stands there: not copied; a move deletes the source
  kUpToDateLinked,  // as kUpToDate, and the source's other names are linked to that copy
  kNotAdded,        // update mode adds no files: not copied, and the source stays
  kIgnore,          // ignored by name, or a pipe, socket or device: the source stays
  kInTheWay,        // an entry of another kind stands at the name: the walk stops there
  // Never decided: a copy the user declined when asked (the zero-length or the Copy
  // question). Not copied, and the source stays.
  kDeclined,
};

struct FileFacts {
  const FileInfo& source;
  const FileInfo* dest = nullptr;  // none: nothing stands at the destination name
  bool move = false;
  bool updateOnly = false;     // update mode: only files there already are replaced
  bool ignoredByName = false;  // the temporary-file rule or the script's skip lists
  // The name, or a directory of its path below the operation's source, has a sibling
  // that differs from it only in letter case.
  bool caseSibling = false;
};

FileAction DecideFile(const FileFacts& facts);

// Whether the action copies the file.
bool Copies(FileAction action);
// Whether the action copies the file where no copy of it stands (under the name asked
// for, or under its own).
bool AddsFile(FileAction action);
// Whether the action is about the entry that stands at the destination name (which is
// then named as it is found on disk).
bool MeetsEntryThere(FileAction action);
// Whether a move deletes the source after the action.
bool MoveDeletesSource(FileAction action);

}  // namespace mivex
