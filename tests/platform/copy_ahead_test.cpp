#include "platform/posix/copy/copy_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using testing::TempTree;

constexpr int64_t kOld = 1'000'000'000;
constexpr int64_t kNew = 1'100'000'000;

// What a copy made ahead holds, read through its descriptor.
std::string Contents(const CopyMadeAhead& made) {
  std::string self = "/proc/self/fd/" + std::to_string(made.descriptor.get());
  int reader = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes(static_cast<size_t>(made.made.st_size), '\0');
  EXPECT_EQ(pread(reader, bytes.data(), bytes.size(), 0), made.made.st_size);
  close(reader);
  return bytes;
}

class CopyAheadTest : public ::testing::Test {
 protected:
  CopyAheadTest() {
    tree.MakeDir("src");
    tree.MakeDir("dst");
  }

  CopyAheadJob Job(std::vector<std::string> names) {
    CopyAheadJob job;
    job.sourceHost = tree.Path("src");
    job.source = UniqueFd(open(tree.Path("src").c_str(), O_PATH | O_DIRECTORY));
    job.destination = UniqueFd(open(tree.Path("dst").c_str(), O_PATH | O_DIRECTORY));
    struct stat status;
    fstat(job.destination.get(), &status);
    job.destinationDevice = status.st_dev;
    job.destinationInode = status.st_ino;
    job.names = std::move(names);
    return job;
  }

  bool Take(CopyAhead& ahead, const std::string& name, CopyMadeAhead* made) {
    struct stat status;
    stat(tree.Path("dst").c_str(), &status);
    return ahead.Take(tree.Path("src"), name, status.st_dev, status.st_ino, made);
  }

  TempTree tree;
};

