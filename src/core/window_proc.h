// The main window's procedure and the routing of input: each click, wheel turn or key
// goes first to the scenario's hook at the current UiLevel, then to the controls, then to
// the current wait. Pointer moves and paging or arrow keys are recorded and handled once
// per loop pass.
#pragma once

#include <cstdint>

#include "common/main_window.h"
#include "platform/types.h"
#include "script/control_flow.h"
#include "script/waits.h"

namespace kirto {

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

// The input state cleared, as window creation does.
void ResetInputState();
// For tests: whether a pointer move or a key is recorded.
bool HasRecordedPointerMove();
bool HasRecordedKey();

}  // namespace kirto
