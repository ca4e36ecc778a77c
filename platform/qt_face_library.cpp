#include "platform/qt_face_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/install_layout.h"

namespace mivex {

std::unique_ptr<QtFace> LoadQtFace(int& argc, char** argv, std::string* error) {
  std::error_code failed;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  std::string path = QtFaceLibraryPath(executable.parent_path().string());
  // Every symbol bound now, so that a library that does not fit the program fails here
  // with a message instead of in the middle of a run.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    *error = dlerror();
    return nullptr;
  }
  auto create = reinterpret_cast<CreateQtFaceFunction>(dlsym(library, QT_FACE_ENTRY));
  if (create == nullptr) {
    *error = path + ": no " + QT_FACE_ENTRY;
    return nullptr;
  }
  return std::unique_ptr<QtFace>(create(&argc, argv));
}

}  // namespace mivex
