// A test double over a real file system: fails chosen operations with chosen error
// numbers, or stops a copy half-way as a full disk does.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system_wrapper.h"

namespace mivex {

enum class FsOperation {
  kList,
  kGetAttributes,
  kGetFileInfo,
  kCopyFile,
  kDeleteIncompleteCopy,
  kDeleteFile,
  kRenameFile,
  kCreateDirectory,
  kRemoveDirectory,
  kResolveDirectory,
  kGetVolumeLabel,
  kOpenTextFile,
  kTextWrite,  // a write to a file opened by OpenTextFile
};

class FaultyFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  // Makes operation fail with error when its path contains pathPart (every path when
  // empty), for the next times calls (-1: for ever).
  void Fail(FsOperation operation, ErrorCode error, std::string pathPart = {}, int times = -1);
  // The next copy whose source contains pathPart writes half of the file into the
  // hidden temporary copy and fails with error (61, disk full, by default), leaving
  // the partial temporary copy behind as a full disk would until it is cleaned up;
  // keepPartial makes DeleteIncompleteCopy fail for it too. A link fails whole.
  void StopCopyHalfway(std::string pathPart = {}, ErrorCode error = ERR_DISK_FULL,
                       bool keepPartial = false);
  // The next copy whose source contains pathPart finds its source changed: a byte is
  // appended to it just before the copy is made, as another program writing it would.
  void ChangeSourceOnCopy(std::string pathPart);
  // A move of a source whose path contains pathPart copies it and deletes the source,
  // never renames it: for a disk beneath that changes what is copied (CorruptingDisk).
  void NeverRename(std::string pathPart);
  void ClearFaults();
  // How many times each operation was called (for "looked up once per directory").
  int Calls(FsOperation operation) const;

  ErrorCode ListEntries(std::string_view directory, std::string_view pattern,
                        std::vector<std::string>* files,
                        std::vector<std::string>* directories) override;
  ErrorCode GetAttributes(std::string_view path, unsigned* attributes) override;
  ErrorCode GetFileInfo(std::string_view path, FileInfo* info) override;
  ErrorCode CopyFile(std::string_view source, std::string_view destination,
                     const CopyOptions& options) override;
  // Renames only where no fault waits for the copy or the delete it stands for: those
  // are made, and fail, as a copy and a delete.
  ErrorCode MoveByRename(std::string_view source, std::string_view destination,
                         const CopyOptions& options) override;
  ErrorCode DeleteIncompleteCopy(std::string_view destination) override;
  ErrorCode DeleteFile(std::string_view path) override;
  ErrorCode DeleteUnchangedFile(std::string_view path, const FileInfo& expected) override;
  ErrorCode RenameFile(std::string_view from, std::string_view to) override;
  ErrorCode CreateDirectory(std::string_view path) override;
  ErrorCode CreateDirectoryAsNamed(std::string_view path) override;
  ErrorCode RemoveDirectory(std::string_view path) override;
  ErrorCode ResolveDirectory(std::string_view path, std::string* canonical) override;
  ErrorCode GetVolumeLabel(std::string_view drive, std::string* label) override;
  ErrorCode OpenTextFile(std::string_view path, TextMode mode,
                         std::unique_ptr<TextFile>* file) override;

 private:
  struct Fault {
    FsOperation operation;
    ErrorCode error;
    std::string pathPart;
    int times;
  };
  ErrorCode Check(FsOperation operation, std::string_view path);
  // Whether a fault is set for operation on path, without counting a call.
  bool Awaits(FsOperation operation, std::string_view path) const;
  std::vector<Fault> faults_;
  struct Halfway {
    std::string pathPart;
    ErrorCode error;
    bool keepPartial;
    bool armed;
  };
  Halfway halfway_{{}, ERR_DISK_FULL, false, false};
  std::vector<std::string> changeOnCopy_;
  std::vector<std::string> neverRenamed_;
  std::vector<std::string> keptPartials_;
  int calls_[16] = {};
};

}  // namespace mivex
