// A file system that forwards every call to another: the base of the layers over one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace mivex {

// Passes each call, with its arguments and its result unchanged, to one other file system, so that
// a layer derived from this class overrides just the calls it alters and inherits the rest. It
// holds no state but the reference to the target, so whatever calls such as PlanCopies and
// DropPlannedCopies leave behind lives in the target, and their order matters there as it would
// without the wrapper. A call that the target makes on itself does not come back through the
// wrapper: a layer sees what its own callers ask for, not the target's inner steps.
class FileSystemWrapper : public FileSystem {
 public:
  // The target is neither copied nor owned: it must outlive the wrapper, which stays bound to it
  // for life.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  std::vector<DriveInfo> Drives() override { return target_.Drives(); }
  ErrorCode ListEntries(std::string_view directory, std::string_view pattern,
                        std::vector<std::string>* files,
                        std::vector<std::string>* directories) override {
    return target_.ListEntries(directory, pattern, files, directories);
  }
  ErrorCode GetAttributes(std::string_view path, unsigned* attributes) override {
    return target_.GetAttributes(path, attributes);
  }
  ErrorCode GetFileInfo(std::string_view path, FileInfo* info) override {
    return target_.GetFileInfo(path, info);
  }
  ErrorCode CopyFile(std::string_view source, std::string_view destination,
                     const CopyOptions& options) override {
    return target_.CopyFile(source, destination, options);
  }
  // The plan comes by value and is moved on, so that what it holds need not be copied again for
  // the target's own parameter.
  void PlanCopies(CopyPlan plan) override { target_.PlanCopies(std::move(plan)); }
  void DropPlannedCopies() override { target_.DropPlannedCopies(); }
  void ReleaseDirectories() override { target_.ReleaseDirectories(); }
  ErrorCode MoveByRename(std::string_view source, std::string_view destination,
                         const CopyOptions& options) override {
    return target_.MoveByRename(source, destination, options);
  }
  ErrorCode FlushNames() override { return target_.FlushNames(); }
  ErrorCode DeleteIncompleteCopy(std::string_view destination) override {
    return target_.DeleteIncompleteCopy(destination);
  }
  // An override of this or of the three calls after it must still reach the target if the target
  // is to see the whole sequence, begin to end.
  void BeginHardLinks() override { target_.BeginHardLinks(); }
  void NoteSameCopy(std::string_view source, std::string_view destination) override {
    target_.NoteSameCopy(source, destination);
  }
  bool HoldsLinks(std::string_view directory) override { return target_.HoldsLinks(directory); }
  void EndHardLinks() override { target_.EndHardLinks(); }
  ErrorCode DeleteFile(std::string_view path) override { return target_.DeleteFile(path); }
  ErrorCode DeleteUnchangedFile(std::string_view path, const FileInfo& expected) override {
    return target_.DeleteUnchangedFile(path, expected);
  }
  ErrorCode RenameFile(std::string_view from, std::string_view to) override {
    return target_.RenameFile(from, to);
  }
  ErrorCode CreateDirectory(std::string_view path) override {
    return target_.CreateDirectory(path);
  }
  ErrorCode CreateDirectoryAsNamed(std::string_view path) override {
    return target_.CreateDirectoryAsNamed(path);
  }
  ErrorCode RemoveDirectory(std::string_view path) override {
    return target_.RemoveDirectory(path);
  }
  ErrorCode CopyDirectoryPermissions(std::string_view from, std::string_view to,
                                     const DirectoryMetadata& metadata) override {
    return target_.CopyDirectoryPermissions(from, to, metadata);
  }
  std::vector<MetadataNotKept> TakeMetadataNotKept() override {
    return target_.TakeMetadataNotKept();
  }
  ErrorCode ResolveDirectory(std::string_view path, std::string* canonical) override {
    return target_.ResolveDirectory(path, canonical);
  }
  std::string HostPathOf(std::string_view directory) override {
    return target_.HostPathOf(directory);
  }
  ErrorCode GetVolumeLabel(std::string_view drive, std::string* label) override {
    return target_.GetVolumeLabel(drive, label);
  }
  ErrorCode OpenTextFile(std::string_view path, TextMode mode,
                         std::unique_ptr<TextFile>* file) override {
    return target_.OpenTextFile(path, mode, file);
  }
  LocalDateTime ToLocal(FileTime time) override { return target_.ToLocal(time); }

 protected:
  // Protected, so that an override can do its own part and then call the target. Calling its own
  // method of the same name instead would come back to the override.
  FileSystem& target_;
};

}  // namespace mivex
