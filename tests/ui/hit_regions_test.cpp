/*
 * Exercises the global list of hit regions and the pointer input that runs through it. Regions
 * stand in priority order, a pointer move passes the focus to their owners through hooks, and what
 * the owners report waits in an event queue until it is popped. Fake sliders behind the hooks show
 * which owner was called, and real hover areas change the list during a scan. List and hooks are
 * shared state, so the fixture resets both around each test.
 */
#include "ui/hit_regions.h"
#include "ui/hover_area.h"

#include <gtest/gtest.h>

#include <vector>

namespace kirto {
namespace {

class HitRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHitRegionList();
    SetHitOwnerHooks(HitOwnerHooks{});
  }
  void TearDown() override {
    DeleteAllHitRegions();
    SetHitOwnerHooks(HitOwnerHooks{});
  }
  // Builds a region of kind 0, which holds a rectangle for each item number, with r as item 0. It
  // uses EXPECT because ASSERT macros return without a value and so do not compile in a function
  // that returns a pointer.
  static HitRegion* Table(int32_t priority, int32_t level, const Rect& r) {
    HitRegion* h = CreateHitRegion(priority, level);
    EXPECT_TRUE(SetHitRegionKind(h, 0, nullptr));
    EXPECT_TRUE(SetHitRegionRect(h, r, 0));
    return h;
  }
};

TEST_F(HitRegions, EqualPrioritiesTestTheNewestFirstAndLevelMinusOneReactsEverywhere) {
  HitRegion* low = Table(20, 0, Rect{0, 0, 100, 100});
  HitRegion* first = Table(16, 0, Rect{0, 0, 100, 100});
  HitRegion* second = Table(16, -1, Rect{0, 0, 100, 100});
  // Smaller priority numbers come first, so both regions of 16 stand before the one of 20,
  // although that was made first.
  EXPECT_EQ(FirstHitRegion(), second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->next, low);
  EXPECT_EQ(FindRegionAtPoint(5, 5, 0), second);
  EXPECT_EQ(FindRegionAtPoint(5, 5, 3), second);  // the level -1 region
  // A disabled region is passed over, and the search goes on to the next one that covers the
  // point.
  second->disabled = 1;
  EXPECT_EQ(FindRegionAtPoint(5, 5, 0), first);
  EXPECT_EQ(FindRegionAtPoint(5, 5, 3), nullptr);  // level 0 regions ignore level 3
}

TEST_F(HitRegions, KindsAndEdges) {
  HitRegion* t = CreateHitRegion(1, 0);
  ASSERT_TRUE(SetHitRegionKind(t, 0, nullptr));
  EXPECT_FALSE(SetHitRegionRect(t, Rect{10, 10, 10, 20}, 3));   // empty
  EXPECT_FALSE(SetHitRegionRect(t, Rect{10, 10, 20, 20}, 256));  // outside the table
  EXPECT_FALSE(SetHitRegionRect(t, Rect{10, 10, 20, 20}, -1));
  EXPECT_FALSE(SetHitRegionRect(t, Rect{1100, 10, 1200, 20}, 1));  // off the screen
  ASSERT_TRUE(SetHitRegionRect(t, Rect{10, 10, 20, 20}, 7));
  ASSERT_TRUE(SetHitRegionRect(t, Rect{-50, 600, 30, 700}, 8));  // clipped to the screen
  // Left and top belong to a rectangle, right and bottom do not: x 19 hits item 7 and x 20 misses.
  // Item 8 was cut down to 0, 600, 30, 640, so (0, 639) hits while (-1, 639), inside the rectangle
  // as given, misses.
  struct Case {
    int32_t x, y, item;
  } cases[] = {{10, 10, 7}, {19, 19, 7}, {20, 15, -1}, {15, 20, -1}, {9, 15, -1}, {0, 639, 8}, {-1, 639, -1}, {0, 640, -1}};
  for (const Case& c : cases) EXPECT_EQ(HitTestRegion(t, c.x, c.y, 0), c.item) << c.x << "," << c.y;
  ClearHitRegionRect(t, 7);
  EXPECT_EQ(HitTestRegion(t, 10, 10, 0), -1);

  // Kind 2 turns the test round and hits outside its rectangle. With the whole screen as the
  // rectangle no point on the screen hits, and x 1024, the first column past it, answers item 0.
  HitRegion* outside = CreateHitRegion(1, 0);
  ASSERT_TRUE(SetHitRegionKind(outside, 2, nullptr));
  ASSERT_TRUE(SetHitRegionRect(outside, Rect{0, 0, 1024, 640}, 0));
  for (const Case& c : {Case{0, 0, 0}, Case{1023, 639, 0}, Case{512, 300, 0}}) {
    EXPECT_EQ(HitTestRegion(outside, c.x, c.y, 0), -1);
  }
  EXPECT_EQ(HitTestRegion(outside, 1024, 10, 0), 0);

  // Kind 1 keeps a byte for each screen pixel, with 255 for no item. That is why item 300 is
  // refused, and why points such as x -1 or 1024 must answer -1 instead of being looked up.
  HitRegion* mask = CreateHitRegion(1, 0);
  ASSERT_TRUE(SetHitRegionKind(mask, 1, nullptr));  // blank: all 255
  EXPECT_EQ(HitTestRegion(mask, 5, 5, 0), -1);
  ASSERT_TRUE(SetHitRegionRect(mask, Rect{100, 100, 200, 150}, 4));
  EXPECT_EQ(HitTestRegion(mask, 100, 100, 0), 4);
  EXPECT_EQ(HitTestRegion(mask, 200, 100, 0), -1);
  EXPECT_EQ(HitTestRegion(mask, -1, 100, 0), -1);
  EXPECT_EQ(HitTestRegion(mask, 1024, 0, 0), -1);
  EXPECT_FALSE(SetHitRegionRect(mask, Rect{0, 0, 10, 10}, 300));
  ClearHitRegionRect(mask, 4);
  EXPECT_EQ(HitTestRegion(mask, 150, 120, 0), -1);
}