// Only what the walk will copy is copied ahead; each copy holds its source's bytes,
// time and permission bits, under no name.
TEST_F(CopyAheadTest, CopiesAheadOnlyWhatTheWalkWillCopy) {
  tree.Write("src/NEW.TXT", "new file", kNew);
  tree.Write("src/NEWER.TXT", "newer than its copy", kNew);
  tree.Write("dst/NEWER.TXT", "old copy", kOld);
  tree.Write("src/SAME.TXT", "up to date", kOld);
  tree.Write("dst/SAME.TXT", "up to date", kOld);
  tree.Write("src/OLDER.TXT", "older than its copy", kOld);
  tree.Write("dst/OLDER.TXT", "newer copy", kNew);
  tree.Write("src/OVERDIR.TXT", "a directory stands at its name", kNew);
  tree.MakeDir("dst/OVERDIR.TXT");
  tree.Write("src/BIG.DAT", std::string(CopyAhead::kLargestFile + 1, 'b'), kNew);
  tree.Write("src/EMPTY.TXT", "", kNew);
  ASSERT_EQ(symlink("NEW.TXT", tree.Path("src/LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("src/PIPE").c_str(), 0644), 0);
  chmod(tree.Path("src/NEW.TXT").c_str(), 0640);

  const std::map<std::string, bool> expected = {
      {"NEW.TXT", true},      {"NEWER.TXT", true}, {"SAME.TXT", false}, {"OLDER.TXT", false},
      {"OVERDIR.TXT", false}, {"BIG.DAT", false},  {"EMPTY.TXT", true}, {"LINK.TXT", false},
      {"PIPE", false},        {"GONE.TXT", false},
  };
  std::vector<std::string> names;
  for (const auto& [name, copied] : expected) names.push_back(name);
  CopyAhead ahead(2);
  ahead.Start(Job(names));
  ahead.Settle();
  for (const auto& [name, copied] : expected) {
    CopyMadeAhead made;
    EXPECT_EQ(Take(ahead, name, &made), copied) << name;
    if (made.descriptor) {
      EXPECT_EQ(Contents(made), tree.Read("src/" + name)) << name;
    }
  }
  CopyMadeAhead made;
  ahead.Start(Job({"NEW.TXT"}));
  ahead.Settle();
  ASSERT_TRUE(Take(ahead, "NEW.TXT", &made));
  EXPECT_EQ(made.made.st_mode & 0777, 0640u);
  EXPECT_EQ(made.made.st_mtim.tv_sec, kNew);
  EXPECT_EQ(made.made.st_nlink, 0u);  // no name anywhere
  EXPECT_EQ(made.opened.st_size, 8);
  EXPECT_FALSE(made.flushed);
  EXPECT_FALSE(made.verified);
  EXPECT_EQ(tree.List("dst"),
            (std::vector<std::string>{"NEWER.TXT", "OLDER.TXT", "OVERDIR.TXT", "SAME.TXT"}));
}

TEST_F(CopyAheadTest, TheJobsOptionsAreHeld) {
  tree.Write("src/A.TXT", "a", kNew);
  tree.Write("src/B.TXT", "", kNew);
  tree.Write("src/C.TXT", "c", kNew);
  tree.Write("dst/C.TXT", "c", kOld);
  CopyAheadJob job = Job({"A.TXT", "B.TXT", "C.TXT"});
  job.flush = true;
  job.verify = true;
  job.skipEmpty = true;  // its question comes first
  job.onlyOverExisting = true;
  CopyAhead ahead(1);
  ahead.Start(std::move(job));
  ahead.Settle();
  CopyMadeAhead made;
  EXPECT_FALSE(Take(ahead, "A.TXT", &made));  // update mode adds nothing
  EXPECT_FALSE(Take(ahead, "B.TXT", &made));
  ASSERT_TRUE(Take(ahead, "C.TXT", &made));
  EXPECT_TRUE(made.flushed);
  EXPECT_TRUE(made.verified);
}

// The helpers hold only so many copies: they go on as the walk takes them, in its order.
TEST_F(CopyAheadTest, TheHelpersGoOnAsTheWalkTakesTheirCopies) {
  std::vector<std::string> names;
  for (size_t i = 0; i < CopyAhead::kCopiesHeld + 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03zu", i);
    names.push_back(name);
    tree.Write(std::string("src/") + name, name, kNew);
  }
  CopyAhead ahead(3);
  ahead.Start(Job(names));
  ahead.Settle();
  for (size_t i = 0; i < CopyAhead::kCopiesHeld; ++i) {
    CopyMadeAhead made;
    ASSERT_TRUE(Take(ahead, names[i], &made)) << names[i];
    EXPECT_EQ(Contents(made), names[i]);
  }
  ahead.Settle();
  CopyMadeAhead made;
  EXPECT_TRUE(Take(ahead, names[CopyAhead::kCopiesHeld], &made));
  EXPECT_TRUE(ahead.Drop());  // the rest were held
  EXPECT_FALSE(Take(ahead, names[CopyAhead::kCopiesHeld + 1], &made));
  EXPECT_FALSE(ahead.Drop());
}

// Another job, or one for another directory, never hands out what this one made.
TEST_F(CopyAheadTest, ACopyIsHandedOutOnlyForItsOwnDirectories) {
  tree.Write("src/A.TXT", "a", kNew);
  tree.MakeDir("elsewhere");
  CopyAhead ahead(1);
  ahead.Start(Job({"A.TXT"}));
  ahead.Settle();
  struct stat other;
  stat(tree.Path("elsewhere").c_str(), &other);
  CopyMadeAhead made;
  EXPECT_FALSE(ahead.Take(tree.Path("src"), "A.TXT", other.st_dev, other.st_ino, &made));
  EXPECT_FALSE(ahead.Take(tree.Path("elsewhere"), "A.TXT", other.st_dev, other.st_ino, &made));
  EXPECT_TRUE(Take(ahead, "A.TXT", &made));
}

// A helper that waits for a source written a moment ago to settle lets go at once when
// its copy is no longer wanted: at a drop, and when the copy-ahead goes.
TEST_F(CopyAheadTest, AHelperWaitingForASourceToSettleLetsGoAtOnce) {
  using Clock = std::chrono::steady_clock;
  constexpr int64_t kMinute = 60'000'000'000;
  for (bool drop : {true, false}) {
    SCOPED_TRACE(drop ? "drop" : "end");
    tree.Write("src/NEW.TXT", "written just now");
    const std::string source = tree.Path("src/NEW.TXT");
    const Clock::time_point begun = Clock::now();
    {
      CopyAhead ahead(1);
      CopyAheadJob job = Job({"NEW.TXT"});
      job.timeResolution = kMinute;  // it waits a minute for the source to settle
      ahead.Start(std::move(job));
      // The helper holds the source open while it waits.
      for (;;) {
        const std::vector<std::string> open = tree.OpenInside();
        if (std::find(open.begin(), open.end(), source) != open.end()) break;
        ASSERT_LT(Clock::now() - begun, std::chrono::seconds(20)) << "the helper never began";
        std::this_thread::yield();
      }
      if (drop) {
        EXPECT_TRUE(ahead.Drop());  // a copy was being made
      }
    }
    EXPECT_LT(Clock::now() - begun, std::chrono::seconds(20));
    EXPECT_EQ(tree.List("dst"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace mivex
