// One drive of a real file system made to behave as a FAT disk (a USB stick) does, for
// tests on machines whose kernel has no FAT driver: times kept in 2-second steps and
// rounded up, as FAT writers commonly round; names that differ only in letter case are
// one name; names FAT cannot hold are refused, as the kernel refuses them (error 64);
// it holds no symbolic links;
// copies get no owners, ACLs, extended attributes or holes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/faulty_file_system.h"

namespace mivex {

constexpr int64_t kFatTimeResolution = 2'000'000'000;
// FAT has no owners, ACLs, extended attributes or holes.
constexpr unsigned kFatCannotHold = KEEPS_OWNER | KEEPS_ACL | KEEPS_XATTR | KEEPS_HOLES;

// False for a name with a control character or one of \ / : * ? " < > |, or with a
// final blank or dot.
bool FatCanHoldName(std::string_view name);

class FatRulesFileSystem : public FileSystemWrapper {
 public:
  // Paths on drive (a letter) follow FAT's rules; every other path is target's own.
  FatRulesFileSystem(FileSystem& target, char drive);

  ErrorCode GetFileInfo(std::string_view path, FileInfo* info) override;
  ErrorCode CopyFile(std::string_view source, std::string_view destination,
                     const CopyOptions& options) override;
  ErrorCode CreateDirectory(std::string_view path) override;
  // FAT has no hard links either.
  void NoteSameCopy(std::string_view source, std::string_view destination) override {
    if (!OnDrive(destination)) target_.NoteSameCopy(source, destination);
  }
  bool HoldsLinks(std::string_view directory) override {
    return !OnDrive(directory) && target_.HoldsLinks(directory);
  }
  ErrorCode CopyDirectoryPermissions(std::string_view from, std::string_view to,
                                     const DirectoryMetadata& metadata) override;
  // FAT holds one of two names that differ only in case.
  ErrorCode CreateDirectoryAsNamed(std::string_view path) override { return CreateDirectory(path); }
  ErrorCode RenameFile(std::string_view from, std::string_view to) override;
  // A move takes the copy's path, where the rules are kept.
  ErrorCode MoveByRename(std::string_view, std::string_view, const CopyOptions&) override {
    return ERR_NOT_RENAMED;
  }
  ErrorCode OpenTextFile(std::string_view path, TextMode mode,
                         std::unique_ptr<TextFile>* file) override;

 private:
  bool OnDrive(std::string_view path) const;
  // The path under which FAT finds the entry that path names: an existing entry whose
  // name differs only in letter case stands for it. *error is 64 for a name FAT cannot
  // hold.
  std::string AsStored(std::string_view path, ErrorCode* error);

  char drive_;
};

}  // namespace mivex
