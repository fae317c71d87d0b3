// The program's dialogs: the quit confirmation and the version dialog. Both pause the game
// for as long as they are open.
#pragma once

#include "platform/types.h"

namespace kirto {

// Asks "終了しますか？" over the window with OK and Cancel: 1 when the player confirms
// quitting, else 0. After Cancel the game goes on where it was paused.
int ConfirmQuit(platform::HWND window);
// Leaves full screen (for good) and shows the version dialog modally; 1.
int ShowVersionDialog();
// The version dialog's fixed text (Shift-JIS).
const char* GetVersionDialogText();

}  // namespace kirto
