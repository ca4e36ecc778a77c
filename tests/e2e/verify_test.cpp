// Copies read back from the disk: the built program with a disk that changes a copy's
// bytes after they were flushed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/program_child.h"

namespace mivex {
namespace {

using testing::Child;
using testing::Finished;
using testing::ProgramRun;

class Verify : public ProgramRun {
 protected:
  // Runs the binary named by MIVEX_FAULTY_BINARY in place of the usual one. ADD_FAILURE is used
  // because a fatal ASSERT cannot stand in a function that returns a value; the test then goes on
  // with an empty Finished.
  Finished RunCorrupting(const std::string& sourcePart, std::vector<std::string> arguments) {
    const char* faulty = std::getenv("MIVEX_FAULTY_BINARY");
    if (faulty == nullptr) {
      ADD_FAILURE() << "MIVEX_FAULTY_BINARY is not set";
      return {};
    }
    std::vector<std::string> environment = Environment();
    // Only the child gets this variable, since it joins a copy of the environment and not the
    // test's own.
    environment.push_back("MIVEX_CORRUPT_COPY=" + sourcePart);
    return Child(faulty, arguments, environment, tree.Path("c"), false).Wait();
  }
};

TEST_F(Verify, ACorruptedCopyIsAnErrorDiscardedAndItsSourceStays) {
  tree.Write("c/DATA/A.TXT", "first");
  tree.Write("c/DATA/B.TXT", "second");
  // A file already stands under the name of the copy that will fail, so the checks can tell a kept
  // file from a replaced one.
  tree.Write("d/BACKUP/B.TXT", "old copy", 1'000'000'000);
  WriteScripts("script=Move\r\nMOVE C:\\DATA\\*.* D:\\BACKUP\r\nSCRIPTEND\r\n");

  Finished run = RunCorrupting(
      "B.TXT", {"--console", "--verify", "Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=\"Move\""});

  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("File C:\\DATA\\B.TXT was not copied correctly"), std::string::npos)
      << run.err;
  // The good copy went through and its source with it; the bad one left nothing.
  EXPECT_EQ(tree.Read("d/BACKUP/A.TXT"), "first");
  EXPECT_FALSE(tree.Exists("c/DATA/A.TXT"));
  EXPECT_EQ(tree.Read("c/DATA/B.TXT"), "second");
  EXPECT_EQ(tree.Read("d/BACKUP/B.TXT"), "old copy");
  // The exact listing also catches a partial or temporary file left under another name.
  EXPECT_EQ(tree.List("d/BACKUP"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  std::string log = tree.Read("c/RUN.LOG");
  EXPECT_NE(log.find("Error:\tFile C:\\DATA\\B.TXT was not copied correctly"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Deleting:\tc:\\data\\b.txt"), std::string::npos) << log;
}

TEST_F(Verify, CopiesThatReadBackWhole) {
  std::string large(3 << 20, 'x');
  // Marks vary the filler so that shifted or swapped blocks show: byte 4093 becomes 77, byte 8186
  // becomes 154. A step of 4093 puts each mark three bytes earlier within a 4096-byte block.
  for (size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>(i % 251);
  tree.Write("c/DATA/LARGE.BIN", large);
  tree.Write("c/DATA/EMPTY.BIN", "");
  WriteScripts("script=Copy\r\nCOPY C:\\DATA\\*.* D:\\BACKUP\r\nSCRIPTEND\r\n");
  tree.MakeDir("d/BACKUP");

  Finished run = Run({"--console", "--verify", "askzero=n", "Autoexec=\"Copy\""});

  EXPECT_EQ(run.status, 0) << run.err;
  // Compared with == inside EXPECT_TRUE, so a mismatch does not print two 3 MiB strings.
  EXPECT_TRUE(tree.Read("d/BACKUP/LARGE.BIN") == large) << run.err;
  EXPECT_EQ(tree.Read("d/BACKUP/EMPTY.BIN"), "");
}

}  // namespace
}  // namespace mivex
