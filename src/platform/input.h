// Injected input: the seam for scripted input, from tests and from KIRTO_TEST_INPUT.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace kirto::platform {

enum class InputKind {
  Move,        // a, b: client position; -1, -1 leaves the client area
  ButtonDown,  // a: 0 left, 1 right, 2 middle, 3 X1, 4 X2; position of the last move
  ButtonUp,
  Wheel,       // a: delta in 1/120 steps (120 is one notch away from the user)
  KeyDown,     // a: virtual key; b: 1 for an auto-repeat
  KeyUp,
  Activate,    // a: 1 gained, 0 lost focus
  Minimize,
  Close,       // the close button of the title bar
  Post,        // a message posted to the main window: a message, b wParam, c lParam
};

struct InputEvent {
  DWORD time = 0;  // logical time in ms (timeGetTime) at which it is delivered
  InputKind kind = InputKind::Move;
  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;
};

// Queues events for the main window, delivered by the message pump in time order.
void InjectInput(const InputEvent& event);
// Parses an input script: "<ms> move x y", "<ms> down|up left|right|middle|x1|x2",
// "<ms> click x y", "<ms> rclick x y", "<ms> wheel d", "<ms> key VK", "<ms> keydown VK [repeat]",
// "<ms> keyup VK", "<ms> activate 0|1", "<ms> minimize", "<ms> close", "<ms> post msg [w [l]]".
// Numbers may be hexadecimal; '#' starts a comment. Returns false on a line it cannot read.
bool ParseInputScript(const std::string& text, std::vector<InputEvent>& out, std::string* error);
void ClearInjectedInput();

}  // namespace kirto::platform
