/*
 * Finds the data directory and the face library by paths relative to the executable's directory,
 * and judges from that directory's place, write access and neighbouring data whether the program
 * is installed.
 */
#include "platform/posix/process/install_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "platform/posix/paths/host_paths.h"

// MIVEX_DATA_FROM_BIN, MIVEX_FACE_FROM_BIN and MIVEX_FACE_FILE_NAME come from the build,
// which knows the install directories.

namespace mivex {

namespace {

// The executable's path is canonical, so folding "bin/.." by its letters is safe.
std::string Join(const std::string& directory, std::string_view name) {
  return (std::filesystem::path(directory) / name).lexically_normal().string();
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  // The status is filled in only on success, so the mode is read second; a failed lookup counts as
  // no directory.
  return StatHostPath(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat status;
  return StatHostPath(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool IsSystemDirectory(const std::string& directory) {
  for (std::string_view system : {"/usr", "/bin", "/sbin"}) {
    // The added slash keeps "/usrlocal" from matching "/usr", while "/usr/local/bin" does.
    if (directory == system || directory.starts_with(std::string(system) + "/")) return true;
  }
  return false;
}

}  // namespace

std::string InstalledDataDirectory(const std::string& executableDirectory) {
  return Join(executableDirectory, MIVEX_DATA_FROM_BIN);
}

std::string QtFaceLibraryPath(const std::string& executableDirectory) {
  std::string beside = Join(executableDirectory, MIVEX_FACE_FILE_NAME);
  if (IsFile(beside)) return beside;
  // This fallback is returned unchecked, so the path may name no file.
  return Join(Join(executableDirectory, MIVEX_FACE_FROM_BIN), MIVEX_FACE_FILE_NAME);
}

bool IsInstalledProgramDirectory(const std::string& executableDirectory) {
  // One sign is enough: only a writable directory outside the system ones, with no data directory
  // at its relative place, gives false.
  return IsSystemDirectory(executableDirectory) || !MayWriteHostPath(executableDirectory) ||
         IsDirectory(InstalledDataDirectory(executableDirectory));
}

}  // namespace mivex
