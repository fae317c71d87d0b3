// The hit-region list is ascending by priority; the scans restart from the head because
// the owners' handlers create and free regions while a scan runs.
#include "ui/hit_regions.h"

#include <new>

#include "graphics/scene/graphic_cache.h"
#include "ui/button_set.h"
#include "ui/choice.h"
#include "ui/hover_area.h"

namespace kirto {

namespace {

struct QueuedEvent {
  int32_t code = 0;
  int32_t value = 0;
  // Kept so that PurgeInputEventsOf can find the events of an owner that goes away; the queue
  // compares it and never follows it.
  const void* owner = nullptr;
  QueuedEvent* next = nullptr;
};

HitRegion* list_head = nullptr;
// While set, DispatchPointerMove serves the dragged slider alone.
bool drag_running = false;
QueuedEvent* event_head = nullptr;
// Sliders and script menus are reached through these function pointers, which are tested for null
// before use; the choice and the button sets are called directly.
HitOwnerHooks owner_hooks;

void ReleaseRegionData(HitRegion* r) {
  // The mask comes from the graphic cache and is released by its pointer as the key, while the
  // rectangles are this region's own array.
  if (r->mask != nullptr) ReleaseGraphicByKey(r->mask);
  r->mask = nullptr;
  delete[] r->rects;
  r->rects = nullptr;
}

void Unlink(HitRegion* r) {
  if (r->prev != nullptr) r->prev->next = r->next;
  else list_head = r->next;
  if (r->next != nullptr) r->next->prev = r->prev;
  r->prev = r->next = nullptr;
}

void FreeRegion(HitRegion* r) {
  Unlink(r);
  ReleaseRegionData(r);
  delete r;
}

// During a drag the regions carry state 1 or 2 and so drop out of the normal pointer and confirm
// scans.
bool Usable(const HitRegion* r) { return r->disabled == 0 && r->dragState == 0; }

// The casts trust ownerType, so SetHitRegionOwner must get a type and pointer that belong
// together. Item -1 clears the highlight, and -2 asks the owner for its default item; other owner
// types are ignored.
void Select(HitRegion* r, int32_t item) {
  switch (r->ownerType) {
    case kHitOwnerChoice: static_cast<CTextBrunch*>(r->owner)->Select(item); break;
    case kHitOwnerButtonSet: static_cast<CButton*>(r->owner)->Select(item); break;
    case kHitOwnerSlider:
      if (owner_hooks.sliderSelect) owner_hooks.sliderSelect(r->owner, item);
      break;
    case kHitOwnerScriptMenu:
      if (owner_hooks.menuFocusItem) owner_hooks.menuFocusItem(r->owner, item);
      break;
    default: break;
  }
}

}  // namespace

void SetHitOwnerHooks(const HitOwnerHooks& hooks) { owner_hooks = hooks; }
const HitOwnerHooks& GetHitOwnerHooks() { return owner_hooks; }

HitRegion* CreateHitRegion(int32_t priority, int32_t level) {
  HitRegion* r = new (std::nothrow) HitRegion;
  if (r == nullptr) return nullptr;
  r->priority = priority;
  r->level = level;
  HitRegion* after = nullptr;
  HitRegion* at = list_head;
  // The strict comparison puts a new region ahead of those with equal priority, so scans meet the
  // newest first: adding 20 to 10, 20 places it directly after the 10.
  while (at != nullptr && at->priority < priority) {
    after = at;
    at = at->next;
  }
  r->prev = after;
  r->next = at;
  if (after != nullptr) after->next = r;
  else list_head = r;
  if (at != nullptr) at->prev = r;
  return r;
}

// Drops the former shape before making the new one. Kind 0 is an array of rectangles by item
// index, kind 1 a mask with one item byte per pixel, and kind 2 a single rectangle that is hit
// from outside it.
bool SetHitRegionKind(HitRegion* region, int32_t kind, const char* mask) {
  if (region == nullptr) return false;
  ReleaseRegionData(region);
  region->kind = kind;
  region->hasRect = 0;
  switch (kind) {
    case 0:
      // The parentheses zero the array, and a zero rectangle contains no point, so unset indexes
      // never match.
      region->rects = new (std::nothrow) Rect[kHitRectCount]();
      return region->rects != nullptr;
    case 1: {
      int32_t w = 0, h = 0;
      const bool named = mask != nullptr && mask[0] != '\0';
      // Without a file name the size is passed instead, width in the low 16 bits and height in the
      // high 16.
      const uint32_t blank = static_cast<uint32_t>(kHitMaskWidth) | static_cast<uint32_t>(kHitMaskHeight) << 16;
      region->mask = LoadMaskGraphic(named ? 0 : blank, named ? mask : nullptr, &w, &h);
      // The mask is indexed as a whole screen: any other size would be read past its end.
      if (region->mask != nullptr && (w != kHitMaskWidth || h != kHitMaskHeight)) {
        ReleaseGraphicByKey(region->mask);
        region->mask = nullptr;
      }
      return region->mask != nullptr;
    }
    case 2:
      region->rects = new (std::nothrow) Rect[1]();
      return region->rects != nullptr;
    default: return false;
  }
}

bool SetHitRegionRect(HitRegion* region, const Rect& rect, int32_t index) {
  if (region == nullptr || index < 0 || index >= kHitRectCount) return false;
  Rect c{};
  // Rectangles are clipped to the mask area. One that is inverted or wholly outside is refused for
  // kinds 0 and 2, which keep their former rectangle; for kind 1 it paints nothing and still
  // succeeds.
  const bool empty = rect.right <= rect.left || rect.bottom <= rect.top ||
                     IntersectRects(rect, Rect{0, 0, kHitMaskWidth, kHitMaskHeight}, c) == 0;
  switch (region->kind) {
    case 0:
      if (region->rects == nullptr || empty) return false;
      region->rects[index] = c;
      break;
    case 1:
      if (region->mask == nullptr) return false;
      if (!empty) {
        // The item index is painted into the pixels, so where items overlap the later call wins;
        // in kind 0 the lower index wins, as the hit test stops at the first match.
        FillMaskGraphicRect(region->mask, c.left, c.top, c.right - c.left, c.bottom - c.top,
                            static_cast<uint8_t>(index));
      }
      break;
    case 2:
      if (region->rects == nullptr || empty) return false;
      // Kind 2 has one rectangle, so the index is checked but not used.
      region->rects[0] = c;
      break;
    default: return false;
  }
  region->hasRect = 1;
  return true;
}

void ClearHitRegionRect(HitRegion* region, int32_t index) {
  if (region == nullptr || index < 0 || index >= kHitRectCount) return;
  if (region->kind == 0 && region->rects != nullptr) {
    region->rects[index] = Rect{};
  } else if (region->kind == 1 && region->mask != nullptr) {
    const uint8_t v = static_cast<uint8_t>(index);
    for (int32_t i = 0; i < kHitMaskWidth * kHitMaskHeight; ++i) {
      // 255 marks a pixel without an item. Clearing goes by value over the whole mask, so it needs
      // no record of the rectangle once painted.
      if (region->mask[i] == v) region->mask[i] = 255;
    }
  } else if (region->kind == 2 && region->rects != nullptr) {
    region->rects[0] = Rect{};
  }
}

void SetHitRegionOwner(HitRegion* region, int32_t type, void* owner) {
  if (region == nullptr) return;
  region->ownerType = type;
  region->owner = owner;
}

int32_t HitTestRegion(const HitRegion* r, int32_t x, int32_t y, int32_t level) {
  if (r == nullptr || r->disabled != 0) return -1;
  // A region with a negative level answers at any level. The choice is created with level 0 and is
  // hit just when the caller passes 0.
  if (r->level >= 0 && r->level != level) return -1;
  // Right and bottom are exclusive: edges 10 and 20 hold x from 10 to 19, so touching rectangles
  // share no point.
  auto inside = [x, y](const Rect& q) { return q.left <= x && x < q.right && q.top <= y && y < q.bottom; };
  switch (r->kind) {
    case 0:
      if (r->rects == nullptr) return -1;
      for (int32_t i = 0; i < kHitRectCount; ++i) {
        if (inside(r->rects[i])) return i;
      }
      return -1;
    case 1:
      if (r->mask == nullptr || x < 0 || x >= kHitMaskWidth || y < 0 || y >= kHitMaskHeight) return -1;
      {
        const uint8_t v = r->mask[y * kHitMaskWidth + x];
        return v < 255 ? v : -1;
      }
    case 2:
      if (r->rects == nullptr) return -1;
      // The result is inverted: a point outside the rectangle hits as item 0, a point inside is a
      // miss.
      return inside(r->rects[0]) ? -1 : 0;
    default: return -1;
  }
}

bool HitRegionOwnerHasFocus(const HitRegion* r) {
  switch (r->ownerType) {
    case kHitOwnerChoice: return static_cast<const CTextBrunch*>(r->owner)->HasSelection();
    case kHitOwnerButtonSet: return static_cast<const CButton*>(r->owner)->HasSelection();
    case kHitOwnerSlider: return owner_hooks.sliderHasSelection && owner_hooks.sliderHasSelection(r->owner);
    case kHitOwnerScriptMenu: return owner_hooks.menuHasFocus && owner_hooks.menuHasFocus(r->owner);
    // A plain region keeps its own focus flag, since it has no control to ask; with an owner set
    // it never counts as focused.
    case kHitOwnerPlain: return r->owner == nullptr && r->focus != 0;
    default: return false;
  }
}

void SetHitRegionOwnerFocus(HitRegion* r, int on) {
  if (r->ownerType == kHitOwnerPlain) {
    r->focus = on ? 1 : 0;
    return;
  }
  // For the choice, -2 keeps an existing highlight or takes item 0, and -1 removes it.
  Select(r, on ? -2 : -1);
}

void ResetHitRegionOwnerFocus(HitRegion* r) {
  if (r->ownerType == kHitOwnerPlain) {
    r->focus = 0;
    return;
  }
  // This is the difference from switching focus off: a button set also clears its hover children.
  if (r->ownerType == kHitOwnerButtonSet) static_cast<CButton*>(r->owner)->ClearHoverChildren();
  Select(r, -1);
}

void SetHitRegionsDisabled(const void* owner, int32_t type, uint8_t value) {
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    // Type -1 matches the owner's regions of any type.
    if (r->owner == owner && (type == -1 || r->ownerType == type)) r->disabled = value;
  }
}

