#include "platform/posix/paths/look_ahead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

// A disk where a batch of lookups takes longer than its results are trusted (a network
// share): the batch still serves the walk once it is complete, and the next is smaller
// and split among helper threads.
TEST(LookAhead, ASlowBatchIsTrustedFromWhenItIsCompleteAndTheNextIsSmaller) {
  testing::TempTree tree;
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    names.push_back(name);
    tree.Write(std::string("c/") + name, "x");
    tree.Write(std::string("d/") + name, "x");
  }
  // Every reading of the clock finds it step milliseconds later: the work between two
  // readings (a batch's lookups among it) takes that long.
  int64_t now = 1000, step = 60;
  auto clock = [&] { return now += step; };
  DirectoryHandles handles(clock);
  LookAhead ahead(handles, clock);
  const std::string c = tree.Path("c"), d = tree.Path("d");
  ahead.NoteListedNames(c, names);
  struct stat status;
  int error = -1;

  // The walk asks in the listed directory, then in the other one; each batch takes
  // longer than its results are trusted.
  ASSERT_TRUE(ahead.Take(c, "f000", &status, &error));
  ASSERT_TRUE(ahead.Take(d, "f000", &status, &error));
  EXPECT_EQ(ahead.batchSize(), LookAhead::kSmallest);
  EXPECT_TRUE(ahead.slow());  // lookups that wait on the disk wait side by side

  // Just after it was complete its results serve: f001, gone meanwhile, is not looked up.
  std::remove(tree.Path("d/f001").c_str());
  ASSERT_TRUE(ahead.Take(d, "f001", &status, &error));
  EXPECT_EQ(error, 0);

  // On a fast disk the batches grow again.
  step = 0;
  now += LookAhead::kFreshMilliseconds + 1;  // what was looked up ahead is too old now
  ASSERT_TRUE(ahead.Take(c, "f040", &status, &error));
  ASSERT_TRUE(ahead.Take(d, "f040", &status, &error));
  EXPECT_EQ(ahead.batchSize(), 2 * LookAhead::kSmallest);
  EXPECT_FALSE(ahead.slow());  // ones the cache answers are made here
}

// Names that differ only in case, or not at all but for bytes beyond ASCII, each get
// their own lookup, in whatever order the walk asks for them.
TEST(LookAhead, EachNameGetsItsOwnLookupWhateverItsCaseOrTheOrderAsked) {
  testing::TempTree tree;
  std::vector<std::string> names = {"README", "ReadMe", "readme", "caf\xc3\xa9", "CAF\xc3\xa9"};
  for (int i = 0; i < 60; ++i) names.push_back(std::to_string(i).insert(0, 1, 'n'));
  text::SortNoCase(&names);
  // Each file as long as its place in the listing, plus one.
  for (size_t i = 0; i < names.size(); ++i)
    tree.Write(std::string("c/").append(names[i]), std::string(i + 1, 'x'));
  int64_t now = 1000;
  auto clock = [&] { return now; };
  DirectoryHandles handles(clock);
  LookAhead ahead(handles, clock);
  const std::string c = tree.Path("c");
  ahead.NoteListedNames(c, names);
  for (size_t i : {size_t{0}, size_t{2}, size_t{1}, size_t{30}, size_t{4}, size_t{3}}) {
    struct stat status;
    int error = -1;
    ASSERT_TRUE(ahead.Take(c, names[i], &status, &error)) << names[i];
    EXPECT_EQ(error, 0) << names[i];
    EXPECT_EQ(status.st_size, static_cast<off_t>(i + 1)) << names[i];
  }
  struct stat status;
  int error = -1;
  EXPECT_FALSE(ahead.Take(c, "readMe", &status, &error));  // not one of the listing's names
}

}  // namespace
}  // namespace mivex
