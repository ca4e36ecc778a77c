#include "platform/posix/copy/copy_records.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mivex {
namespace {

// Enough copies, in an order that is not the inodes' order, to fill many sorted runs
// and merge them, on two devices whose inodes overlap.
TEST(CopyRecordsTest, EveryCopyOfARunIsFoundWithItsOwnSourceAndTheLatestWins) {
  CopyRecords records;
  EXPECT_TRUE(records.empty());
  constexpr uint64_t kCopies = 150'000;
  auto inodeOf = [](uint64_t n) { return (n * 7919) % kCopies + 1; };
  for (uint64_t n = 0; n < kCopies; ++n) {
    records.Note({1, inodeOf(n)}, {9, 1'000'000 + n});
    records.Note({2, inodeOf(n)}, {8, 2'000'000 + n});
  }
  // A copy made again under an identity freed and reused by the file system.
  records.Note({1, inodeOf(5)}, {7, 42});
  records.Note({2, inodeOf(kCopies - 1)}, {7, 43});

  for (uint64_t n = 0; n < kCopies; ++n) {
    const FileIdentity first = n == 5 ? FileIdentity{7, 42} : FileIdentity{9, 1'000'000 + n};
    const FileIdentity second =
        n == kCopies - 1 ? FileIdentity{7, 43} : FileIdentity{8, 2'000'000 + n};
    ASSERT_TRUE(records.SourceOf({1, inodeOf(n)}) == first) << n;
    ASSERT_TRUE(records.SourceOf({2, inodeOf(n)}) == second) << n;
  }
  EXPECT_FALSE(records.SourceOf({1, kCopies + 1}).known());
  EXPECT_FALSE(records.SourceOf({3, 1}).known());
  EXPECT_FALSE(records.empty());
}

}  // namespace
}  // namespace mivex
