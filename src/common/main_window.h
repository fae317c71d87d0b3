// The one main window as every floor may address it: its handle, its screen and its
// private messages. Other threads post to it (the sound thread's error reports).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

// Null before the window exists and after it is destroyed.
extern platform::HWND MainWindow;

// The logical screen of the game.
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 640;

// The main window's private messages. Nothing outside the program can post to the window
// here, so the close and version messages come only from inside it.
constexpr platform::UINT kWindowMessageCloseNow = 0x500;
constexpr platform::UINT kWindowMessageToggleFullScreen = 0x501;
constexpr platform::UINT kWindowMessageShowCursor = 0x505;
constexpr platform::UINT kWindowMessageVersionDialog = 0x50C;
constexpr platform::UINT kWindowMessageErrorReport = 0x601;
// The menu command that starts the skipping of read text.
constexpr platform::WPARAM kCommandSkipReadText = 40004;

}  // namespace kirto
