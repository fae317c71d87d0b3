// The main window's procedure.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

// The user-interface level that hooks, hit regions and button sets belong to.
extern int32_t UiLevel;

platform::LRESULT MainWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                                 platform::LPARAM lparam);
// The window caption (Shift-JIS): the title of "GAME.ini", empty when it was not read.
const char* GetWindowCaption();

}  // namespace kirto
