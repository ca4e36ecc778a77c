#include "core/engine/file_decision.h"

#include "platform/file_times.h"

namespace mivex {

namespace {

// Found under a name that this run already wrote from another source, or under another
// case where a sibling differs only in case (a.txt for A.TXT, SUB\b.dat for SUB\B.DAT
// beside sub\b.dat), so that the entry may be the sibling's copy. A copy may replace what
// an earlier command copied under the same name; a move never, as that copy's source is
// gone.
bool MayBeAnotherCopy(const FileFacts& facts, const FileInfo& dest) {
  const bool fromAnotherSource =
      dest.copiedFrom.known() && dest.copiedFrom != facts.source.identity;
  if (fromAnotherSource && (facts.move || !dest.nameAsAsked)) return true;
  return !dest.nameAsAsked && facts.caseSibling;
}

// A copy of a file with more names, already there: its other names are linked to it.
// Only where it is the same (length and time), and never in a move, whose sources go.
bool LinksOtherNames(const FileFacts& facts, const FileInfo& dest) {
  const FileInfo& source = facts.source;
  return source.names > 1 && !facts.move && source.kind == EntryKind::kFile &&
         dest.kind == EntryKind::kFile && dest.length == source.length && !IsNewer(dest, source);
}

}  // namespace

FileAction DecideFile(const FileFacts& facts) {
  const FileInfo& source = facts.source;
  // Pipes, sockets and devices have nothing a copy could carry: told, never copied.
  if (facts.ignoredByName || source.kind == EntryKind::kSpecial) return FileAction::kIgnore;
  if (facts.dest == nullptr || MayBeAnotherCopy(facts, *facts.dest)) {
    if (facts.updateOnly) return FileAction::kNotAdded;
    return facts.dest == nullptr ? FileAction::kCopyNew : FileAction::kCopyOwnName;
  }
  const FileInfo& dest = *facts.dest;
  // What stands at the destination name must be of the source's kind: a file for a
  // file, a link for a link. Anything else there (a directory, a pipe, a link where a
  // file goes) is neither replaced nor taken for the entry's copy.
  if (dest.kind != source.kind) return FileAction::kInTheWay;
  // Only a strictly newer file replaces its destination: newer by at least the step in
  // which a disk with coarse times (FAT, SFTP) keeps them, or it is the same time.
  if (IsNewer(source, dest)) return FileAction::kReplace;
  return LinksOtherNames(facts, dest) ? FileAction::kUpToDateLinked : FileAction::kUpToDate;
}

bool Copies(FileAction action) {
  return action == FileAction::kCopyNew || action == FileAction::kCopyOwnName ||
         action == FileAction::kReplace;
}

bool AddsFile(FileAction action) {
  return action == FileAction::kCopyNew || action == FileAction::kCopyOwnName;
}

bool MeetsEntryThere(FileAction action) {
  return action == FileAction::kReplace || action == FileAction::kUpToDate ||
         action == FileAction::kUpToDateLinked || action == FileAction::kInTheWay;
}

bool MoveDeletesSource(FileAction action) {
  return Copies(action) || action == FileAction::kUpToDate || action == FileAction::kUpToDateLinked;
}

}  // namespace mivex
