// A whole Program over real temporary directories for tests: drive C: is
// <tree>/c, D: is <tree>/d (with the label given), the program's directory is
// <tree>/bin and the Windows directory <tree>/config/mivex. The file system is
// a FaultyFileSystem over the real one, the face a ScriptedUi.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/program.h"
#include "platform/posix/drive_table.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {

struct TestProgramOptions {
  std::string extraDrives;  // appended to the drive table mapping, e.g. "A=/missing"
  std::string labelD = "DATADISK";
  // The files a test writes count as written a minute ago, settled: a move may rename
  // them (it copies a file changed a moment ago, which may still be being written).
  bool settledFiles = true;
};

class TestProgram {
 public:
  explicit TestProgram(TestProgramOptions options = {});
  ~TestProgram();

  TempTree tree;
  DriveTable drives;
  std::unique_ptr<FileSystem> posix;
  FaultyFileSystem fs;
  std::unique_ptr<System> system;
  ScriptedUi ui;
  std::unique_ptr<Program> program;

  Program& p() { return *program; }
  MainWindow& main() { return program->main; }
  SharedState& state() { return program->state; }
  // The host path of a drive path's host file: Host("C:\\DATA\\A.TXT") -> <tree>/c/DATA/A.TXT.
  std::string Host(const std::string& modelPath) const;
  // Sets both directory lists (asserting success).
  void SetDirectories(const std::string& source, const std::string& dest);
};

}  // namespace mivex::testing