void RemoveHitRegionsOf(const void* owner, int32_t priority) {
  HitRegion* r = list_head;
  while (r != nullptr) {
    // The link is read first because FreeRegion deletes r. A negative priority removes the regions
    // of this owner at any priority.
    HitRegion* next = r->next;
    if (r->owner == owner && (priority < 0 || r->priority == priority)) FreeRegion(r);
    r = next;
  }
  // The owner's queued events go even when just one priority was asked for, so a removed control
  // leaves no event to be popped later.
  PurgeInputEventsOf(owner);
}

// Forgets the regions and events without freeing them, so it fits start-up, before anything is
// linked; DeleteAllHitRegions is the call that frees.
void ResetHitRegionList() {
  list_head = nullptr;
  drag_running = false;
  event_head = nullptr;
}

// Owners are not told, so they must be gone or must not touch their region pointers afterwards.
// DestroyControls therefore deletes the controls first.
void DeleteAllHitRegions() {
  while (event_head != nullptr) {
    QueuedEvent* e = event_head;
    event_head = e->next;
    delete e;
  }
  while (list_head != nullptr) FreeRegion(list_head);
  drag_running = false;
}

HitRegion* FirstHitRegion() { return list_head; }

HitRegion* FindRegionAtPoint(int32_t x, int32_t y, int32_t level) {
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    // Owner types from 32 up are left to the second pass of DispatchPointerMove and never count as
    // a control under the pointer.
    if (Usable(r) && r->ownerType < 32 && HitTestRegion(r, x, y, level) != -1) return r;
  }
  return nullptr;
}

