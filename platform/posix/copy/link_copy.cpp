#include "platform/posix/copy/link_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/copy/copy_metadata.h"
#include "platform/posix/copy/pending_file.h"

namespace mivex {

namespace {

// What an earlier attempt of this run left under the temporary name (the name is this
// run's own) goes, so that the name can be made again.
bool RemoveOwnLeftover(int directory, const std::string& temporary) {
  struct stat there;
  return fstatat(directory, temporary.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISDIR(there.st_mode) && unlinkat(directory, temporary.c_str(), 0) == 0;
}

}  // namespace

int ReadLinkText(int directory, const char* name, std::string* text) {
  text->assign(256, '\0');
  for (;;) {
    ssize_t got = readlinkat(directory, name, text->data(), text->size());
    if (got < 0) return errno;
    if (static_cast<size_t>(got) < text->size()) {
      text->resize(static_cast<size_t>(got));
      return 0;
    }
    text->resize(text->size() * 2);  // it may have been cut short
  }
}

int MakePendingLink(int directory, std::string_view name, const std::string& text,
                    const struct stat& source, std::string* temporary) {
  *temporary = IncompleteCopyName(name);
  if (symlinkat(text.c_str(), directory, temporary->c_str()) != 0) {
    if (errno != EEXIST || !RemoveOwnLeftover(directory, *temporary) ||
        symlinkat(text.c_str(), directory, temporary->c_str()) != 0) {
      return errno;
    }
  }
  CarryLinkMetadata(directory, temporary->c_str(), source);
  return 0;
}

int MakePendingHardLink(int fromDirectory, const char* fromName, int directory,
                        std::string_view name, std::string* temporary) {
  *temporary = IncompleteCopyName(name);
  if (linkat(fromDirectory, fromName, directory, temporary->c_str(), 0) != 0) {
    if (errno != EEXIST || !RemoveOwnLeftover(directory, *temporary) ||
        linkat(fromDirectory, fromName, directory, temporary->c_str(), 0) != 0) {
      return errno;
    }
  }
  return 0;
}

int CommitPendingName(int directory, const std::string& temporary, const char* name,
                      CopyTarget target) {
  int failure = 0;
  if (target == CopyTarget::kReplace) {
    if (renameat(directory, temporary.c_str(), directory, name) != 0) failure = errno;
  } else if (renameat2(directory, temporary.c_str(), directory, name, RENAME_NOREPLACE) != 0) {
    failure = errno;
    if (failure == EINVAL || failure == ENOSYS) {
      // Without a rename that refuses to replace, a hard link (which never replaces)
      // serves; linkat without AT_SYMLINK_FOLLOW links a symbolic link itself.
      failure = linkat(directory, temporary.c_str(), directory, name, 0) == 0 ? 0 : errno;
      if (failure == 0) unlinkat(directory, temporary.c_str(), 0);
    }
  }
  if (failure == 0) {
    // Renaming one name of a file over another of the same file does nothing.
    struct stat left;
    if (fstatat(directory, temporary.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0) {
      unlinkat(directory, temporary.c_str(), 0);
    }
    return 0;
  }
  unlinkat(directory, temporary.c_str(), 0);
  return failure;
}

bool LinksNotHeld(int failure) {
  // vfat and exFAT refuse a symbolic link with EPERM; some shares say they cannot.
  return failure == EPERM || failure == EOPNOTSUPP || failure == ENOSYS;
}

const HardLinkRecords::Copy* HardLinkRecords::Find(const FileIdentity& source) const {
  auto found = copies_.find(source);
  return found == copies_.end() ? nullptr : &found->second;
}

void HardLinkRecords::Note(const FileIdentity& source, Copy copy) {
  copies_.insert_or_assign(source, std::move(copy));
}

}  // namespace mivex
