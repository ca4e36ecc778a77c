#!/usr/bin/env bash
# Fails when a file of the program, other than platform/posix/paths/host_paths.cpp, names a file to
# the system by its host path: a call that takes a path (open, stat, chmod, rename,
# unlink, ...), AT_FDCWD, or a C or C++ file stream. Below a drive's directory every such
# call must be made relative to a directory handle opened without following links; the
# few that take other paths live in platform/posix/paths/host_paths.cpp.
# Usage: tools/check_host_paths.sh [source directory] (default: the repository).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

calls='open|open64|creat|stat|stat64|lstat|lstat64|access|eaccess|euidaccess'
calls+='|chmod|lchmod|chown|lchown|utime|utimes|lutimes|rename|link|symlink|unlink|(?<!std::)remove'
calls+='|mkdir|rmdir|mkfifo|mknod|truncate|readlink|realpath|canonicalize_file_name|opendir'
calls+='|chdir|chroot|statfs|statvfs|fopen|fopen64|freopen|mkstemp|mkostemp|mkstemps|mkdtemp'
calls+='|tmpnam|tempnam|setxattr|lsetxattr|getxattr|lgetxattr|listxattr|llistxattr'
calls+='|removexattr|lremovexattr|acl_get_file|acl_set_file|acl_delete_def_file'
calls+='|name_to_handle_at|inotify_add_watch'
# A call: the name not part of a longer name or a member, then "(" and an argument.
pattern="(^|[^A-Za-z0-9_.>])(::)?($calls)\\s*\\(\\s*[^)\\s]"
pattern+="|AT_FDCWD|std::(i|o)?fstream|std::filesystem::(?!path\\b)[a-z_]+"

# The pattern must find what it is for, or the check would pass whatever the code holds.
for sample in 'return stat(path, &status);' '  fd = ::open("x", O_RDONLY);' 'openat(AT_FDCWD, p, 0)' \
              'std::ofstream out(path);' 'std::filesystem::remove(path);'; do
  if ! grep -qP "$pattern" <<<"$sample"; then
    echo "check_host_paths.sh: the pattern misses: $sample" >&2
    exit 2
  fi
done
for sample in 'bool open() const;' 'file->open(name);' 'std::remove(a.begin(), a.end(), x);' \
              'std::filesystem::path(directory)'; do
  if grep -qP "$pattern" <<<"$sample"; then
    echo "check_host_paths.sh: the pattern takes for a host path: $sample" >&2
    exit 2
  fi
done

status=0
while IFS= read -r -d '' file; do
  [ "$file" = "platform/posix/paths/host_paths.cpp" ] && continue
  # Comments say "open(2)" too: only code counts.
  if hits=$(sed -e 's://.*$::' "$file" | grep -nP "$pattern"); then
    while IFS= read -r hit; do
      echo "$file:$hit: a host path outside platform/posix/paths/host_paths.cpp" >&2
    done <<<"$hits"
    status=1
  fi
done < <(find app base core faces platform \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
exit "$status"
