// The entry through which the program makes the windows face once it has loaded this
// library.
#include <string_view>

#include "faces/qt/qt_face.h"

extern "C" __attribute__((visibility("default"))) mivex::QtFace* mivex_create_qt_face(int* argc,
                                                                                      char** argv) {
  return mivex::QtFace::Create(*argc, argv).release();
}

// The program looks the entry up by this name and calls it through this type.
static_assert(std::string_view(mivex::QT_FACE_ENTRY) == "mivex_create_qt_face");
[[maybe_unused]] static constexpr mivex::CreateQtFaceFunction kEntryHasTheProgramsType =
    &mivex_create_qt_face;