TEST_F(HitRegions, AMaskThatCannotBeLoadedIsRefused) {
  HitRegion* mask = CreateHitRegion(1, 0);
  EXPECT_FALSE(SetHitRegionKind(mask, 1, "no_such_mask"));
  // After the failed load the region can still be tested and hits nothing.
  EXPECT_EQ(HitTestRegion(mask, 5, 5, 0), -1);
}

TEST_F(HitRegions, InputEventsAreFirstInFirstOutAndPurgedWithTheirOwner) {
  // Only the addresses of a and b matter: they identify the owners of the events.
  int a = 0, b = 0;
  EXPECT_TRUE(QueueInputEvent(&a, 9, 1));
  EXPECT_TRUE(QueueInputEvent(&b, 10, 2));
  EXPECT_TRUE(QueueInputEvent(&a, 9, 3));
  // The purge takes a's events from both sides of b's. One event is left, and the empty queue then
  // answers code 0.
  PurgeInputEventsOf(&a);
  int32_t v = 0;
  EXPECT_EQ(PopInputEvent(&v), 10);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(PopInputEvent(&v), 0);
}

// Fake sliders: one region each, item 253 the knob and 254 the bar.
struct FakeSlider {
  // Comes back in out[0] of a bar press and as the value of a moved event, so a test can tell
  // which slider acted.
  int32_t slot = 0;
  // The focused item, -1 for none.
  int32_t current = -1;
  // What the jump hook answers; false plays a jump that did not happen.
  bool jumps = true;
  int drags = 0;
  bool dragging = false;
};

HitOwnerHooks SliderHooks() {
  HitOwnerHooks h;
  h.sliderHasSelection = [](void* s) { return static_cast<FakeSlider*>(s)->current != -1; };
  h.sliderSelect = [](void* s, int32_t i) {
    auto* f = static_cast<FakeSlider*>(s);
    // -2 means focus without naming an item: an unfocused slider takes the knob, a focused one
    // keeps its item. Other numbers are stored as they are, so -1 removes the focus.
    f->current = i == -2 ? (f->current == -1 ? kSliderKnobItem : f->current) : i;
  };
  h.sliderCurrentItem = [](void* s) { return static_cast<FakeSlider*>(s)->current; };
  h.sliderSlot = [](void* s) { return static_cast<FakeSlider*>(s)->slot; };
  h.sliderJumpKnobTo = [](void* s, int32_t, int32_t) { return static_cast<FakeSlider*>(s)->jumps; };
  h.sliderDragKnob = [](void* s, int32_t, int32_t) {
    ++static_cast<FakeSlider*>(s)->drags;
    return true;
  };
  h.sliderBeginDrag = [](void* s, int32_t, int32_t) { static_cast<FakeSlider*>(s)->dragging = true; };
  h.sliderEndDrag = [](void* s) { static_cast<FakeSlider*>(s)->dragging = false; };
  return h;
}

// The knob, x 100 to 119, lies within the bar, x 0 to 399. The drag test needs x 105 to answer the
// knob although both cover it. Item 9 stands apart at x 500 as neither of the two. The slider is
// stored as a bare pointer, which the hooks cast back to FakeSlider.
HitRegion* SliderRegion(FakeSlider* s, int32_t top) {
  HitRegion* r = CreateHitRegion(kHitPrioritySlider, 0);
  SetHitRegionKind(r, 0, nullptr);
  SetHitRegionRect(r, Rect{100, top, 120, top + 20}, kSliderKnobItem);
  SetHitRegionRect(r, Rect{0, top, 400, top + 20}, kSliderBarItem);
  SetHitRegionRect(r, Rect{500, top, 520, top + 20}, 9);
  SetHitRegionOwner(r, kHitOwnerSlider, s);
  return r;
}