// The slider's current item decides, not a position, so the pointer move must have updated the
// slider's highlight before a press is tested.
bool IsSliderKnobRegion(const HitRegion* r) {
  return r != nullptr && r->ownerType == kHitOwnerSlider && owner_hooks.sliderCurrentItem &&
         owner_hooks.sliderCurrentItem(r->owner) == kSliderKnobItem;
}

// The given region gets state 1 and keeps focus; the others lose focus and get state 2, which
// shuts them out of the scans until EndRegionDrag.
void BeginRegionDrag(HitRegion* region, int32_t x, int32_t y) {
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    if (r == region) {
      if (r->ownerType == kHitOwnerSlider && owner_hooks.sliderBeginDrag) owner_hooks.sliderBeginDrag(r->owner, x, y);
      SetHitRegionOwnerFocus(r, 1);
      r->dragState = 1;
    } else {
      SetHitRegionOwnerFocus(r, 0);
      r->dragState = 2;
    }
  }
  drag_running = true;
}

void EndRegionDrag() {
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    // The slider is told before its state and focus are cleared.
    if (r->dragState == 1 && r->ownerType == kHitOwnerSlider && owner_hooks.sliderEndDrag) {
      owner_hooks.sliderEndDrag(r->owner);
    }
    if (r->dragState == 1 || r->dragState == 2) {
      // Focus is dropped from the dragged region too; the next pointer move picks the control
      // under the pointer afresh.
      SetHitRegionOwnerFocus(r, 0);
      r->dragState = 0;
    }
  }
  drag_running = false;
}

bool IsRegionDragRunning() { return drag_running; }

