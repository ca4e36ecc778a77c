/*
 * Checks the string helpers on literal input: comparing and sorting without regard to ASCII case,
 * searching, cutting by characters, changing a drive letter and converting line ends. The helpers
 * are called directly and the tests share no state. Most expectations are literals, but the
 * sorting and position tests also hold one helper against another, so that a change to one shows
 * up as a disagreement between the two.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mivex::text {
namespace {

TEST(Text, ComparisonsIgnoreAsciiCaseOnly) {
  EXPECT_TRUE(EqualsNoCase("C:\\Data\\Report.TXT", "c:\\DATA\\report.txt"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  // Bytes above 127 are ordinary characters: no case folding for them.
  EXPECT_FALSE(EqualsNoCase("\xc3\xa4", "\xc3\x84"));
  // By plain bytes "Banana" would come first, since B is 66 and a is 97.
  EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
  EXPECT_EQ(CompareNoCase("B", "b"), 0);
  // A string that is the beginning of another sorts before it.
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_EQ(Upper("mivexwin.log"), "MIVEXWIN.LOG");
  EXPECT_EQ(Lower("C:\\TOOLS"), "c:\\tools");
}

// The listing order: case ignored, then bytes; names longer than eight characters that
// share their start are ordered by what follows it.
TEST(Text, SortingIgnoresCaseThenTakesBytes) {
  std::vector<std::string> names{"report_2024_b.txt",
                                 "REPORT_2024_A.TXT",
                                 "Report_2024_a.txt",
                                 "report_2024",
                                 "report_20",
                                 "REPORT_2024_",
                                 "b",
                                 "_x",
                                 "A",
                                 "a",
                                 "10",
                                 "9",
                                 "\xc3\xa4",
                                 "\xc3\x84",
                                 "z\x80",
                                 "Z",
                                 "reportX"};
  std::vector<std::string> expected = names;
  // The reference order breaks ties by bytes. As no name occurs twice, that leaves exactly one
  // valid order, and the result cannot depend on the sort algorithm.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    const int order = CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  SortNoCase(&names);
  EXPECT_EQ(names, expected);
  // Digits come before letters, and "A" (65) beats "a" (97) in the tie. "_x" is not among these
  // because letters count as capitals, 65 to 90, and the underscore is 95.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"10", "9", "A", "a"}));
  // For the same reason reportX, with X as 88, stands at 5, before report_20 at 6, and these four
  // follow from 7.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 7, names.begin() + 11),
            (std::vector<std::string>{"report_2024", "REPORT_2024_", "REPORT_2024_A.TXT",
                                      "Report_2024_a.txt"}));
}

TEST(Text, SearchesAndEndings) {
  EXPECT_EQ(FindNoCase("xx SCRIPT=a", "script="), 3u);
  // The search begins at 1 and so passes over the match at 0. The result still counts from the
  // start of the text: "script=a " takes up 9 characters.
  EXPECT_EQ(FindNoCase("script=a script=b", "SCRIPT=", 1), 9u);
  EXPECT_EQ(FindNoCase("abc", "abcd"), npos);
  EXPECT_TRUE(EndsWithNoCase("old.tmp", ".TMP"));
  EXPECT_FALSE(EndsWithNoCase("old.tmpx", ".TMP"));
  // A name shorter than the ending is compared whole.
  EXPECT_FALSE(EndsWithNoCase("mp", ".TMP"));
  EXPECT_TRUE(StartsWithNoCase("Log=yes", "LOG="));
  EXPECT_EQ(TrimRight("my name  \t\r\x01 "), "my name");  // every code up to 32 is a blank
  EXPECT_EQ(RightChars("abcdef", 3), "def");
  // Asking for more characters than there are returns the whole string.
  EXPECT_EQ(RightChars("ab", 3), "ab");
  EXPECT_EQ(WithBackslash("C:\\DATA"), "C:\\DATA\\");
  EXPECT_EQ(WithBackslash("C:\\"), "C:\\");
}

// A path without a drive letter comes back unchanged, as does an empty one, while a bare "d:"
// counts as a drive.
TEST(Text, ShownPathsChangeOnlyTheDriveLetter) {
  struct Case {
    const char* path;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"c:\\Data\\README.md", "C:\\Data\\README.md", "c:\\Data\\README.md"},
      {"C:\\Größe und Ümlaute\\readme.md", "C:\\Größe und Ümlaute\\readme.md",
       "c:\\Größe und Ümlaute\\readme.md"},
      {"/home/Ann/MIVEXWIN.INI", "/home/Ann/MIVEXWIN.INI", "/home/Ann/MIVEXWIN.INI"},
      {"d:", "D:", "d:"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithDriveUpper(c.path), c.upper);
    EXPECT_EQ(WithDriveLower(c.path), c.lower);
  }
}

TEST(Text, CutsCountCharactersAndNeverSplitOne) {
  const std::string name = "Größe und Ümlaute";  // 17 characters, 20 bytes
  EXPECT_EQ(CharCount(name), 17u);
  // Drops two characters, G and r. Counted in bytes, 15 of 20 would drop five and cut the ß in
  // half.
  EXPECT_EQ(RightChars(name, 15), "öße und Ümlaute");
  EXPECT_EQ(RightChars(name, 7), "Ümlaute");
  EXPECT_EQ(LeftChars(name, 3), "Grö");
  EXPECT_EQ(LeftChars(name, 10), "Größe und ");
  EXPECT_EQ(LeftChars(name, 99), name);
  EXPECT_EQ(RightChars("\xE2\x82\xAC\xF0\x9F\x98\x80", 1),
            "\xF0\x9F\x98\x80");  // three and four bytes
  // A stray continuation byte is a character of its own, not part of its neighbour.
  EXPECT_EQ(CharCount("a\x80\x80"
                      "b"),
            4u);
  // The literal is split because a hex escape takes in every hex digit that follows, so "\x80b"
  // would be read as one escape.
  EXPECT_EQ(RightChars("a\x80"
                       "b",
                       2),
            "\x80"
            "b");
}

TEST(Text, LineEndsAndPositions) {
  // The line end that is already CR LF is not doubled.
  EXPECT_EQ(ToCrLf("a\nb\r\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(FromCrLf("a\r\nb\r\n"), "a\nb\n");
  const std::string crlf = "ab\r\ncd\r\nef";
  // "c" is at 4 in the CR LF text and at 3 in the LF text.
  EXPECT_EQ(CrLfToLfPosition(crlf, 4), 3u);
  EXPECT_EQ(LfToCrLfPosition(crlf, 3), 4u);
  EXPECT_EQ(CrLfToLfPosition(crlf, crlf.size()), FromCrLf(crlf).size());
  EXPECT_EQ(LfToCrLfPosition(crlf, FromCrLf(crlf).size()), crlf.size());
  // The round trip starts from the LF side, where there are 9 positions (0 to 8). The CR LF text
  // has 11, so two of those cannot come back to themselves.
  for (size_t lf = 0; lf <= FromCrLf(crlf).size(); ++lf) {
    EXPECT_EQ(CrLfToLfPosition(crlf, LfToCrLfPosition(crlf, lf)), lf);
  }
}

}  // namespace
}  // namespace mivex::text
