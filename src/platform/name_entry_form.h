// The name-entry form in place of the Windows dialog resource: a small modal window of our
// own drawing over the owner, with a prompt, one edit line, OK and Cancel. SDL text input
// (our IME) is on only while it is open. Texts are Shift-JIS.
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

namespace kirto::platform {

// WM_IME_CONTROL: open or close the IME (lParam 0 closes it).
constexpr WPARAM IMC_SETOPENSTATUS = 0x0006;

struct NameEntryForm {
  const char* title = nullptr;
  const char* prompt = nullptr;
  size_t limit = 0;  // the edit line's limit in Shift-JIS bytes, as EM_LIMITTEXT sets it
};

// TRUE when confirmed (OK or Enter) with the edit line's text in Shift-JIS, FALSE when
// cancelled (Cancel, Esc or the close box; text untouched). A typed character without a
// Shift-JIS form, a control character or one that would pass the limit is refused whole,
// as the edit control refuses it. Headless, the answers are read from the file that
// KIRTO_TEST_NAME_ENTRY names: one a line, in order, "ok <UTF-8 text>" typed through the
// same rules, or "cancel"; past the last line the form is cancelled.
BOOL RunNameEntryForm(HWND owner, const NameEntryForm& form, std::string* text);

}  // namespace kirto::platform