// Covers disabled regions as well, whereas ResetFocusedControls handles usable ones below type 32
// and also clears the hover children of button sets.
void DropAllControlFocus() {
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    if (HitRegionOwnerHasFocus(r)) SetHitRegionOwnerFocus(r, 0);
  }
}

void ResetFocusedControls() {
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    if (Usable(r) && r->ownerType < 32 && HitRegionOwnerHasFocus(r)) ResetHitRegionOwnerFocus(r);
  }
}

// Outside a drag, the first pass moves the highlight to the control under the pointer, and the
// second runs the menu slide and hover handlers. The result is true when at least one event was
// queued.
bool DispatchPointerMove(int32_t x, int32_t y, int32_t level) {
  bool queued = false;
  if (drag_running) {
    for (HitRegion* r = list_head; r != nullptr; r = r->next) {
      if (r->dragState != 1 || r->ownerType != kHitOwnerSlider || !owner_hooks.sliderDragKnob) continue;
      // The event is queued just when the hook reports true for the new position.
      if (owner_hooks.sliderDragKnob(r->owner, x, y)) {
        const int32_t slot = owner_hooks.sliderSlot ? owner_hooks.sliderSlot(r->owner) : 0;
        queued |= QueueInputEvent(r->owner, kInputEventSliderMoved, slot);
      }
    }
    return queued;
  }

  // The list ascends by priority, so the lowest number under the pointer wins and the pass ends
  // there. Regions missed on the way lose their focus.
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    if (!Usable(r) || r->ownerType >= 32) continue;
    const int32_t i = HitTestRegion(r, x, y, level);
    if (i == -1) {
      if (HitRegionOwnerHasFocus(r)) SetHitRegionOwnerFocus(r, 0);
      continue;
    }
    if (!HitRegionOwnerHasFocus(r)) {
      // A focused owner further down the list would not be reached by this pass, so it is cleared
      // here. Stopping at the first one relies on at most one other owner holding focus.
      for (HitRegion* o = list_head; o != nullptr; o = o->next) {
        if (o != r && HitRegionOwnerHasFocus(o)) {
          SetHitRegionOwnerFocus(o, 0);
          break;
        }
      }
    }
    Select(r, i);
    break;
  }

  // Mark 1 means still to visit. A saved next pointer could be freed by a handler, so the marks
  // carry the progress instead.
  for (HitRegion* r = list_head; r != nullptr; r = r->next) r->scanMark = 1;
  for (;;) {
    HitRegion* r = list_head;
    while (r != nullptr && r->scanMark == 0) r = r->next;
    if (r == nullptr) break;
    // Cleared before the handler runs, so the region is not taken again and r need not be touched
    // afterwards.
    r->scanMark = 0;
    if (!Usable(r) || r->ownerType < 32 || HitTestRegion(r, x, y, level) == -1) continue;
    switch (r->ownerType) {
      case kHitOwnerMenuSlideIn:
        if (owner_hooks.slideMenu) owner_hooks.slideMenu(r->owner, 1);
        break;
      case kHitOwnerMenuSlideOut:
        if (owner_hooks.slideMenu) owner_hooks.slideMenu(r->owner, 0);
        break;
      case kHitOwnerHoverWaiting: {
        HoverArea* area = static_cast<HoverArea*>(r->owner);
        queued |= QueueInputEvent(area, kInputEventHoverArea, SetHoverAreaInside(area));
        break;
      }
      case kHitOwnerHoverInside: {
        HoverArea* area = static_cast<HoverArea*>(r->owner);
        queued |= QueueInputEvent(area, kInputEventHoverArea, SetHoverAreaOutside(area));
        break;
      }
      default: break;
    }
    // r may be gone now: only the list head is trusted from here.
  }
  return queued;
}

int PressSliderBar(int32_t x, int32_t y, int32_t level, int32_t out[4]) {
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    if (!Usable(r) || r->ownerType != kHitOwnerSlider || !HitRegionOwnerHasFocus(r)) continue;
    if (HitTestRegion(r, x, y, level) != kSliderBarItem) continue;
    // Only a jump that happened is a press: a bar that would not move reports nothing, so
    // that the caller never applies a slider that did not change.
    if (!owner_hooks.sliderJumpKnobTo || !owner_hooks.sliderJumpKnobTo(r->owner, x, y)) return 0;
    // The array is written just when a knob jumped; with a result of 0 the caller must not read
    // it.
    out[0] = owner_hooks.sliderSlot ? owner_hooks.sliderSlot(r->owner) : 0;
    out[1] = owner_hooks.sliderCurrentItem ? owner_hooks.sliderCurrentItem(r->owner) : 0;
    out[2] = 0;
    out[3] = 0;
    return 9;
  }
  return 0;
}