TEST_F(HitRegions, PressSliderBarAnswersNineOnlyForAJumpThatHappened) {
  SetHitOwnerHooks(SliderHooks());
  FakeSlider s;
  s.slot = 5;
  SliderRegion(&s, 0);
  int32_t out[4] = {};
  EXPECT_EQ(PressSliderBar(10, 5, 0, out), 0);  // not focused yet
  // The move focuses the bar through the select hook; before that the same press answers 0.
  DispatchPointerMove(10, 5, 0);
  EXPECT_EQ(s.current, kSliderBarItem);
  EXPECT_EQ(PressSliderBar(10, 5, 0, out), 9);
  EXPECT_EQ(out[0], 5);
  s.jumps = false;
  EXPECT_EQ(PressSliderBar(10, 5, 0, out), 0);
  // A focused slider's item 9 is no bar.
  DispatchPointerMove(505, 5, 0);
  EXPECT_EQ(s.current, 9);
  // Jumps are allowed again so that only the item can be the reason for the 0. Item 9 has the same
  // number as the answer for a jump, and the two must not be confused.
  s.jumps = true;
  EXPECT_EQ(PressSliderBar(505, 5, 0, out), 0);
}

TEST_F(HitRegions, DuringAKnobDragOnlyTheDragRuns) {
  SetHitOwnerHooks(SliderHooks());
  FakeSlider dragged, other;
  dragged.slot = 1;
  other.slot = 2;
  HitRegion* r = SliderRegion(&dragged, 0);
  SliderRegion(&other, 100);
  DispatchPointerMove(105, 5, 0);
  ASSERT_TRUE(IsSliderKnobRegion(FindRegionAtPoint(105, 5, 0)));
  BeginRegionDrag(r, 105, 5);
  EXPECT_TRUE(dragged.dragging);
  // The point lies on the other slider's bar, yet only the drag hook runs, and the queued event
  // carries slot 1 of the dragged slider.
  EXPECT_TRUE(DispatchPointerMove(10, 105, 0));  // over the other slider
  EXPECT_EQ(other.current, -1);
  EXPECT_EQ(dragged.drags, 1);
  int32_t v = 0;
  EXPECT_EQ(PopInputEvent(&v), kInputEventSliderMoved);
  EXPECT_EQ(v, 1);
  EndRegionDrag();
  EXPECT_FALSE(dragged.dragging);
  EXPECT_FALSE(IsRegionDragRunning());
  // The same point as during the drag now focuses the other slider, which shows that the drag
  // alone held it back.
  DispatchPointerMove(10, 105, 0);
  EXPECT_EQ(other.current, kSliderBarItem);
}

TEST_F(HitRegions, AHandlerThatReplacesRegionsMidScanRestartsFromTheHead) {
  // Entering frees the hover area's own region and makes its inside region while the scan
  // runs; the scan goes on from the head with the regions still marked.
  ASSERT_NE(DefineHoverArea(1, 0, 0, 50, 50, 100, 101, -1), nullptr);
  ASSERT_NE(DefineHoverArea(2, 0, 0, 50, 50, 200, 201, -1), nullptr);
  EXPECT_TRUE(DispatchPointerMove(10, 10, 0));
  int32_t v = 0;
  EXPECT_EQ(PopInputEvent(&v), kInputEventHoverArea);
  EXPECT_EQ(v, 200);  // the newer area of equal priority comes first
  EXPECT_EQ(PopInputEvent(&v), kInputEventHoverArea);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(PopInputEvent(&v), 0);
  // Each area must have exchanged its waiting region for an inside one, so two are expected in the
  // list.
  int inside = 0;
  for (HitRegion* r = FirstHitRegion(); r != nullptr; r = r->next) inside += r->ownerType == kHitOwnerHoverInside;
  EXPECT_EQ(inside, 2);
  DeleteAllHoverAreas();
}

TEST_F(HitRegions, PlainRegionsConfirmOnlyWithoutOwner) {
  HitRegion* r = Table(10, 0, Rect{0, 0, 10, 10});
  SetHitRegionOwner(r, kHitOwnerPlain, 1);
  int32_t out[4] = {};
  SetHitRegionOwnerFocus(r, 1);
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedNone);
  // The region keeps its focus from above; with the owner gone the same confirmation now succeeds.
  SetHitRegionOwner(r, kHitOwnerPlain, nullptr);
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedPlain);
  RemoveHitRegionsOf(nullptr, -1);
  EXPECT_EQ(FirstHitRegion(), nullptr);
}

}  // namespace
}  // namespace kirto
