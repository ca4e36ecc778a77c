// The bash completion as bash runs it: the shipped file sourced, a command line typed so
// far, the replies it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_child.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using testing::Child;
using testing::Finished;
using Lines = std::vector<std::string>;

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("MIVEX_SOURCE_DIR");
    if (source == nullptr || *source == '\0') FAIL() << "MIVEX_SOURCE_DIR is not set";
    script_ = std::string(source) + "/dist/mivex.bash-completion";
    tree.MakeDir("work/runs");
    tree.MakeDir("work/my dir");
    tree.Write("work/run.log", "");
    tree.Write("work/other.ini", "SCRIPT=Alt\r\n\a\r\n");
    tree.Write(
        "config/mivex/MIVEXWIN.INI",
        "; nightly\r\nscript=Nightly backup\r\nCOPY C:\\A C:\\B\r\nscript=Noon ; at midday\r\n"
        "Script=Other  \r\n\a\r\nscript=Nightmare\r\n");
  }

  // The replies to the command line typed so far, sorted.
  Lines Replies(const std::string& typed) {
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "HOME=" + tree.Path("home"), "XDG_CONFIG_HOME=" + tree.Path("config"),
        "COMP_LINE=" + typed, "COMP_POINT=" + std::to_string(typed.size())};
    Finished run = Child("/bin/bash",
                         {"-c", ". '" + script_ + "'; _mivex; printf '%s\\n' \"${COMPREPLY[@]}\""},
                         environment, tree.Path("work"), false)
                       .Wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Lines lines;
    for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      if (end > start) lines.push_back(run.out.substr(start, end - start));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  testing::TempTree tree;
  std::string script_;
};

TEST_F(Completion, OptionsPathsAndScriptNames) {
  struct Case {
    const char* typed;
    Lines replies;  // after the "=", which breaks words in bash
  } cases[] = {
      {"mivex askz", {"askzero=N"}},
      {"mivex --dr", {"--dry-run"}},
      {"mivex log=", {"Y", "N"}},
      // Files and directories for the files, only directories for the trees.
      {"mivex LogFile=ru", {"run.log", "runs/"}},
      {"mivex scriptfile=oth", {"other.ini"}},
      {"mivex source=ru", {"runs/"}},
      {"mivex dest=my", {"my\\ dir/"}},
      {"mivex LogFile=RU", {}},  // a host path's case counts
      // The scripts of the default scripts file, up to its end marker, as typed at a shell.
      {"mivex Autoexec=N", {"Nightly\\ backup", "Noon"}},
      {"mivex autoexec=", {"Nightly\\ backup", "Noon", "Other"}},
      // The scripts file named before it on the line.
      {"mivex ScriptFile=other.ini Autoexec=", {"Alt"}},
  };
  for (const Case& c : cases) {
    Lines expected = c.replies;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Replies(c.typed), expected) << c.typed;
  }
}

}  // namespace
}  // namespace mivex
