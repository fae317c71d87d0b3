// The program's dialogs: the quit confirmation and the version dialog.
#pragma once

#include "platform/types.h"

namespace kirto {

// 1 when the player confirms quitting, else 0.
int ConfirmQuit(platform::HWND window);
// Shows the version dialog modally; 1.
int ShowVersionDialog();

}  // namespace kirto
