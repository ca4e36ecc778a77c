#include "platform/posix/paths/host_path_resolver.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

class HostPathResolverTest : public ::testing::Test {
 protected:
  HostPathResolverTest()
      : resolver(DriveTable::FromText(
            ("C=" + tree.Path("c") + ";D=" + tree.Path("d") + ";M=" + tree.Path("missing"))
                .c_str())) {
    tree.MakeDir("c");
    tree.MakeDir("d");
  }

  // The model form of what path names, or the error number as text.
  std::string Model(const std::string& path, Lookup lookup = Lookup::kExisting) {
    ResolvedPath resolved;
    ErrorCode error = resolver.Resolve(path, lookup, &resolved);
    if (error != ERR_NONE) return "error " + std::to_string(static_cast<int>(error));
    return resolved.model + (resolved.exists ? "" : " (missing)");
  }

  testing::TempTree tree;
  HostPathResolver resolver;
};

TEST_F(HostPathResolverTest, RootsNamesAndLengths) {
  tree.Write("c/Data/Sub/Report.txt", "x");
  const std::string host = tree.Path("c/Data/Sub");
  struct Case {
    std::string path;
    Lookup lookup;
    std::string expected;
  } cases[] = {
      {"c:", Lookup::kDirectory, "C:\\"},
      {"C:\\..\\DATA\\.\\sub\\", Lookup::kDirectory, "C:\\Data\\Sub"},
      {"c:data\\SUB\\REPORT.TXT", Lookup::kExisting, "C:\\Data\\Sub\\Report.txt"},
      {"C:/data/sub", Lookup::kExisting, "C:\\Data\\Sub"},
      {"C:\\DATA\\new.txt", Lookup::kParent, "C:\\Data\\new.txt (missing)"},
      {"C:\\DATA\\new.txt", Lookup::kExisting, "error 53"},
      {"C:\\nodir\\new.txt", Lookup::kParent, "error 76"},
      {"C:\\DATA\\Sub\\Report.txt\\x", Lookup::kExisting, "error 76"},
      {"C:\\DATA\\Sub\\Report.txt", Lookup::kDirectory, "error 76"},
      // A host path is looked up without regard to case below its root too.
      {tree.Path("c/DATA/SUB"), Lookup::kDirectory, host},
      {"M:\\x", Lookup::kExisting, "error 71"},
      {"Q:\\x", Lookup::kExisting, "error 68"},
      {"1:\\x", Lookup::kExisting, "error 64"},
      {"DATA\\x", Lookup::kExisting, "error 64"},
      {"", Lookup::kExisting, "error 64"},
      {"C:\\" + std::string(NAME_MAX + 1, 'n'), Lookup::kParent, "error 64"},
  };
  for (const Case& c : cases) EXPECT_EQ(Model(c.path, c.lookup), c.expected) << c.path;
}

// A path the host could not name in one piece is too long, counted after ".." climbed.
TEST_F(HostPathResolverTest, APathIsTooLongOnlyWhenItsHostPathWouldBe) {
  // Names after "C:" whose host path is the drive's directory and `length` more bytes.
  auto namesOfLength = [](size_t length) {
    std::string names;
    for (; length > 101; length -= 101) names += "\\" + std::string(100, 'n');
    return names + "\\" + std::string(length - 1, 'n');
  };
  const size_t room = PATH_MAX - 1 - tree.Path("c").size();
  struct Case {
    std::string path;
    ErrorCode expected;
  } cases[] = {
      // Not too long: looked up, and its directories are missing.
      {"C:" + namesOfLength(room), ERR_PATH_NOT_FOUND},
      {"C:" + namesOfLength(room + 1), ERR_BAD_FILE_NAME},
      {"C:\\..\\x\\.." + namesOfLength(room), ERR_PATH_NOT_FOUND},
      {"C:\\" + std::string(NAME_MAX, 'n'), ERR_NONE},
      {"C:\\" + std::string(NAME_MAX + 1, 'n'), ERR_BAD_FILE_NAME},
  };
  for (const Case& c : cases) {
    ResolvedPath resolved;
    EXPECT_EQ(resolver.Resolve(c.path, Lookup::kParent, &resolved), c.expected) << c.path.size();
  }
}

// Names looked up one after another in one directory reuse it; when it is replaced
// between two lookups, the next one sees what stands there now.
TEST_F(HostPathResolverTest, ADirectoryReplacedBetweenTwoLookupsOfItsNames) {
  tree.Write("c/Data/a.txt", "a");
  tree.Write("c/Data/b.txt", "b");
  EXPECT_EQ(Model("C:\\Data\\a.txt"), "C:\\Data\\a.txt");
  EXPECT_EQ(Model("C:\\Data\\b.txt"), "C:\\Data\\b.txt");

  // A file in its place.
  std::filesystem::remove_all(tree.Path("c/Data"));
  tree.Write("c/Data", "now a file");
  EXPECT_EQ(Model("C:\\Data\\a.txt"), "error 76");

  // Another directory, in another letter case.
  std::filesystem::remove(tree.Path("c/Data"));
  tree.Write("c/DATA/a.txt", "a");
  EXPECT_EQ(Model("C:\\Data\\a.txt"), "C:\\DATA\\a.txt");
  EXPECT_EQ(Model("C:\\Data\\b.txt", Lookup::kParent), "C:\\DATA\\b.txt (missing)");

  // The name in the exact case given appears beside it and wins from then on.
  tree.Write("c/Data/b.txt", "b");
  tree.SetTime("c", 1000000000, 3);
  EXPECT_EQ(Model("C:\\Data\\b.txt"), "C:\\Data\\b.txt");
}

}  // namespace
}  // namespace mivex
