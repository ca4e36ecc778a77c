/*
 * Checks the progress line shown on a terminal, first its text and then its painting.
 * StatusLineText is called alone with a width and sometimes with figures. ConsoleStatus is bound
 * to the labels of a main window; the tests change captions, repaint labels and compare the exact
 * bytes that reached a temporary file.
 */
#include "faces/console/console_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/test_program.h"

namespace mivex {
namespace {

// Returns the whole output since the file was opened, not just what is new since the last call.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fseek(file, 0, SEEK_END);  // ready for more writes
  return text;
}

TEST(StatusLineText, JoinsCutsAndNeutralisesControlCharacters) {
  EXPECT_EQ(StatusLineText("Copying:", "c:\\data\\a.txt", 80), "Copying: c:\\data\\a.txt");
  EXPECT_EQ(StatusLineText("", "", 80), "");
  EXPECT_EQ(StatusLineText("Log file:", "", 80), "Log file:");
  // A file name cannot steer the terminal, and the line never reaches the last column.
  EXPECT_EQ(StatusLineText("Copying:", "c:\\x\033[2Jy\n", 80), "Copying: c:\\x [2Jy ");
  // Width 12 leaves 11 columns: 9 for "Copying: " and 2 for the path.
  EXPECT_EQ(StatusLineText("Copying:", "c:\\abcdefgh", 12), "Copying: c:");
  EXPECT_EQ(StatusLineText("Copying:", "c:\\", 0), "");
}

TEST(StatusLineText, KeepsTheFiguresWholeAndCutsThePath) {
  const std::string figures = "1/2 files  1.0/2.0 MiB";
  EXPECT_EQ(StatusLineText("Copying:", "c:\\a.txt", 80, figures),
            "Copying: c:\\a.txt  1/2 files  1.0/2.0 MiB");
  // Of 39 usable columns the figures take 22 and the gap 2. The remaining 15 hold "Copying: " and
  // six characters of the path.
  EXPECT_EQ(StatusLineText("Copying:", "c:\\abcdefgh.txt", 40, figures),
            "Copying: c:\\abc  1/2 files  1.0/2.0 MiB");
  EXPECT_EQ(StatusLineText("", "", 80, figures), "");  // nothing runs, nothing to tell
  // Columns are characters: a name of letters beyond ASCII is cut between them.
  EXPECT_EQ(StatusLineText("Copying:", "c:\\Größe", 14), "Copying: c:\\G");
  EXPECT_EQ(StatusLineText("Copying:", "c:\\Größe", 15), "Copying: c:\\Gr");
  EXPECT_EQ(StatusLineText("Copying:", "c:\\Größe", 16), "Copying: c:\\Grö");
}

TEST(ConsoleStatus, RepaintsOverwriteOneLineAndClearWipesIt) {
  testing::TestProgram t;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ConsoleStatus status(out, true);
  status.Bind(t.main());

  t.main().lblSource.SetCaption("Copying:");
  t.main().lblSourceFile.SetCaption("c:\\data\\a.txt");
  EXPECT_EQ(Contents(out), "") << "only a repaint shows the line";
  t.main().lblSourceFile.Repaint();
  t.main().lblDestFile.Repaint();  // the same text again writes nothing
  t.main().lblSourceFile.SetCaption("c:\\data\\b.txt");
  // Repainting the other label shows the new file name too, because the line is built from both
  // captions.
  t.main().lblSource.Repaint();
  status.Clear();
  // The line is already wiped, so the second call adds nothing to the expected bytes.
  status.Clear();

  // Each paint returns to the first column and erases to the end of the line, so a shorter text
  // leaves no remains of a longer one.
  std::string expected = std::string("\r\033[KCopying: c:\\data\\a.txt") +
                         "\r\033[KCopying: c:\\data\\b.txt" + "\r\033[K";
  EXPECT_EQ(Contents(out), expected);
  std::fclose(out);
}

TEST(ConsoleStatus, WritesNothingWhenNotOnATerminal) {
  testing::TestProgram t;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // With false, neither text nor escape sequences may reach the output, for instance when it goes
  // to a file.
  ConsoleStatus status(out, false);
  status.Bind(t.main());
  t.main().lblSource.SetCaption("Copying:");
  t.main().lblSource.Repaint();
  status.Clear();
  EXPECT_EQ(Contents(out), "");
  std::fclose(out);
}

}  // namespace
}  // namespace mivex