// Confirms the first usable region whose owner has focus and fills the array with the control's
// id, the item, the resulting value and, for a button set, the button's parameter. The return
// value tells the kind of control.
int ConfirmFocusedControl(int32_t out[4]) {
  for (HitRegion* r = list_head; r != nullptr; r = r->next) {
    if (!Usable(r) || !HitRegionOwnerHasFocus(r)) continue;
    switch (r->ownerType) {
      case kHitOwnerChoice: {
        auto* choice = static_cast<CTextBrunch*>(r->owner);
        out[0] = 0;
        out[1] = choice->GetCurrentItem();
        out[2] = choice->Confirm(-2);
        out[3] = 0;
        return kConfirmedChoice;
      }
      case kHitOwnerButtonSet: {
        auto* set = static_cast<CButton*>(r->owner);
        // The index is read before Confirm, so that the parameter fetched afterwards belongs to
        // the button that was confirmed.
        const int32_t button = set->GetHoverIndex();
        out[0] = set->GetSetId();
        out[1] = button;
        out[2] = set->Confirm(-2);
        out[3] = set->GetButtonParam(button);
        return kConfirmedButton;
      }
      case kHitOwnerSlider:
        out[0] = owner_hooks.sliderSlot ? owner_hooks.sliderSlot(r->owner) : 0;
        out[1] = owner_hooks.sliderCurrentItem ? owner_hooks.sliderCurrentItem(r->owner) : -1;
        out[2] = owner_hooks.sliderActivateItem ? owner_hooks.sliderActivateItem(r->owner, -2) : 0;
        out[3] = 0;
        return kConfirmedSlider;
      case kHitOwnerScriptMenu: {
        // Copied because activating an item may free the region; r is not used after that.
        void* menu = r->owner;
        out[0] = owner_hooks.menuId ? owner_hooks.menuId(menu) : 0;
        out[1] = owner_hooks.menuFocusedItem ? owner_hooks.menuFocusedItem(menu) : -1;
        const int32_t v = owner_hooks.menuActivateItem ? owner_hooks.menuActivateItem(menu, -2) : -1;
        out[2] = v;
        out[3] = 0;
        // A negative answer counts as a cancel, and menuCancelRoot is then not called.
        if (v < 0) return kConfirmedMenuCancelled;
        if (owner_hooks.menuCancelRoot) owner_hooks.menuCancelRoot(menu);
        return kConfirmedMenuItem;
      }
      default: return kConfirmedPlain;
    }
  }

  // With no focused control, a confirm goes to the script menus as item -1, and an answer of -2
  // counts as closed. The marks work the other way round from DispatchPointerMove: 0 is still to
  // visit and 1 is done.
  bool closed = false;
  for (HitRegion* r = list_head; r != nullptr; r = r->next) r->scanMark = 0;
  for (;;) {
    HitRegion* r = list_head;
    while (r != nullptr && r->scanMark != 0) r = r->next;
    if (r == nullptr) break;
    r->scanMark = 1;
    if (r->ownerType == kHitOwnerScriptMenu && owner_hooks.menuActivateItem &&
        owner_hooks.menuActivateItem(r->owner, -1) == -2) {
      closed = true;
    }
  }
  return closed ? kConfirmedMenuCancelled : kConfirmedNone;
}

// Walks the links to the end so that events come out in the order they went in. False means the
// allocation failed and the event is lost.
bool QueueInputEvent(const void* owner, int32_t code, int32_t value) {
  QueuedEvent* e = new (std::nothrow) QueuedEvent;
  if (e == nullptr) return false;
  e->code = code;
  e->value = value;
  e->owner = owner;
  QueuedEvent** tail = &event_head;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = e;
  return true;
}

int32_t PopInputEvent(int32_t* value) {
  QueuedEvent* e = event_head;
  // 0 reports an empty queue and leaves the value unwritten, so no event may use code 0.
  if (e == nullptr) return 0;
  event_head = e->next;
  const int32_t code = e->code;
  if (value != nullptr) *value = e->value;
  delete e;
  return code;
}

void PurgeInputEventsOf(const void* owner) {
  // Points at the link and not at the event, so removing the head needs no special case. After a
  // removal it stays put, because the link already leads to the next event.
  QueuedEvent** at = &event_head;
  while (*at != nullptr) {
    if ((*at)->owner == owner) {
      QueuedEvent* e = *at;
      *at = e->next;
      delete e;
    } else {
      at = &(*at)->next;
    }
  }
}

}  // namespace kirto
