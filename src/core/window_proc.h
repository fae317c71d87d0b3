// The main window's procedure and the routing of input: each click, wheel turn or key
// goes first to the scenario's hook at the current UiLevel, then to the controls, then to
// the current wait. Pointer moves and paging or arrow keys are recorded and handled once
// per loop pass.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

// The user-interface level that hooks, hit regions and button sets belong to.
extern int32_t UiLevel;
// Set by the waits that a click or Enter may cut short (motion, transition, message
// window, overlay).
extern int ClickSkipsWait;

// The main window's private messages. Nothing outside the program can post to the window
// here, so the close and version messages come only from inside it.
constexpr platform::UINT kWindowMessageCloseNow = 0x500;
constexpr platform::UINT kWindowMessageToggleFullScreen = 0x501;
constexpr platform::UINT kWindowMessageShowCursor = 0x505;
constexpr platform::UINT kWindowMessageVersionDialog = 0x50C;
constexpr platform::UINT kWindowMessageErrorReport = 0x601;
// The menu command that starts the skipping of read text.
constexpr platform::WPARAM kCommandSkipReadText = 40004;

platform::LRESULT MainWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                                 platform::LPARAM lparam);
// The window caption (Shift-JIS): the title of "GAME.ini", empty when it was not read.
const char* GetWindowCaption();

// Once per loop pass: the pointer position and the paging or arrow key recorded since the
// last pass. 0 nothing done, 1 handled, -1 the call stack was full (a failed key stays
// recorded and is tried again).
int HandleRecordedPointerMove();
int HandleRecordedKey();

// The input handlers (0 nothing done, 1 handled, -1 the call stack was full).
void RecordPointerMove(platform::LPARAM position);
void RecordPagingKey(int32_t key);
int OnLeftButtonDown(platform::LPARAM position);
int OnLeftButtonUp(platform::WPARAM wparam, platform::LPARAM position);
int OnActivationClickRelease();
int OnRightButtonDown();
int OnRightButtonUp();
int OnMiddleButtonUp();
int OnXButtonUp(platform::WPARAM wparam);
int OnMouseWheel(platform::WPARAM wparam, platform::LPARAM position);
int OnEnterKey();
int OnEscapeKey();
int OnSpaceKey();
int OnOtherKey(int32_t key);
// A click or Enter that ends a message wait stops skipping and auto mode when the message
// options say so.
void StopModesOnClick();

// The input state cleared, as window creation does.
void ResetInputState();
// For tests: whether a pointer move or a key is recorded.
bool HasRecordedPointerMove();
bool HasRecordedKey();

}  // namespace kirto
