// What one copy or move is asked to do, as a value: the face that starts it fills it in
// (the main window from its boxes, a script from the settings its commands made).
#pragma once

#include <string>

namespace mivex {

struct JobOptions {
  std::string filespec;         // the pattern of the files copied ("*.*")
  bool subdirectories = false;  // through the subdirectory tree
  bool ask = false;             // each copy, creation, deletion and removal asked about
  bool updateOnly = false;      // only files already at the destination are replaced
  bool skipTemporary = false;   // *.TMP and *.BAK are ignored
};

struct TransferJob {
  std::string sourceDir;  // ends with "\"
  std::string destDir;    // ends with "\"
  JobOptions options;
};

}  // namespace mivex
