/*
 * Sets up a whole program over a temporary tree, in an order the members' declarations fix: the
 * tree, the drive table that points into it, the real file system, the wrapper over that, then the
 * system, the face and the program. Tests speak in drive paths, and Host turns those into paths
 * they can check on the disk.
 */
#include "tests/support/test_program.h"

#include <time.h>

#include <cstdlib>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/process/posix_system.h"

namespace mivex::testing {

namespace {

DriveTable MakeDrives(const TempTree& tree, const TestProgramOptions& options) {
  tree.MakeDir("c");
  tree.MakeDir("d");
  tree.MakeDir("bin");
  tree.MakeDir("config");
  tree.MakeDir("runtime");
  // For a tree at /tmp/t with an extra drive this reads
  // "C=/tmp/t/c;D=/tmp/t/d,label=DATADISK;A=/missing".
  std::string mapping = "C=" + tree.Path("c") + ";D=" + tree.Path("d") + ",label=" + options.labelD;
  if (!options.extraDrives.empty()) mapping += ";" + options.extraDrives;
  return DriveTable::FromText(mapping.c_str());
}

}  // namespace

TestProgram::TestProgram(TestProgramOptions options)
    : drives(MakeDrives(tree, options)),
      posix(MakePosixFileSystem(drives, {}, options.settledFiles ? SettledClock : nullptr)),
      fs(*posix) {
  // Set before the system and the program are made, so that they find the tree and not the user's
  // own directories. The variables belong to the process and stay set after this object is gone.
  setenv("XDG_CONFIG_HOME", tree.Path("config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", tree.Path("runtime").c_str(), 1);
  setenv("XDG_STATE_HOME", tree.Path("state").c_str(), 1);
  system = MakePosixSystem(drives, tree.Path("bin") + "/mivex");
  program = std::make_unique<Program>(fs, *system, ui);
  (void)program->main.dirSource.SetPath("C:\\");
  (void)program->main.dirDest.SetPath("D:\\");
  program->main.drvDest.SetDrive("D:");
}

TestProgram::~TestProgram() {
  program.reset();
}

std::string TestProgram::Host(const std::string& modelPath) const {
  std::string out =
      tree.Path(modelPath.substr(0, 1) == "C" || modelPath.substr(0, 1) == "c" ? "c" : "d");
  // Starts after the letter and colon: "D:\\A\\B.TXT" adds "/A/B.TXT" to the tree's d. Letters
  // other than C also end up in d, extra drives included.
  for (size_t i = 2; i < modelPath.size(); ++i) out += modelPath[i] == '\\' ? '/' : modelPath[i];
  return out;
}

void TestProgram::SetDirectories(const std::string& source, const std::string& dest) {
  (void)program->main.dirSource.SetPath(source);
  program->main.drvSource.SetDrive(source);
  (void)program->main.dirDest.SetPath(dest);
  program->main.drvDest.SetDrive(dest);
}

}  // namespace mivex::testing
