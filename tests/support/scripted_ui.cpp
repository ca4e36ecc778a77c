/*
 * Answers message boxes from the test's queue, or with the box's default button, and calls the
 * test's hooks in the middle of event pumping and modal forms.
 */
#include "tests/support/scripted_ui.h"

#include "core/models/controls.h"

namespace mivex::testing {

int ScriptedUi::MessageBox(std::string_view text, int style, std::string_view caption) {
  int answer;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else {
    MessageBoxButtons buttons = ButtonsOf(style);
    answer = buttons.ids[buttons.defaultIndex];
  }
  boxes.push_back({std::string(text), style, std::string(caption), answer});
  return answer;
}

void ScriptedUi::DoEvents() {
  ++doEventsCalls;
  if (onDoEvents) onDoEvents();
}

void ScriptedUi::ShowModal(Form& form) {
  // The form is visible while the hook runs and hidden once it returns.
  form.Show();
  if (onShowModal) {
    onShowModal(form);
  }
  form.Hide();
}

}  // namespace mivex::testing
