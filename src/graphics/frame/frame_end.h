// The ends of a frame that the waits and the commands ask for: the drawing, then the purge
// of deleted objects, the frame copy and the glyph clean-up, in that order. They sit above
// the object lists, the animations, the transitions and the glyph atlas they finish.
#pragma once

#include <cstdint>

namespace kirto {

// The frame's drawing, which the frame composition installs when the graphics start; each
// may be absent, before then and in tests that watch the frames drawn.
struct FrameEndHooks {
  void (*renderFrame)() = nullptr;  // a full frame with the update flag
  void (*redrawFrame)() = nullptr;  // the live scene without advancing anything
};
void SetFrameEndHooks(const FrameEndHooks& hooks);

// The frame ends; each does nothing before the list is open. Each ends with the purge,
// then the frame copy, then the glyph clean-up, in that order.
void AdvanceAnimsAndRedraw(int32_t steps);
void EndTransitionAndPurge();
void RedrawAndPurge();

// Before a saved game is restored: the objects of scene layers and of layers from 40 up
// go at once, with their partners; the others (layers 0, 23, 30, 32, 35..39) stay.
void ClearObjectsForLoad();

}  // namespace kirto
