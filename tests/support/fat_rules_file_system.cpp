/*
 * Makes one drive of another file system behave like FAT, while paths on other drives pass
 * straight through. Operations that create something check the name and, except for renaming, look
 * for an entry that differs only in letter case. Copies and directory permissions also carry flags
 * for what FAT cannot hold, and times are rounded when they are read.
 */
#include "tests/support/fat_rules_file_system.h"

#include "base/text.h"

namespace mivex {

namespace {

// Without a backslash the name starts after the drive, so "A:X.TXT" gives "X.TXT". The minimum
// keeps substr from throwing on a path shorter than two characters.
std::string_view NamePart(std::string_view path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string_view::npos ? path.substr(std::min<size_t>(path.size(), 2))
                                       : path.substr(cut + 1);
}

// Up to the next multiple of two seconds.
FileTime RoundedUp(FileTime time) {
  // A started second counts as a whole one before rounding to even: 4 s and 1 ns become 5, then 6,
  // while exactly 4 s stay 4.
  int64_t seconds = time.seconds + (time.nanoseconds > 0 ? 1 : 0);
  if (seconds % 2 != 0) ++seconds;
  return {seconds, 0};
}

}  // namespace

bool FatCanHoldName(std::string_view name) {
  if (name.empty() || name.back() == ' ' || name.back() == '.') return false;
  // Taken as unsigned, so that bytes from 0x80 up are not mistaken for control characters.
  for (unsigned char c : name) {
    if (c < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

FatRulesFileSystem::FatRulesFileSystem(FileSystem& target, char drive)
    : FileSystemWrapper(target), drive_(text::ToUpper(drive)) {}

bool FatRulesFileSystem::OnDrive(std::string_view path) const {
  return path.size() >= 2 && path[1] == ':' && text::ToUpper(path[0]) == drive_;
}

// Returns the path with its last part spelled as the directory has it: "README" for "readme". A
// name not found, or a directory that cannot be listed, leaves the path as given.
std::string FatRulesFileSystem::AsStored(std::string_view path, ErrorCode* error) {
  *error = ERR_NONE;
  std::string_view name = NamePart(path);
  if (!FatCanHoldName(name)) {
    *error = ERR_BAD_FILE_NAME;
    return {};
  }
  std::string_view directory = path.substr(0, path.size() - name.size());
  // Files and directories share one set of names, so both lists are searched.
  for (ListKind kind : {ListKind::kFiles, ListKind::kDirectories}) {
    std::vector<std::string> names;
    if (target_.List(directory, "*.*", kind, &names) != ERR_NONE) continue;
    for (const std::string& stored : names) {
      if (text::EqualsNoCase(stored, name)) return std::string(directory) + stored;
    }
  }
  return std::string(path);
}

ErrorCode FatRulesFileSystem::GetFileInfo(std::string_view path, FileInfo* info) {
  ErrorCode error = target_.GetFileInfo(path, info);
  if (error == ERR_NONE && OnDrive(path)) {
    info->modified = RoundedUp(info->modified);
    info->timeResolution = kFatTimeResolution;
  }
  return error;
}

ErrorCode FatRulesFileSystem::CopyFile(std::string_view source, std::string_view destination,
                                       const CopyOptions& options) {
  if (!OnDrive(destination)) return target_.CopyFile(source, destination, options);
  // FAT has no symbolic links: the kernel refuses to make one.
  FileInfo from;
  if (target_.GetFileInfo(source, &from) == ERR_NONE && from.kind == EntryKind::kLink) {
    return ERR_LINK_NOT_HELD;
  }
  ErrorCode error;
  std::string stored = AsStored(destination, &error);
  if (error != ERR_NONE) return error;
  // FAT holds one of two names that differ only in letter case: a new name is taken.
  if (options.target == CopyTarget::kNewName && stored != destination) {
    return ERR_FILE_ALREADY_EXISTS;
  }
  CopyOptions onFat = options;
  onFat.hardLinks = false;  // nor hard links
  // Added to what the caller has set already, not put in its place.
  onFat.cannotHold |= kFatCannotHold;
  return target_.CopyFile(source, stored, onFat);
}

ErrorCode FatRulesFileSystem::CopyDirectoryPermissions(std::string_view from, std::string_view to,
                                                       const DirectoryMetadata& metadata) {
  if (!OnDrive(to)) return target_.CopyDirectoryPermissions(from, to, metadata);
  DirectoryMetadata onFat = metadata;
  onFat.cannotHold |= kFatCannotHold;
  return target_.CopyDirectoryPermissions(from, to, onFat);
}

ErrorCode FatRulesFileSystem::CreateDirectory(std::string_view path) {
  if (!OnDrive(path)) return target_.CreateDirectory(path);
  ErrorCode error;
  std::string stored = AsStored(path, &error);
  if (error != ERR_NONE) return error;
  // A different spelling means that the name is taken. With the same spelling the target itself
  // decides.
  return stored != path ? ERR_FILE_ALREADY_EXISTS : target_.CreateDirectory(path);
}

ErrorCode FatRulesFileSystem::RenameFile(std::string_view from, std::string_view to) {
  if (OnDrive(to) && !FatCanHoldName(NamePart(to))) return ERR_BAD_FILE_NAME;
  return target_.RenameFile(from, to);
}

ErrorCode FatRulesFileSystem::OpenTextFile(std::string_view path, TextMode mode,
                                           std::unique_ptr<TextFile>* file) {
  if (!OnDrive(path) || mode == TextMode::kRead) return target_.OpenTextFile(path, mode, file);
  ErrorCode error;
  std::string stored = AsStored(path, &error);
  // Writing goes to the stored spelling, so no second file appears beside it.
  return error != ERR_NONE ? error : target_.OpenTextFile(stored, mode, file);
}

}  // namespace mivex
