// Hit regions and the input-event queue: the mouse-sensitive regions of the controls, the
// focus between them, and the events pointer moves queue for the main loop.
#pragma once

#include <cstdint>

#include "common/geometry.h"

namespace kirto {

// How a region's owner is asked about focus, selection and confirmation.
enum HitOwnerType : int32_t {
  kHitOwnerNone = 0,
  kHitOwnerChoice = 1,
  kHitOwnerButtonSet = 2,
  kHitOwnerSlider = 4,
  kHitOwnerScriptMenu = 5,
  kHitOwnerPlain = 10,
  kHitOwnerMenuSlideIn = 32,
  kHitOwnerMenuSlideOut = 33,
  kHitOwnerHoverWaiting = 34,
  kHitOwnerHoverInside = 35,
};

// The order the owners' regions are tested in, lowest first.
constexpr int32_t kHitPriorityMenuItem = 0;
constexpr int32_t kHitPriorityTransition = 10;
constexpr int32_t kHitPriorityChoice = 15;
constexpr int32_t kHitPriorityButtonSet = 16;
constexpr int32_t kHitPriorityHoverWaiting = 17;
constexpr int32_t kHitPriorityHoverInside = 18;
constexpr int32_t kHitPrioritySlider = 19;
constexpr int32_t kHitPriorityMenuSlide = 31;

// The items a slider's region names for its knob and its bar.
constexpr int32_t kSliderKnobItem = 253;
constexpr int32_t kSliderBarItem = 254;

// What a confirmed control was (ConfirmFocusedControl).
constexpr int kConfirmedNone = 0;
constexpr int kConfirmedMenuCancelled = 1;
constexpr int kConfirmedChoice = 2;
constexpr int kConfirmedButton = 3;
constexpr int kConfirmedSlider = 7;
constexpr int kConfirmedMenuItem = 8;
constexpr int kConfirmedPlain = 255;

// The queued results of pointer moves.
constexpr int32_t kInputEventSliderMoved = 9;
constexpr int32_t kInputEventHoverArea = 10;

constexpr int32_t kHitRectCount = 256;
constexpr int32_t kHitMaskWidth = 1024;
constexpr int32_t kHitMaskHeight = 640;

struct HitRegion {
  HitRegion* prev = nullptr;
  HitRegion* next = nullptr;
  uint8_t hasRect = 0;
  int32_t priority = 0;
  int32_t level = 0;  // -1 every level
  int32_t kind = 0;   // 0 rectangle table, 1 byte mask, 2 outside rectangle
  Rect* rects = nullptr;     // kind 0: kHitRectCount entries; kind 2: one
  uint8_t* mask = nullptr;   // kind 1: held by the graphic cache
  uint8_t focus = 0;         // owner type 10 without owner
  void* owner = nullptr;
  int32_t ownerType = 0;
  uint8_t disabled = 0;
  int32_t dragState = 0;  // 0 none, 1 this region's slider drags, 2 another one does
  uint8_t scanMark = 0;
};

// What the hit regions ask of the owners that live outside this module (sliders, script
// menus). Each absent hook answers "no focus", "nothing" or -1.
struct HitOwnerHooks {
  // Sliders (owner type 4).
  bool (*sliderHasSelection)(void* slider) = nullptr;
  void (*sliderSelect)(void* slider, int32_t item) = nullptr;
  int32_t (*sliderActivateItem)(void* slider, int32_t item) = nullptr;
  int32_t (*sliderCurrentItem)(void* slider) = nullptr;
  int32_t (*sliderSlot)(void* slider) = nullptr;
  bool (*sliderJumpKnobTo)(void* slider, int32_t x, int32_t y) = nullptr;
  bool (*sliderDragKnob)(void* slider, int32_t x, int32_t y) = nullptr;
  void (*sliderBeginDrag)(void* slider, int32_t x, int32_t y) = nullptr;
  void (*sliderEndDrag)(void* slider) = nullptr;
  // Script menus (owner type 5 and the slide triggers 32, 33).
  bool (*menuHasFocus)(void* menu) = nullptr;
  void (*menuFocusItem)(void* menu, int32_t item) = nullptr;
  int32_t (*menuActivateItem)(void* menu, int32_t item) = nullptr;
  int32_t (*menuFocusedItem)(void* menu) = nullptr;
  int32_t (*menuId)(void* menu) = nullptr;
  void (*menuCancelRoot)(void* menu) = nullptr;
  void (*slideMenu)(void* menu, int32_t in) = nullptr;
};
void SetHitOwnerHooks(const HitOwnerHooks& hooks);
// The hooks as they stand, so that each owner installs its own and keeps the others'.
const HitOwnerHooks& GetHitOwnerHooks();

// A new region of data kind 0 without data, at the priority and level, or null. It goes
// before the first region of the same or a greater priority, so the newest of equals is
// tested first.
HitRegion* CreateHitRegion(int32_t priority, int32_t level);
// Kind 0 a table of rectangles, 1 a mask (of that name, or blank), 2 one rectangle; true
// when the data was obtained.
bool SetHitRegionKind(HitRegion* region, int32_t kind, const char* mask);
bool SetHitRegionRect(HitRegion* region, const Rect& rect, int32_t index);
void ClearHitRegionRect(HitRegion* region, int32_t index);
void SetHitRegionOwner(HitRegion* region, int32_t type, void* owner);
// Owners with no object of their own (the transition's block region) go by a number.
inline void SetHitRegionOwner(HitRegion* region, int32_t type, int32_t token) {
  SetHitRegionOwner(region, type, reinterpret_cast<void*>(static_cast<intptr_t>(token)));
}
// The item under the point, -1 for none.
int32_t HitTestRegion(const HitRegion* region, int32_t x, int32_t y, int32_t level);
bool HitRegionOwnerHasFocus(const HitRegion* region);
void SetHitRegionOwnerFocus(HitRegion* region, int on);
void ResetHitRegionOwnerFocus(HitRegion* region);
// type -1: every region of the owner.
void SetHitRegionsDisabled(const void* owner, int32_t type, uint8_t value);
// Frees every region of the owner (of that priority only when it is 0 or more) and drops
// the owner's queued events.
void RemoveHitRegionsOf(const void* owner, int32_t priority);
inline void RemoveHitRegionsOf(int32_t token, int32_t priority) {
  RemoveHitRegionsOf(reinterpret_cast<const void*>(static_cast<intptr_t>(token)), priority);
}
// Start-up: no region, no drag, no event.
void ResetHitRegionList();
// Shutdown: every event and every region freed.
void DeleteAllHitRegions();
// The first list node, for walks in list order.
HitRegion* FirstHitRegion();

// The first enabled region, not in a drag and of an owner type below 32, that is hit.
HitRegion* FindRegionAtPoint(int32_t x, int32_t y, int32_t level);
bool IsSliderKnobRegion(const HitRegion* region);
void BeginRegionDrag(HitRegion* region, int32_t x, int32_t y);
void EndRegionDrag();
bool IsRegionDragRunning();
void DropAllControlFocus();
void ResetFocusedControls();

// Moves the focus to the region under the pointer; true when events were queued.
bool DispatchPointerMove(int32_t x, int32_t y, int32_t level);
// 9 when a focused slider's bar was pressed and its knob jumped (its slot in out[0]); 0
// otherwise.
int PressSliderBar(int32_t x, int32_t y, int32_t level, int32_t out[4]);
// The kind of the focused control a release confirms (0 none), with its four words.
int ConfirmFocusedControl(int32_t out[4]);

bool QueueInputEvent(const void* owner, int32_t code, int32_t value);
// The oldest event's code (0 when the queue is empty) and its value.
int32_t PopInputEvent(int32_t* value);
void PurgeInputEventsOf(const void* owner);

}  // namespace kirto
