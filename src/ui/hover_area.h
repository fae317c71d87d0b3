// Hover areas: rectangles of the screen that call a scenario handler when the pointer enters
// them and another when it leaves. Each area holds one hit region at a time: while it waits,
// one that hits inside its rectangle; while the pointer is inside, an outside region that
// hits as soon as the pointer has left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kirto {

struct HoverArea {
  HoverArea* prev = nullptr;
  HoverArea* next = nullptr;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int32_t enterValue = -1;  // script offsets of the handlers
  int32_t leaveValue = -1;
  int32_t key = -1;
  int32_t level = -1;  // the UiLevel its regions react at
};

constexpr size_t kHoverAreaRecordBytes = 32;

// Start-up: no area (the hit regions are emptied by their own module).
void ResetHoverAreaList();
// The first area of the key gets the rectangle and handlers (keeping its place and level);
// without one a new area is appended with the key and level. Either way it waits for the
// pointer again. Null when memory fails, and then the list is unchanged.
HoverArea* DefineHoverArea(int32_t key, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t enter,
                           int32_t leave, int32_t level);
// The first area of the key loses its regions and queued events and is freed.
void DeleteHoverArea(int32_t key);
// The first area of the key moves by (dx, dy) and waits for the pointer again.
void MoveHoverArea(int32_t key, int32_t dx, int32_t dy);
HoverArea* FindHoverArea(int32_t key);
// The first area in definition order, for walks.
HoverArea* FirstHoverArea();
void RemoveHoverAreaRegions(HoverArea* area);
void RearmHoverArea(HoverArea* area);
// The pointer left (the waiting region replaces the outside one): the leave handler's offset.
int32_t SetHoverAreaOutside(HoverArea* area);
// The pointer entered (the outside region replaces the waiting one): the enter handler's offset.
int32_t SetHoverAreaInside(HoverArea* area);
// Every area with its regions (shutdown, load).
void DeleteAllHoverAreas();

// The save block: a count and 32 bytes an area, in list order. Null target: only the size.
// Returns the size, or 0 when the target is too small.
size_t SaveHoverAreas(uint8_t* target, size_t size);
// Replaces every area by those of the block; the bytes it took, or 0 for a damaged block,
// which leaves the areas as they were.
size_t LoadHoverAreas(const uint8_t* source, size_t size);

}  // namespace kirto
