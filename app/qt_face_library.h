// Opens the windows face from its shared library. The program loads it only when it
// shows windows, so that a console run, --help and --version never load Qt.
#pragma once

#include <memory>
#include <string>

#include "faces/qt/qt_face.h"

namespace mivex {

// Loads the library found from the running executable's directory and makes the face;
// null, with the reason in *error, when the library cannot be loaded. The library stays
// loaded for the rest of the process.
std::unique_ptr<QtFace> LoadQtFace(int& argc, char** argv, std::string* error);

}  // namespace mivex
