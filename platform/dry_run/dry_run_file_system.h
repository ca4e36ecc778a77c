// A dry run: the drives as a real run would leave them, without a change to any of
// them. Every change (a copy, a deletion, a directory made or removed, a scripts file
// saved) succeeds where the real one would, is remembered and is not made; what is read
// afterwards reads as if it had been made: a copied file as its source, a directory made
// as existing and empty, a deleted file as gone. Only the log is written for real.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system_wrapper.h"
#include "platform/system_wrapper.h"

namespace mivex {

class DryRunFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  // Nothing is copied, so nothing is copied ahead either.
  void PlanCopies(CopyPlan /*plan*/) override {}
  void DropPlannedCopies() override {}
  void NoteSameCopy(std::string_view, std::string_view) override {}
  // A move is shown as the copy and the delete it stands for.
  ErrorCode MoveByRename(std::string_view, std::string_view, const CopyOptions&) override {
    return ERR_NOT_RENAMED;
  }
  ErrorCode FlushNames() override { return ERR_NONE; }

  ErrorCode ListEntries(std::string_view directory, std::string_view pattern,
                        std::vector<std::string>* files,
                        std::vector<std::string>* directories) override;
  ErrorCode GetAttributes(std::string_view path, unsigned* attributes) override;
  ErrorCode GetFileInfo(std::string_view path, FileInfo* info) override;
  ErrorCode CopyFile(std::string_view source, std::string_view destination,
                     const CopyOptions& options) override;
  ErrorCode DeleteIncompleteCopy(std::string_view destination) override;
  ErrorCode DeleteFile(std::string_view path) override;
  ErrorCode DeleteUnchangedFile(std::string_view path, const FileInfo& expected) override;
  ErrorCode RenameFile(std::string_view from, std::string_view to) override;
  ErrorCode CreateDirectory(std::string_view path) override;
  // Made directories are kept by a case-blind key: one of two siblings is taken for both.
  ErrorCode CreateDirectoryAsNamed(std::string_view path) override { return CreateDirectory(path); }
  ErrorCode RemoveDirectory(std::string_view path) override;
  ErrorCode CopyDirectoryPermissions(std::string_view from, std::string_view to,
                                     const DirectoryMetadata& metadata) override;
  // Nothing is written, so nothing is left out.
  std::vector<MetadataNotKept> TakeMetadataNotKept() override { return {}; }
  ErrorCode ResolveDirectory(std::string_view path, std::string* canonical) override;
  // The log (created or appended to) is written; a file written to replace another
  // (the scripts file) takes its text and is never put in place.
  ErrorCode OpenTextFile(std::string_view path, TextMode mode,
                         std::unique_ptr<TextFile>* file) override;

 private:
  // What stands at a path after the changes so far, where they decide it.
  enum class Seen { kReal, kFile, kDirectory, kMissingFile, kMissingPath };
  Seen Look(const std::string& key) const;
  // A path that is gone, or a copy or directory that is not really there.
  void Forget(const std::string& key);

  struct CopiedFile {
    std::string name;  // the last part of its path, as the walk will see it listed
    FileInfo info;
  };
  // Keyed by the path in lower case, without a final "\".
  std::map<std::string, CopiedFile> files_;
  std::map<std::string, std::string> made_;  // directories made: key -> the path as given
  std::map<std::string, int64_t> madeResolution_;
  std::set<std::string> gone_;  // deleted files and removed directories
};

// Starts no program: what another program would do cannot be held back.
class DryRunSystem : public SystemWrapper {
 public:
  using SystemWrapper::SystemWrapper;
  ErrorCode StartProgram(std::string_view, int) override { return ERR_NONE; }
};

// The two layers a dry run puts between the program and the real drives.
struct DryRun {
  DryRun(FileSystem& realFs, System& realSystem) : fs(realFs), system(realSystem) {}
  DryRunFileSystem fs;
  DryRunSystem system;
};

}  // namespace mivex
