// Hit regions and the input-event queue: the mouse-sensitive regions of the controls, the
// focus between them, and the events pointer moves queue for the main loop.
#pragma once

#include <cstdint>

#include "common/geometry.h"

namespace kirto {

struct HitRegion;

// A new region of data kind 0 at the priority and level, or null.
HitRegion* CreateHitRegion(int32_t priority, int32_t level);
// Kind 0 a table of rectangles, 1 a mask (of that name, or blank), 2 one rectangle.
bool SetHitRegionKind(HitRegion* region, int32_t kind, const char* mask);
bool SetHitRegionRect(HitRegion* region, const Rect& rect, int32_t index);
void SetHitRegionOwner(HitRegion* region, int32_t type, int32_t owner);
// Frees every region of the owner (of that priority only when it is 0 or more).
void RemoveHitRegionsOf(int32_t owner, int32_t priority);

// Moves the focus to the region under the pointer; true when events were queued.
bool DispatchPointerMove(int32_t x, int32_t y, int32_t level);
// The oldest event's code (0 when the queue is empty) and its value.
int32_t PopInputEvent(int32_t* value);
// 9 when a focused slider's bar was pressed and its knob jumped (its slot in out[0]).
int PressSliderBar(int32_t x, int32_t y, int32_t level, int32_t out[4]);
// The kind of the focused control a release confirms (0 none), with its four words.
int ConfirmFocusedControl(int32_t out[4]);

}  // namespace kirto
