/*
 * Keeps a linked list of screen rectangles and hands the caller the enter or leave handler offset
 * when an area's state is switched. Register is the one place that builds a hit region: defining,
 * moving or rearming an area gives it the waiting region, SetHoverAreaInside the outside one and
 * SetHoverAreaOutside the waiting one again. Regions carry the area's address as their owner, so
 * they must be removed before the area is freed. Saving writes fixed-size records in list order,
 * and loading rebuilds the list from them through DefineHoverArea.
 */
#include "ui/hover_area.h"

#include <new>

#include "common/byte_io.h"
#include "common/geometry.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

HoverArea* list_head = nullptr;
HoverArea* list_tail = nullptr;

// Scenario coordinates are any 32-bit words: sums wrap as the words do instead of
// overflowing.
int32_t WrapAdd(int32_t a, int32_t b) {
  // Unsigned addition is defined to wrap: 2147483647 plus 1 comes out as -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

Rect AreaRect(const HoverArea* a) { return Rect{a->left, a->top, a->right, a->bottom}; }

// The region of one state: waiting (a table hit inside) or inside (an outside rectangle).
void Register(HoverArea* a, bool inside) {
  // The old region goes first so that the area has one region at a time. Its queued events go with
  // it, so none from the earlier rectangle or state arrives later. If no new region can be made,
  // the area stays listed but does not react until it is registered again.
  RemoveHoverAreaRegions(a);
  const int32_t priority = inside ? kHitPriorityHoverInside : kHitPriorityHoverWaiting;
  HitRegion* r = CreateHitRegion(priority, a->level);
  if (r == nullptr) return;
  SetHitRegionOwner(r, inside ? kHitOwnerHoverInside : kHitOwnerHoverWaiting, static_cast<void*>(a));
  // A rectangle wholly off the screen stores nothing: the waiting region then never hits,
  // so the area never gets inside.
  if (SetHitRegionKind(r, inside ? 2 : 0, nullptr)) SetHitRegionRect(r, AreaRect(a), 0);
}

void Unlink(HoverArea* a) {
  if (a->prev != nullptr) a->prev->next = a->next;
  else list_head = a->next;
  if (a->next != nullptr) a->next->prev = a->prev;
  else list_tail = a->prev;
  a->prev = a->next = nullptr;
}

}  // namespace

// Frees nothing: it only forgets the list, so areas that may still exist must go through
// DeleteAllHoverAreas.
void ResetHoverAreaList() { list_head = list_tail = nullptr; }

HoverArea* FindHoverArea(int32_t key) {
  for (HoverArea* a = list_head; a != nullptr; a = a->next) {
    if (a->key == key) return a;
  }
  return nullptr;
}

HoverArea* FirstHoverArea() { return list_head; }

HoverArea* DefineHoverArea(int32_t key, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t enter,
                           int32_t leave, int32_t level) {
  HoverArea* a = FindHoverArea(key);
  if (a == nullptr) {
    a = new (std::nothrow) HoverArea;
    if (a == nullptr) return nullptr;
    a->key = key;
    a->level = level;
    a->prev = list_tail;
    if (list_tail != nullptr) list_tail->next = a;
    else list_head = a;
    list_tail = a;
  }
  a->left = left;
  a->top = top;
  a->right = right;
  a->bottom = bottom;
  a->enterValue = enter;
  a->leaveValue = leave;
  RearmHoverArea(a);
  return a;
}

void DeleteHoverArea(int32_t key) {
  HoverArea* a = FindHoverArea(key);
  if (a == nullptr) return;
  RemoveHoverAreaRegions(a);
  Unlink(a);
  delete a;
}

void MoveHoverArea(int32_t key, int32_t dx, int32_t dy) {
  HoverArea* a = FindHoverArea(key);
  if (a == nullptr) return;
  a->left = WrapAdd(a->left, dx);
  a->right = WrapAdd(a->right, dx);
  a->top = WrapAdd(a->top, dy);
  a->bottom = WrapAdd(a->bottom, dy);
  RearmHoverArea(a);
}

void RemoveHoverAreaRegions(HoverArea* area) {
  if (area != nullptr) RemoveHitRegionsOf(static_cast<const void*>(area), -1);
}

void RearmHoverArea(HoverArea* area) {
  if (area != nullptr) Register(area, false);
}

int32_t SetHoverAreaOutside(HoverArea* area) {
  // The area must not be null here or in SetHoverAreaInside, unlike in RearmHoverArea.
  Register(area, false);
  return area->leaveValue;
}

int32_t SetHoverAreaInside(HoverArea* area) {
  Register(area, true);
  return area->enterValue;
}

void DeleteAllHoverAreas() {
  while (list_head != nullptr) {
    HoverArea* a = list_head;
    RemoveHoverAreaRegions(a);
    Unlink(a);
    delete a;
  }
}

size_t SaveHoverAreas(uint8_t* target, size_t size) {
  size_t count = 0;
  for (HoverArea* a = list_head; a != nullptr; a = a->next) ++count;
  // Three areas take 4 + 32 * 3 = 100 bytes.
  const size_t total = 4 + kHoverAreaRecordBytes * count;
  if (target == nullptr) return total;
  if (size < total) return 0;
  ByteWriter w(target, size);
  w.U32(static_cast<uint32_t>(count));
  for (HoverArea* a = list_head; a != nullptr; a = a->next) {
    w.I32(a->left);
    w.I32(a->top);
    w.I32(a->right);
    w.I32(a->bottom);
    w.I32(a->enterValue);
    w.I32(a->leaveValue);
    w.I32(a->key);
    w.I32(a->level);
  }
  return w.ok() ? total : 0;
}

size_t LoadHoverAreas(const uint8_t* source, size_t size) {
  ByteReader r(source, size);
  const uint64_t count = r.U32();
  // The count is held in 64 bits so that the product cannot wrap: 134217728 records of 32 bytes
  // would give 0 in 32 bits and pass. The test comes before the deletion, which is what keeps the
  // old areas when the block is damaged.
  if (!r.ok() || count * kHoverAreaRecordBytes > r.remaining()) return 0;
  DeleteAllHoverAreas();
  for (uint64_t i = 0; i < count; ++i) {
    const int32_t left = r.I32(), top = r.I32(), right = r.I32(), bottom = r.I32();
    const int32_t enter = r.I32(), leave = r.I32(), key = r.I32(), level = r.I32();
    // Each area comes back waiting, even one saved with the pointer inside. A key that occurs
    // twice in the block yields one area with the later rectangle and handlers.
    DefineHoverArea(key, left, top, right, bottom, enter, leave, level);
  }
  return r.position();
}

}  // namespace kirto
