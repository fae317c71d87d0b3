// Message boxes.
#pragma once

#include "platform/types.h"

namespace kirto::platform {

// Shows a message box with Shift-JIS text and title; returns IDOK, IDCANCEL, IDYES or IDNO.
// Every message box is logged to standard error. Headless it never blocks: it answers
// from KIRTO_TEST_MSGBOX (default: the first button).
int MessageBox(HWND owner, const char* text, const char* title, UINT type);

}  // namespace kirto::platform
