/*
 * Text is written under a temporary name beside its target and takes the target's place by a
 * rename. OpenReplacingTextFile creates the temporary file and hands out a TextFile that can only
 * be written. An open descriptor_ means it still takes bytes, and a non-empty temporary_ means
 * there is a file to remove, which is how Abandon can run again after a failed or finished Close.
 */
#include "platform/posix/copy/replacing_text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/posix/errno_table.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_whole.h"

namespace mivex {

namespace {

constexpr int kNameAttempts = 16;

class ReplacingTextFile : public TextFile {
 public:
  ReplacingTextFile(UniqueFd directory, std::string target, std::string temporary,
                    UniqueFd descriptor)
      : directory_(std::move(directory)),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        descriptor_(std::move(descriptor)) {}
  ~ReplacingTextFile() override { Abandon(); }

  ErrorCode Write(std::string_view bytes) override {
    if (!descriptor_) return ERR_BAD_FILE_MODE;
    return WriteWhole(descriptor_.get(), bytes);
  }

  ErrorCode Read(size_t, std::string* out) override {
    out->clear();
    return ERR_BAD_FILE_MODE;
  }

  ErrorCode Close() override {
    if (!descriptor_) return ERR_BAD_FILE_MODE;
    // The old file's permission bits (and, for root, its owner) go to its successor.
    struct stat old;
    // A symbolic link under the target's name is not followed, since the rename replaces the link
    // itself.
    if (fstatat(directory_.get(), target_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode)) {
      (void)fchmod(descriptor_.get(), old.st_mode & 07777);
      if (geteuid() == 0) (void)fchown(descriptor_.get(), old.st_uid, old.st_gid);
    }
    // Flushed before the rename, so that a crash cannot leave the target's name on bytes that
    // never reached the disk. The descriptor is closed even after a failed flush, and the first
    // error is the one reported.
    int failure = fsync(descriptor_.get()) == 0 ? 0 : errno;
    if (const int closing = descriptor_.Close(); failure == 0) failure = closing;
    if (failure == 0 &&
        renameat(directory_.get(), temporary_.c_str(), directory_.get(), target_.c_str()) != 0) {
      failure = errno;
    }
    if (failure != 0) {
      Abandon();
      return ErrorFromErrno(failure);
    }
    // Left set, this would make the destructor unlink whatever had taken the name since.
    temporary_.clear();
    // The rename itself is on disk only once its directory is.
    const UniqueFd directory(openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) (void)fsync(directory.get());
    return ERR_NONE;
  }

 private:
  void Abandon() {
    descriptor_.Reset();
    if (!temporary_.empty()) unlinkat(directory_.get(), temporary_.c_str(), 0);
    temporary_.clear();
  }

  UniqueFd directory_;
  std::string target_;
  std::string temporary_;
  UniqueFd descriptor_;
};

}  // namespace

ErrorCode OpenReplacingTextFile(int directory, const std::string& name,
                                std::unique_ptr<TextFile>* file) {
  file->reset();
  UniqueFd own(fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (!own) return ErrorFromErrno(errno);
  // A name of its own in the target's directory, created exclusively: a second
  // program saving the same file at the same moment never writes into this one.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    unsigned random = 0;
    // Without random bytes at once, the process id and the attempt number still give each try a
    // different name.
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
      random ^= static_cast<unsigned>(getpid()) * 2654435761u + static_cast<unsigned>(attempt);
    }
    char suffix[16];
    // With name a.txt and random 0x1f the file is .a.txt.0000001f; the suffix fills 10 of the 16
    // bytes, its null included.
    std::snprintf(suffix, sizeof suffix, ".%08x", random);
    std::string temporary = "." + name + suffix;
    UniqueFd descriptor(openat(own.get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (descriptor) {
      *file = std::make_unique<ReplacingTextFile>(std::move(own), name, std::move(temporary),
                                                  std::move(descriptor));
      return ERR_NONE;
    }
    // Another name helps only when this one is taken.
    if (errno != EEXIST) return ErrorFromErrno(errno);
  }
  return ERR_FILE_ALREADY_EXISTS;
}

}  // namespace mivex
