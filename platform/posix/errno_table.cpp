#include "platform/posix/errno_table.h"

#include <errno.h>

namespace mivex {

ErrorCode ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERR_NONE;
    case ENOENT:
      return ERR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERR_PERMISSION_DENIED;
    case ENOSPC:
    case EDQUOT:
      return ERR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERR_TOO_MANY_FILES;
    case EIO:
      return ERR_DEVICE_IO;
    case EEXIST:
      return ERR_FILE_ALREADY_EXISTS;
    case ENOTEMPTY:
    case EXDEV:
      return ERR_PATH_FILE_ACCESS;
    case ENOTDIR:
      return ERR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
    // How FAT, exFAT, NTFS and SMB refuse a name they cannot hold (":", "?", a final dot).
    case EINVAL:
    case EILSEQ:
      return ERR_BAD_FILE_NAME;
    case EBUSY:
    case ETXTBSY:
      return ERR_FILE_ALREADY_OPEN;
    case ENXIO:
    case ENODEV:
      return ERR_DEVICE_UNAVAILABLE;
    // A network share whose server went away (FUSE, NFS, SMB), a medium taken out.
    case ENOTCONN:
    case ESTALE:
    case EHOSTDOWN:
    case ENOMEDIUM:
      return ERR_DISK_NOT_READY;
    default:
      return ERR_GENERAL;
  }
}

}  // namespace mivex
