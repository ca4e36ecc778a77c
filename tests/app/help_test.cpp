// Which section of the guide F1 in a message box opens: one per family of messages.
#include "core/models/help.h"

#include <gtest/gtest.h>

#include "platform/ui.h"

namespace mivex {
namespace {

// The section depends on the text as well as the style: two rows share MB_YESNOCANCEL with the
// question icon but open "questions" and "editor", and the three rows with an OK button and the
// exclamation icon open three different sections.
TEST(MessageHelpSection, EachFamilyOfMessagesHasItsSection) {
  struct Case {
    const char* text;
    int style;
    const char* section;
  };
  const Case cases[] = {
      {"Copy C:\\DATA\\A.TXT", MB_YESNOCANCEL | MB_ICONQUESTION, "questions"},
      {"File C:\\A is zero bytes long. Do you want to copy it anyway?", MB_YESNO, "questions"},
      {"Your script file C:\\MIVEXWIN.INI has changed.\nDo you want to save the changes?",
       MB_YESNOCANCEL | MB_ICONQUESTION, "editor"},
      {"Syntax error in the script.\nScript execution has been abandoned.",
       MB_OK | MB_ICONEXCLAMATION, "scripterrors"},
      {"Disk is full\nC:\\BACKUP\\A.TXT\nCopy has been abandoned.", MB_OK | MB_ICONEXCLAMATION,
       "messages"},
      {"Error writing log to C:\\MIVEXWIN.LOG", MB_OK | MB_ICONEXCLAMATION, "log"},
  };
  for (const Case& c : cases) {
    // A wrong section does not stop the loop, and the message text in the output tells which row
    // failed.
    EXPECT_EQ(MessageHelpSection(c.text, c.style), c.section) << c.text;
  }
}

}  // namespace
}  // namespace mivex
