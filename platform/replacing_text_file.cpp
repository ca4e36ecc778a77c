#include "platform/replacing_text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/posix_file_system.h"

namespace mivex {

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class ReplacingTextFile : public TextFile {
 public:
  ReplacingTextFile(std::string target, std::string temporary, int descriptor)
      : target_(std::move(target)), temporary_(std::move(temporary)), descriptor_(descriptor) {}
  ~ReplacingTextFile() override { Abandon(); }

  ErrorCode Write(std::string_view bytes) override {
    if (descriptor_ < 0) return ERR_BAD_FILE_MODE;
    return WriteWhole(descriptor_, bytes);
  }

  ErrorCode Read(size_t, std::string* out) override {
    out->clear();
    return ERR_BAD_FILE_MODE;
  }

  ErrorCode Close() override {
    if (descriptor_ < 0) return ERR_BAD_FILE_MODE;
    // The old file's permission bits (and, for root, its owner) go to its successor.
    struct stat old;
    if (lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      (void)fchmod(descriptor_, old.st_mode & 07777);
      if (geteuid() == 0) (void)fchown(descriptor_, old.st_uid, old.st_gid);
    }
    int failure = fsync(descriptor_) == 0 ? 0 : errno;
    if (close(descriptor_) != 0 && failure == 0 && errno != EINTR) failure = errno;
    descriptor_ = -1;
    if (failure == 0 && rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
    if (failure != 0) {
      Abandon();
      return ErrorFromErrno(failure);
    }
    temporary_.clear();
    // The rename itself is on disk only once its directory is.
    int directory = open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      (void)fsync(directory);
      close(directory);
    }
    return ERR_NONE;
  }

 private:
  void Abandon() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
  }

  std::string target_;
  std::string temporary_;
  int descriptor_;
};

}  // namespace

ErrorCode OpenReplacingTextFile(const std::string& hostPath, std::unique_ptr<TextFile>* file) {
  file->reset();
  // A name of its own in the target's directory, created exclusively: a second
  // program saving the same file at the same moment never writes into this one.
  std::string temporary = DirectoryOf(hostPath) + "/." + NameOf(hostPath) + ".XXXXXX";
  int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return ErrorFromErrno(errno);
  *file = std::make_unique<ReplacingTextFile>(hostPath, std::move(temporary), descriptor);
  return ERR_NONE;
}

}  // namespace mivex
