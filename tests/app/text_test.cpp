#include "app/text.h"

#include <gtest/gtest.h>

namespace mivex::text {
namespace {

TEST(Text, ComparisonsIgnoreAsciiCaseOnly) {
  EXPECT_TRUE(EqualsNoCase("C:\\Data\\Report.TXT", "c:\\DATA\\report.txt"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  // Bytes above 127 are ordinary characters: no case folding for them.
  EXPECT_FALSE(EqualsNoCase("\xc3\xa4", "\xc3\x84"));
  EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
  EXPECT_EQ(CompareNoCase("B", "b"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_EQ(Upper("mivexwin.log"), "MIVEXWIN.LOG");
  EXPECT_EQ(Lower("C:\\TOOLS"), "c:\\tools");
}

TEST(Text, SearchesAndEndings) {
  EXPECT_EQ(FindNoCase("xx SCRIPT=a", "script="), 3u);
  EXPECT_EQ(FindNoCase("script=a script=b", "SCRIPT=", 1), 9u);
  EXPECT_EQ(FindNoCase("abc", "abcd"), npos);
  EXPECT_TRUE(EndsWithNoCase("old.tmp", ".TMP"));
  EXPECT_FALSE(EndsWithNoCase("old.tmpx", ".TMP"));
  // A name shorter than the ending is compared whole.
  EXPECT_FALSE(EndsWithNoCase("mp", ".TMP"));
  EXPECT_TRUE(StartsWithNoCase("Log=yes", "LOG="));
  EXPECT_EQ(TrimRight("my name  \t\r\x01 "), "my name");  // every code up to 32 is a blank
  EXPECT_EQ(RightChars("abcdef", 3), "def");
  EXPECT_EQ(RightChars("ab", 3), "ab");
  EXPECT_EQ(WithBackslash("C:\\DATA"), "C:\\DATA\\");
  EXPECT_EQ(WithBackslash("C:\\"), "C:\\");
}

TEST(Text, LineEndsAndPositions) {
  EXPECT_EQ(ToCrLf("a\nb\r\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(FromCrLf("a\r\nb\r\n"), "a\nb\n");
  const std::string crlf = "ab\r\ncd\r\nef";
  // "c" is at 4 in the CR LF text and at 3 in the LF text.
  EXPECT_EQ(CrLfToLfPosition(crlf, 4), 3u);
  EXPECT_EQ(LfToCrLfPosition(crlf, 3), 4u);
  EXPECT_EQ(CrLfToLfPosition(crlf, crlf.size()), FromCrLf(crlf).size());
  EXPECT_EQ(LfToCrLfPosition(crlf, FromCrLf(crlf).size()), crlf.size());
  for (size_t lf = 0; lf <= FromCrLf(crlf).size(); ++lf) {
    EXPECT_EQ(CrLfToLfPosition(crlf, LfToCrLfPosition(crlf, lf)), lf);
  }
}

}  // namespace
}  // namespace mivex::text
