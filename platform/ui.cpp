/*
 * Turns a message box style number into its buttons, in display order, and a default. SafestAnswer
 * builds on ButtonsOf and HasButton to choose a reply from the style alone.
 */
#include "platform/ui.h"

namespace mivex {

MessageBoxButtons ButtonsOf(int style) {
  MessageBoxButtons b;
  switch (style & 7) {
    case MB_OKCANCEL:
      b = {2, {IDOK, IDCANCEL, 0}, 0};
      break;
    case MB_ABORTRETRYIGNORE:
      b = {3, {IDABORT, IDRETRY, IDIGNORE}, 0};
      break;
    case MB_YESNOCANCEL:
      b = {3, {IDYES, IDNO, IDCANCEL}, 0};
      break;
    case MB_YESNO:
      b = {2, {IDYES, IDNO, 0}, 0};
      break;
    case MB_RETRYCANCEL:
      b = {2, {IDRETRY, IDCANCEL, 0}, 0};
      break;
    // Any other value of the low three bits gives a single OK.
    default:
      b = {1, {IDOK, 0, 0}, 0};
      break;
  }
  // 0x100 gives index 1, the second button. 0x200 gives 2, which a two-button box lacks, so its
  // default stays 0.
  int wanted = (style & 0x300) >> 8;
  if (wanted < b.count) b.defaultIndex = wanted;
  return b;
}

const char* ButtonWord(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return "";
  }
}

bool HasButton(const MessageBoxButtons& buttons, int id) {
  for (int i = 0; i < buttons.count; ++i) {
    if (buttons.ids[i] == id) return true;
  }
  return false;
}

int SafestAnswer(int style) {
  MessageBoxButtons buttons = ButtonsOf(style);
  // The order decides: a box with Yes, No and Cancel answers IDNO, not IDCANCEL.
  for (int safe : {IDNO, IDCANCEL, IDABORT}) {
    if (HasButton(buttons, safe)) return safe;
  }
  return buttons.ids[buttons.defaultIndex];
}

}  // namespace mivex
