#include "platform/posix/copy/copy_metadata.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/posix/paths/host_paths.h"

namespace mivex {

namespace {

// Who this process is, found once: the owner of what it makes, and its groups.
struct Self {
  bool root = geteuid() == 0;
  uid_t user = geteuid();
  gid_t group = getegid();
  std::vector<gid_t> groups;
  Self() {
    int count = getgroups(0, nullptr);
    if (count > 0) {
      groups.resize(static_cast<size_t>(count));
      count = getgroups(count, groups.data());
      groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    }
    groups.push_back(group);
  }
  bool BelongsTo(gid_t gid) const {
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
  }
};

const Self& Me() {
  static const Self self;
  return self;
}

// An ACL of libacl, freed when it goes.
class Acl {
 public:
  explicit Acl(acl_t acl = nullptr) : acl_(acl) {}
  ~Acl() {
    if (acl_ != nullptr) acl_free(acl_);
  }
  Acl(const Acl&) = delete;
  Acl& operator=(const Acl&) = delete;
  acl_t get() const { return acl_; }
  // Whether it says more than the permission bits do (named users or groups).
  bool extended() const { return acl_ != nullptr && acl_equiv_mode(acl_, nullptr) == 1; }
  bool empty() const { return acl_ == nullptr || acl_entries(acl_) <= 0; }

 private:
  acl_t acl_;
};

// The read, write and execute bits of the owning group's own entry in acl.
mode_t OwningGroupBits(acl_t acl) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t permissions;
    if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_GROUP_OBJ ||
        acl_get_permset(entry, &permissions) != 0) {
      continue;
    }
    return (acl_get_perm(permissions, ACL_READ) == 1 ? 4 : 0) |
           (acl_get_perm(permissions, ACL_WRITE) == 1 ? 2 : 0) |
           (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1 : 0);
  }
  return 0;
}

// Whether the names of a listing (each ending in NUL) hold one that a copy takes as an
// extended attribute rather than as a permission.
bool HasCopiedAttribute(const char* names, ssize_t size) {
  for (ssize_t at = 0; at < size;) {
    const char* name = names + at;
    if (attr_copy_check_permissions(name, nullptr)) return true;
    at += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
  }
  return false;
}

// The size of the name list of descriptor's extended attributes into names: 0 for
// none (or none possible), -1 for a list longer than the buffer.
ssize_t ListNames(int descriptor, char* names, size_t capacity) {
  ssize_t size = flistxattr(descriptor, names, capacity);
  if (size >= 0) return size;
  return errno == ERANGE ? -1 : 0;
}

}  // namespace

bool FindNewFileDefaults(int directory, NewFileDefaults* out) {
  struct stat status;
  if (fstat(directory, &status) != 0) return false;
  out->group = (status.st_mode & S_ISGID) ? status.st_gid : Me().group;
  // Any attribute at all may be a default ACL; none is the common case. A handle that
  // only names the directory (O_PATH) is read through its path.
  char names[4096];
  ssize_t size = flistxattr(directory, names, sizeof names);
  if (size < 0 && errno == EBADF) size = ListDescriptorAttributes(directory, names, sizeof names);
  out->inheritsAcl = size > 0 || (size < 0 && errno != ENOTSUP);
  return true;
}

