// Hit regions and the input-event queue: the mouse-sensitive regions of the controls, the
// focus between them, and the events pointer moves queue for the main loop.
#pragma once

#include <cstdint>

namespace kirto {

// Moves the focus to the region under the pointer; true when events were queued.
bool DispatchPointerMove(int32_t x, int32_t y, int32_t level);
// The oldest event's code (0 when the queue is empty) and its value.
int32_t PopInputEvent(int32_t* value);
// 9 when a focused slider's bar was pressed and its knob jumped (its slot in out[0]).
int PressSliderBar(int32_t x, int32_t y, int32_t level, int32_t out[4]);
// The kind of the focused control a release confirms (0 none), with its four words.
int ConfirmFocusedControl(int32_t out[4]);

}  // namespace kirto
