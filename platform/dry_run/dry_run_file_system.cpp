/*
 * Answers file-system calls from the real drives overlaid with the changes recorded so far. A
 * lookup turns its path into a case-blind key, and Look tells whether the records decide it or
 * target_ is to be asked. The calls that change something make their checks through GetFileInfo,
 * so they see the earlier changes of the run, and then update only the records. Order therefore
 * counts as it does on a disk: a directory has to be made before a copy into it succeeds, and
 * emptied before it can be removed.
 */
#include "platform/dry_run/dry_run_file_system.h"

#include <algorithm>

#include "base/text.h"
#include "platform/wildcards.h"

namespace mivex {

namespace {

// The key of a path: lower case, without a final "\" except for a root ("c:\").
std::string KeyOf(std::string_view path) {
  // "C:\DATA\" and "c:\data" both give "c:\data". The size test keeps the three characters of
  // "c:\", which without its backslash would be a different key.
  std::string key = text::Lower(path);
  while (key.size() > 3 && key.back() == '\\') key.pop_back();
  return key;
}

// The key of the directory that holds key; empty for a root.
std::string ParentOf(const std::string& key) {
  // For "c:\data\a.txt" the cut is 7 and the result "c:\data"; for "c:\data" it is 2, and the
  // backslash is kept to give the root's own key, "c:\". The empty result for a root, or for a
  // path without a backslash, ends the upward walks in Look and CopyFile.
  size_t cut = key.find_last_of('\\');
  if (cut == std::string::npos || key.size() <= 3) return {};
  return cut <= 2 ? key.substr(0, cut + 1) : key.substr(0, cut);
}

// Keeps the letter case of path, unlike KeyOf, because the result is a name to be listed. A root
// gives an empty string.
std::string LastPart(std::string_view path) {
  while (path.size() > 3 && path.back() == '\\') path.remove_suffix(1);
  size_t cut = path.find_last_of('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The scripts file of a dry run: its text goes nowhere.
class DiscardedTextFile : public TextFile {
 public:
  ErrorCode Write(std::string_view) override { return ERR_NONE; }
  ErrorCode Read(size_t, std::string* out) override {
    out->clear();
    return ERR_NONE;
  }
  ErrorCode Close() override { return ERR_NONE; }
};

}  // namespace

// The key's own record wins; otherwise the nearest recorded ancestor decides. With "c:\out" made
// in this run, "c:\out\a.txt" is a missing file, while "c:\out\sub\a.txt" is a missing path, since
// "sub" was never made. Below a removed directory or a copied file every path is missing. Only
// when no ancestor is recorded does the disk decide.
DryRunFileSystem::Seen DryRunFileSystem::Look(const std::string& key) const {
  if (files_.count(key)) return Seen::kFile;
  if (made_.count(key)) return Seen::kDirectory;
  if (gone_.count(key)) return Seen::kMissingFile;
  bool parent = true;
  for (std::string above = ParentOf(key); !above.empty(); above = ParentOf(above)) {
    if (made_.count(above)) return parent ? Seen::kMissingFile : Seen::kMissingPath;
    if (gone_.count(above) || files_.count(above)) return Seen::kMissingPath;
    parent = false;
  }
  return Seen::kReal;
}

// made_ and madeResolution_ must change together, as GetFileInfo reads the second with at() for
// every key in the first. The key then stays in gone_ to hide what the disk still holds, until a
// copy, rename or new directory takes it out.
void DryRunFileSystem::Forget(const std::string& key) {
  files_.erase(key);
  made_.erase(key);
  madeResolution_.erase(key);
  gone_.insert(key);
}

// Starts from the disk's listing for a real directory or from nothing for a made one, then applies
// the records to each kind asked for.
ErrorCode DryRunFileSystem::ListEntries(std::string_view directory, std::string_view pattern,
                                        std::vector<std::string>* files,
                                        std::vector<std::string>* directories) {
  if (files != nullptr) files->clear();
  if (directories != nullptr) directories->clear();
  const std::string key = KeyOf(directory);
  switch (Look(key)) {
    case Seen::kReal:
      if (ErrorCode error = target_.ListEntries(directory, pattern, files, directories);
          error != ERR_NONE) {
        return error;
      }
      break;
    case Seen::kDirectory:
      break;  // made by this run: nothing of the disk is in it
    case Seen::kFile:
    case Seen::kMissingFile:
    case Seen::kMissingPath:
      return ERR_PATH_NOT_FOUND;
  }
  // A root's key already ends in a backslash, and a second one would match no child.
  const std::string prefix = key.back() == '\\' ? key : key + '\\';
  // With the prefix "c:\data\", "c:\data\a.txt" is a direct child and "c:\data\sub\b.txt" is not,
  // because another backslash follows the prefix.
  auto directChild = [&](const std::string& child) {
    return child.size() > prefix.size() && child.compare(0, prefix.size(), prefix) == 0 &&
           child.find('\\', prefix.size()) == std::string::npos;
  };
  // What the disk lists, less what this run removed, and what it made there.
  auto amend = [&](std::vector<std::string>* names, auto&& made) {
    if (names == nullptr) return;
    // The disk's names keep their letter case, so they are lowered here to match the keys in
    // gone_.
    std::erase_if(*names,
                  [&](const std::string& name) { return gone_.count(prefix + text::Lower(name)); });
    made([&](const std::string& name) {
      if (name.empty()) return;
      // A copy over a file the disk already lists must not appear twice.
      bool listed = std::any_of(names->begin(), names->end(),
                                [&](const std::string& n) { return text::EqualsNoCase(n, name); });
      if (!listed) names->push_back(name);
    });
    // Names added at the end break the order ListEntries promises, so the list is sorted again.
    text::SortNoCase(names);
  };
  amend(files, [&](auto add) {
    for (const auto& [child, copied] : files_) {
      if (directChild(child) && MatchesPattern(copied.name, pattern)) add(copied.name);
    }
  });
  // The pattern applies to files only; directories are added whatever it is.
  amend(directories, [&](auto add) {
    for (const auto& [child, path] : made_) {
      if (directChild(child)) add(LastPart(path));
    }
  });
  return ERR_NONE;
}

ErrorCode DryRunFileSystem::GetAttributes(std::string_view path, unsigned* attributes) {
  FileInfo info;
  if (ErrorCode error = GetFileInfo(path, &info); error != ERR_NONE) return error;
  *attributes = info.attributes;
  return ERR_NONE;
}

// A path the records decide never reaches target_, which would still describe the disk as it was
// before the run.
ErrorCode DryRunFileSystem::GetFileInfo(std::string_view path, FileInfo* info) {
  const std::string key = KeyOf(path);
  switch (Look(key)) {
    case Seen::kReal:
      return target_.GetFileInfo(path, info);
    case Seen::kFile: {
      const CopiedFile& copied = files_.at(key);
      *info = copied.info;
      // The comparison is exact, so a copy kept as "README.md" but asked for as "readme.md"
      // reports its own name in foundName.
      info->nameAsAsked = copied.name == LastPart(path);
      if (!info->nameAsAsked) info->foundName = copied.name;
      return ERR_NONE;
    }
    case Seen::kDirectory:
      *info = FileInfo{};
      // The identity stays unknown, which makes SameDirectory compare a made directory by its path
      // text.
      info->kind = EntryKind::kDirectory;
      info->attributes = ATTR_DIRECTORY;
      info->timeResolution = madeResolution_.at(key);
      return ERR_NONE;
    case Seen::kMissingFile:
      return ERR_FILE_NOT_FOUND;
    case Seen::kMissingPath:
      return ERR_PATH_NOT_FOUND;
  }
  return ERR_GENERAL;
}

ErrorCode DryRunFileSystem::CopyFile(std::string_view source, std::string_view destination,
                                     const CopyOptions& options) {
  // The checks a real copy makes before it writes anything, on what a real run would find.
  FileInfo from;
  if (ErrorCode error = GetFileInfo(source, &from); error != ERR_NONE) return error;
  if (from.kind != EntryKind::kFile && from.kind != EntryKind::kLink) return ERR_PATH_FILE_ACCESS;
  const std::string key = KeyOf(destination);
  const std::string parent = ParentOf(key);
  FileInfo folder;
  if (ErrorCode error = GetFileInfo(parent, &folder); error != ERR_NONE) {
    // A missing file in the lookup of the folder means a missing path for the destination inside
    // it.
    return error == ERR_FILE_NOT_FOUND ? ERR_PATH_NOT_FOUND : error;
  }
  if (!(folder.attributes & ATTR_DIRECTORY)) return ERR_PATH_NOT_FOUND;
  FileInfo to;
  ErrorCode found = GetFileInfo(destination, &to);
  // A missing file is the one failure that lets the copy go on: the name is free and its folder
  // exists.
  if (found != ERR_NONE && found != ERR_FILE_NOT_FOUND) return found;
  const bool exists = found == ERR_NONE;
  const bool newName = options.target == CopyTarget::kNewName;
  if (exists && (to.attributes & ATTR_DIRECTORY)) return ERR_PATH_FILE_ACCESS;
  // Only an entry with exactly the same letter case is refused here.
  if (exists && newName && to.nameAsAsked) return ERR_FILE_ALREADY_EXISTS;
  // A file replaces only a file, a link only a link.
  if (exists && !newName && to.kind != from.kind) return ERR_NOT_A_FILE;
  if (options.expected != nullptr && !SameFileUnchanged(from, *options.expected)) {
    return ERR_SOURCE_CHANGED;
  }

  if (from.kind == EntryKind::kLink) {
    // The disk that a made directory would be on is that of the nearest one there.
    std::string real = parent;
    while (!real.empty() && Look(real) != Seen::kReal) real = ParentOf(real);
    // For a link into "c:\new\sub", both made in this run, the walk passes "c:\new\sub" and
    // "c:\new" and asks about "c:\".
    if (!real.empty() && !target_.HoldsLinks(real)) return ERR_LINK_NOT_HELD;
  }

  CopiedFile copied;
  // A file replaced keeps the name it has on the disk; a new one gets the name given.
  auto earlier = files_.find(key);
  if (earlier != files_.end() && !newName) {
    copied.name = earlier->second.name;
  } else {
    copied.name = exists && !newName && !to.nameAsAsked ? to.foundName : LastPart(destination);
  }
  // Fields not set here keep their defaults. With no identity or change time, SameFileUnchanged
  // judges the copy by length and modification time alone.
  copied.info.kind = from.kind;
  copied.info.length = from.length;
  copied.info.modified = from.modified;
  copied.info.attributes = from.attributes & (ATTR_READONLY | ATTR_SYSTEM);
  // A replaced file keeps its own time step; a new one takes that of its folder, so later time
  // comparisons use the destination's precision.
  copied.info.timeResolution = exists ? to.timeResolution : folder.timeResolution;
  copied.info.copiedFrom = from.identity;
  gone_.erase(key);
  files_[key] = copied;
  return ERR_NONE;
}

ErrorCode DryRunFileSystem::DeleteIncompleteCopy(std::string_view) {
  return ERR_NONE;  // a dry run leaves no copy behind
}

ErrorCode DryRunFileSystem::DeleteFile(std::string_view path) {
  FileInfo info;
  if (ErrorCode error = GetFileInfo(path, &info); error != ERR_NONE) return error;
  if (info.attributes & ATTR_DIRECTORY) return ERR_PATH_FILE_ACCESS;
  Forget(KeyOf(path));
  return ERR_NONE;
}

// The check runs against the overlaid view, so a source that is itself a copy of this run is
// compared with its record.
ErrorCode DryRunFileSystem::DeleteUnchangedFile(std::string_view path, const FileInfo& expected) {
  FileInfo info;
  if (ErrorCode error = GetFileInfo(path, &info); error != ERR_NONE) return error;
  if (info.attributes & ATTR_DIRECTORY) return ERR_PATH_FILE_ACCESS;
  if (!SameFileUnchanged(info, expected)) return ERR_SOURCE_CHANGED;
  Forget(KeyOf(path));
  return ERR_NONE;
}

ErrorCode DryRunFileSystem::RenameFile(std::string_view from, std::string_view to) {
  FileInfo info;
  if (ErrorCode error = GetFileInfo(from, &info); error != ERR_NONE) return error;
  // The source is forgotten before the target is recorded. In a rename that changes only letter
  // case both keys are equal, and the reverse order would leave the file gone.
  Forget(KeyOf(from));
  const std::string key = KeyOf(to);
  gone_.erase(key);
  files_[key] = CopiedFile{LastPart(to), info};
  return ERR_NONE;
}

ErrorCode DryRunFileSystem::CreateDirectory(std::string_view path) {
  const std::string key = KeyOf(path);
  FileInfo info;
  ErrorCode found = GetFileInfo(path, &info);
  if (found == ERR_NONE) return ERR_FILE_ALREADY_EXISTS;
  // A missing parent ends here with its own error; only a free name in an existing place goes on.
  if (found != ERR_FILE_NOT_FOUND) return found;
  FileInfo folder;
  if (ErrorCode error = GetFileInfo(ParentOf(key), &folder); error != ERR_NONE) {
    return ERR_PATH_NOT_FOUND;
  }
  gone_.erase(key);
  // The path is kept with its letter case, since listings and ResolveDirectory take the name from
  // it.
  std::string given(path);
  while (given.size() > 3 && given.back() == '\\') given.pop_back();
  made_[key] = given;
  // The new directory inherits its parent's time step, which passes down through nested made
  // directories to the copies in them.
  madeResolution_[key] = folder.timeResolution;
  return ERR_NONE;
}

ErrorCode DryRunFileSystem::RemoveDirectory(std::string_view path) {
  FileInfo info;
  if (ErrorCode error = GetFileInfo(path, &info); error != ERR_NONE) return error;
  if (!(info.attributes & ATTR_DIRECTORY)) return ERR_PATH_NOT_FOUND;
  // Emptiness is judged after the run's own changes: once the only file in a directory has been
  // deleted here, the directory can be removed although the disk still holds that file.
  std::vector<std::string> files;
  std::vector<std::string> directories;
  (void)ListEntries(path, "*", &files, &directories);
  if (!files.empty() || !directories.empty()) return ERR_PATH_FILE_ACCESS;  // not empty
  Forget(KeyOf(path));
  return ERR_NONE;
}

ErrorCode DryRunFileSystem::CopyDirectoryPermissions(std::string_view, std::string_view,
                                                     const DirectoryMetadata&) {
  return ERR_NONE;
}

ErrorCode DryRunFileSystem::ResolveDirectory(std::string_view path, std::string* canonical) {
  const std::string key = KeyOf(path);
  switch (Look(key)) {
    case Seen::kReal:
      return target_.ResolveDirectory(path, canonical);
    case Seen::kDirectory:
      *canonical = made_.at(key);
      // Only the drive letter is raised; the rest stays as given to CreateDirectory, as the disk
      // has no spelling to offer.
      canonical->front() = text::ToUpper(canonical->front());
      return ERR_NONE;
    default:
      return ERR_PATH_NOT_FOUND;
  }
}

ErrorCode DryRunFileSystem::OpenTextFile(std::string_view path, TextMode mode,
                                         std::unique_ptr<TextFile>* file) {
  if (mode != TextMode::kReplace) return target_.OpenTextFile(path, mode, file);
  *file = std::make_unique<DiscardedTextFile>();
  return ERR_NONE;
}

}  // namespace mivex