int CarryMetadata(int input, int output, const struct stat& source, const NewFileDefaults* fresh,
                  unsigned cannotHold, unsigned* notKept) {
  const Self& me = Me();
  unsigned lost = 0;

  // The owner first: changing it takes set-user-ID bits and file capabilities away.
  bool ownerCarried = false, groupCarried = false;
  if (fresh != nullptr && source.st_uid == me.user && source.st_gid == fresh->group &&
      !(me.root && (cannotHold & KEEPS_OWNER))) {
    ownerCarried = groupCarried = true;  // a new file of ours is owned so already
  } else if (me.root) {
    if (cannotHold & KEEPS_OWNER) {
      if (source.st_uid != 0 || source.st_gid != 0) lost |= KEEPS_OWNER;
    } else if (fchown(output, source.st_uid, source.st_gid) == 0) {
      ownerCarried = groupCarried = true;
    } else {
      lost |= KEEPS_OWNER;
    }
  } else if (!(cannotHold & KEEPS_OWNER)) {
    ownerCarried = source.st_uid == me.user;
    // Another user's group is not ours to give; the copy then has our own.
    groupCarried = me.BelongsTo(source.st_gid) && fchown(output, -1, source.st_gid) == 0;
    if (!groupCarried) (void)fchown(output, -1, me.group);
  }
  mode_t mode = source.st_mode & 01777;
  if (ownerCarried) mode |= source.st_mode & S_ISUID;
  if (groupCarried) mode |= source.st_mode & S_ISGID;
  // A refusal means the file system has no such bits; the copy is good without them.
  (void)fchmod(output, mode);

  // One look at the source's attribute names tells whether there is more to carry; a
  // plain file has none.
  char names[4096];
  const ssize_t size = ListNames(input, names, sizeof names);
  bool sourceAcl = false, sourceDefaultAcl = false;
  const bool directory = S_ISDIR(source.st_mode);
  if (size != 0) {
    if (!(cannotHold & KEEPS_XATTR)) {
      // What to take is the system's choice (xattr.conf): never the ACLs, carried below.
      if (attr_copy_fd(nullptr, input, nullptr, output, nullptr, nullptr) != 0) {
        lost |= KEEPS_XATTR;
      }
    } else if (size < 0 || HasCopiedAttribute(names, size)) {
      lost |= KEEPS_XATTR;
    }
    Acl acl(acl_get_fd(input));
    if (acl.extended()) {
      sourceAcl = true;
      if ((cannotHold & KEEPS_ACL) || acl_set_fd(output, acl.get()) != 0) {
        lost |= KEEPS_ACL;
        // The group bits of an ACL's file are its mask: without the ACL they would
        // give the owning group what only the named entries had.
        mode_t narrowed = (mode & ~mode_t{070}) | ((OwningGroupBits(acl.get()) << 3) & mode);
        if (narrowed != mode) (void)fchmod(output, narrowed);
      }
    }
    if (directory) {
      Acl inherited(DescriptorDefaultAcl(input));
      if (!inherited.empty()) {
        sourceDefaultAcl = true;
        if ((cannotHold & KEEPS_ACL) || SetDescriptorDefaultAcl(output, inherited.get()) != 0) {
          lost |= KEEPS_ACL;
        }
      }
    }
  }
  if ((!sourceAcl || (directory && !sourceDefaultAcl)) && !(cannotHold & KEEPS_ACL) &&
      (fresh == nullptr || fresh->inheritsAcl)) {
    // A copy made in a directory with a default ACL inherits one that the source did
    // not have: it would give named users what the source gave them not.
    char made[4096];
    if (ListNames(output, made, sizeof made) != 0) {
      Acl got(sourceAcl ? nullptr : acl_get_fd(output));
      if (got.extended()) {
        Acl plain(acl_from_mode(mode));
        if (plain.get() != nullptr) (void)acl_set_fd(output, plain.get());
      }
      if (directory && !sourceDefaultAcl) DeleteDescriptorDefaultAcl(output);
    }
  }

  *notKept = lost;
  struct timespec times[2] = {source.st_atim, source.st_mtim};
  return futimens(output, times) == 0 ? 0 : errno;
}

void CarryLinkMetadata(int directory, const char* name, const struct stat& source) {
  constexpr long kFuseMagic = 0x65735546;
  struct statfs disk;
  if (fstatfs(directory, &disk) == 0 && static_cast<long>(disk.f_type) == kFuseMagic) return;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  (void)utimensat(directory, name, times, AT_SYMLINK_NOFOLLOW);
  // Another user may give it only a group of theirs: refused otherwise, and it keeps
  // their own.
  const uid_t owner = geteuid() == 0 ? source.st_uid : static_cast<uid_t>(-1);
  (void)fchownat(directory, name, owner, source.st_gid, AT_SYMLINK_NOFOLLOW);
}

}  // namespace mivex
