#include "app/qt_face_library.h"

#include <dlfcn.h>

#include "platform/posix/paths/host_paths.h"
#include "platform/posix/process/install_layout.h"

namespace mivex {

std::unique_ptr<QtFace> LoadQtFace(int& argc, char** argv, std::string* error) {
  std::string executable = ExecutablePath();
  const size_t slash = executable.rfind('/');
  std::string path =
      QtFaceLibraryPath(slash == std::string::npos ? std::string() : executable.substr(0, slash));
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
