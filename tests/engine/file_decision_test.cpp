/*
 * Checks DecideFile, the rule that picks one FileAction for a file from its own facts, those of
 * whatever stands at the destination name, and the options of the run. No disk is touched: the
 * FileInfo values are made by hand, and each table row becomes a FileFacts whose decision is
 * compared with the action expected. The rows also fix which rule wins when several apply, so a
 * change of order inside DecideFile shows up here.
 */
#include "core/engine/file_decision.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>

namespace mivex {
namespace {

// A file of 5 bytes with the given time in seconds.
FileInfo Entry(int64_t seconds, EntryKind kind = EntryKind::kFile) {
  FileInfo info;
  info.kind = kind;
  info.length = 5;
  info.modified.seconds = seconds;
  // Sources and destinations made here share this identity, so only a row's copiedFrom tells whose
  // copy a destination is.
  info.identity = {1, 100};
  return info;
}

// Takes the entry by value, so the change touches a copy and the shared base, such as older, stays
// as it is for the other rows.
FileInfo With(FileInfo info, const std::function<void(FileInfo&)>& change) {
  change(info);
  return info;
}

struct DecisionCase {
  const char* what;
  FileInfo source;
  std::optional<FileInfo> dest;  // none: nothing at the destination name
  // m: a move, u: update mode, i: ignored by name, c: beside a case sibling.
  std::string_view options;
  FileAction expected;
};

TEST(FileDecisionTest, DecidesEachFileFromBothNamesAndTheOptions) {
  const FileInfo older = Entry(100);
  const FileInfo newer = Entry(200);
  const FileInfo directory = Entry(100, EntryKind::kDirectory);
  const FileInfo otherCase = With(older, [](FileInfo& f) {
    f.nameAsAsked = false;
    f.foundName = "a.txt";
  });
  // What this run copied there before from another source.
  const FileInfo anotherCopy = With(older, [](FileInfo& f) { f.copiedFrom = {1, 999}; });
  // {1, 100} is the identity Entry gives the source, so this is the source's own earlier copy: a
  // move finds it up to date, where anotherCopy makes the move keep both under separate names.
  const FileInfo ownCopy = With(older, [](FileInfo& f) { f.copiedFrom = {1, 100}; });
  const FileInfo linked = With(older, [](FileInfo& f) { f.names = 2; });
  // A second later, on a disk that keeps times in steps of two: the same time.
  const FileInfo coarse = With(older, [](FileInfo& f) {
    // With a step of two seconds, 101 against the destination's 100 is not newer, so the row
    // expects kUpToDate.
    f.timeResolution = 2'000'000'000;
    f.modified.seconds = 101;
  });
  const FileInfo pipe = Entry(200, EntryKind::kSpecial);
  using enum FileAction;
  // Rows worth keeping in mind: a name to ignore wins even over a directory in the way, and that
  // directory is reported even when the source is older (50 against 100). In update mode beside a
  // case sibling, a file found only under another case counts as absent, hence kNotAdded.
  const DecisionCase cases[] = {
      {"nothing there", newer, std::nullopt, "", kCopyNew},
      {"nothing there, update mode", newer, std::nullopt, "u", kNotAdded},
      {"an older copy", newer, older, "", kReplace},
      {"an older copy, update mode", newer, older, "u", kReplace},
      {"an older copy, in a move", newer, older, "m", kReplace},
      {"the same time", older, older, "", kUpToDate},
      {"a newer copy", older, newer, "", kUpToDate},
      {"a newer copy, in a move", older, newer, "m", kUpToDate},
      {"the same time on a coarse disk", coarse, older, "", kUpToDate},
      {"more names, the same copy", linked, older, "", kUpToDateLinked},
      {"more names, the same copy, in a move", linked, older, "m", kUpToDate},
      {"more names, another length", linked, With(older, [](FileInfo& f) { f.length = 6; }), "",
       kUpToDate},
      {"more names, a newer copy", linked, newer, "", kUpToDate},
      {"ignored by name", newer, std::nullopt, "i", kIgnore},
      {"ignored by name, a directory there", newer, directory, "i", kIgnore},
      {"a pipe", pipe, std::nullopt, "", kIgnore},
      {"a pipe over a file, update mode", pipe, older, "u", kIgnore},
      {"a directory in the way", newer, directory, "", kInTheWay},
      {"a directory in the way, not newer", Entry(50), directory, "", kInTheWay},
      {"a link where a file goes", newer, Entry(100, EntryKind::kLink), "", kInTheWay},
      {"a link for a link", Entry(200, EntryKind::kLink), Entry(100, EntryKind::kLink), "",
       kReplace},
      {"another case, no sibling", newer, otherCase, "", kReplace},
      {"another case, beside a sibling", newer, otherCase, "c", kCopyOwnName},
      {"another case, beside a sibling, a directory there", newer,
       With(otherCase, [](FileInfo& f) { f.kind = EntryKind::kDirectory; }), "c", kCopyOwnName},
      {"another case, beside a sibling, update mode", newer, otherCase, "uc", kNotAdded},
      {"the name asked, beside a sibling", newer, older, "c", kReplace},
      {"another source's copy, in a copy", newer, anotherCopy, "", kReplace},
      {"another source's copy, in a move", newer, anotherCopy, "m", kCopyOwnName},
      {"another source's copy under another case", newer,
       With(anotherCopy, [](FileInfo& f) { f.nameAsAsked = false; }), "", kCopyOwnName},
      {"its own copy, in a move", older, ownCopy, "m", kUpToDate},
  };
  for (const DecisionCase& c : cases) {
    FileFacts facts{c.source};
    // Points into the row itself, which outlives facts; null stands for nothing at the destination
    // name.
    facts.dest = c.dest ? &*c.dest : nullptr;
    // Each letter is looked up on its own, so "uc" sets both updateOnly and caseSibling, in
    // whatever order they are written.
    facts.move = c.options.find('m') != std::string_view::npos;
    facts.updateOnly = c.options.find('u') != std::string_view::npos;
    facts.ignoredByName = c.options.find('i') != std::string_view::npos;
    facts.caseSibling = c.options.find('c') != std::string_view::npos;
    EXPECT_EQ(DecideFile(facts), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace mivex
