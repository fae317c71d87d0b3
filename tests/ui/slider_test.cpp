// Sliders over real graphics: the knob from the value and back, the ranges of the targets,
// keys, wheel, items, and the knob drag and bar press through the hit-region dispatch.
#include "ui/slider.h"
#include "ui/slider_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "fixture/image_files.h"
#include "graphics/render/device.h"
#include "graphics/scene/graphics_harness.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "platform/keys.h"
#include "save/system_settings.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

// The images and the placement give round numbers. A bar of 220 less a knob of 20 leaves a track
// of 200 pixels, and the default target kind has a range of 10000, so a pixel is worth 50. The
// tests change the value directly, by key, wheel, drag, bar press or item, and check that value,
// knob position and hit region still agree.
class Slider : public graphics_testing::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    InitGraphicManager();
    InitObjectList();
    ResetHitRegionList();
    GraphicsInitFlag = 1;
    Image("bar.bmp", 20, 220);
    Image("wide.bmp", 220, 20);
    Image("knob.bmp", 20, 20);
    Image("arrow.bmp", 10, 10);
  }
  void TearDown() override {
    // The sliders go before the region list and the object list, as they have entries in both.
    DeleteAllScrollBars();
    DeleteAllHitRegions();
    ShutdownObjectList();
    GraphicsInitFlag = 0;
    GraphicsTest::TearDown();
  }
  void Image(const std::string& name, int32_t w, int32_t h) { Write("graph/" + name, fixture::WriteBmp(fixture::PatternImage(w, h, 3), 32)); }

  // A placed slider: bar at (100, 100), knob origin (ox, oy), 20 x 20 knob, the given track.
  static ScrollBarSetup Placed(int32_t orientation, int32_t ox, int32_t oy, int32_t track, int32_t kind = 4) {
    ScrollBarSetup s;
    // These flags say that the positions and rectangles below are to be taken as given. Without
    // them they are worked out from the images, as the test of unplaced graphics shows.
    s.flags = kScrollBarBarPlaced | kScrollBarKnobPlaced;
    s.orientation = orientation;
    const bool vertical = orientation == kScrollBarDown || orientation == kScrollBarUp;
    std::snprintf(s.barName, sizeof s.barName, "%s", vertical ? "bar.bmp" : "wide.bmp");
    std::snprintf(s.knobName, sizeof s.knobName, "knob.bmp");
    s.barX = 100;
    s.barY = 100;
    s.barRect = vertical ? Rect{0, 0, 20, 220} : Rect{0, 0, 220, 20};
    // The knob's origin is its place at value 0. For a slider running up or left that is the far
    // end of the track, so those tests pass 300 instead of 100.
    s.knobX = ox;
    s.knobY = oy;
    s.knobRect = Rect{0, 0, 20, 20};
    s.trackLength = track;
    s.targetKind = kind;
    return s;
  }
  // The default slot 3 is the one the loops delete after a case and the one reported in events and
  // confirmations.
  static CScrollBar* Made(const ScrollBarSetup& s, int32_t slot = 3) {
    CScrollBar* bar = CreateScrollBar(slot, 0);
    EXPECT_EQ(bar->SetupBar(s), 1);
    return bar;
  }
};

// The offset from the origin is value * track / maximum: 2500 * 200 / 10000 = 50. Down and right
// add it, giving 150; up and left subtract it, giving 300 - 50 = 250.
TEST_F(Slider, TheKnobFollowsTheValueAlongEachOrientation) {
  struct Case {
    int32_t orientation, ox, oy, value, x, y, stored;
  } cases[] = {
      {kScrollBarDown, 100, 100, 2500, 100, 150, 2500},
      {kScrollBarDown, 100, 100, 10000, 100, 300, 10000},
      {kScrollBarDown, 100, 100, 99999, 100, 300, 10000},  // kept to the range
      {kScrollBarDown, 100, 100, -5, 100, 100, 0},
      {kScrollBarRight, 100, 100, 5000, 200, 100, 5000},
      {kScrollBarUp, 100, 300, 2500, 100, 250, 2500},
      {kScrollBarLeft, 300, 100, 7500, 150, 100, 7500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " value " << c.value);
    CScrollBar* bar = Made(Placed(c.orientation, c.ox, c.oy, 200));
    EXPECT_EQ(bar->GetMaximum(), 10000);
    bar->SetValue(c.value);
    EXPECT_EQ(bar->GetValue(), c.stored);
    EXPECT_EQ(bar->GetKnobX(), c.x);
    EXPECT_EQ(bar->GetKnobY(), c.y);
    int32_t gx = 0, gy = 0;
    // The knob's place is held in the slider, in its graphic and in its region entry. One left
    // behind would be drawn or hit in the wrong spot.
    GetObjectPositionInt(FindObjectById(bar->GetSetup()->knobGraphic), &gx, &gy);
    EXPECT_EQ(gx, c.x);
    EXPECT_EQ(gy, c.y);
    EXPECT_EQ(bar->GetRegion()->rects[kSliderKnobItem].top, c.y);
    DeleteScrollBar(3);
  }
}

TEST_F(Slider, TheTargetKindGivesTheRangeAndStepsUnlessTheyAreGiven) {
  struct Case {
    // Kinds 4 and 8 page by a fifth of the range and step by a hundredth. Kinds 0 and 3 share the
    // maximum 255 but page by 5 and by 32.
    int32_t kind, maximum, page, line;
  } cases[] = {{0, 255, 5, 1}, {1, 0, 0, 0}, {3, 255, 32, 1}, {4, 10000, 2000, 100}, {8, 10000, 2000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CScrollBar* bar = Made(Placed(kScrollBarDown, 100, 100, 200, c.kind));
    EXPECT_EQ(bar->GetMaximum(), c.maximum);
    EXPECT_EQ(bar->GetSetup()->pageStep, c.page);
    EXPECT_EQ(bar->GetLineStep(), c.line);
    // GetSteps answers for steps given in the setup, so it returns 0 here although the kind has
    // filled in a page and a line.
    EXPECT_EQ(bar->GetSteps(nullptr, nullptr), 0);
    DeleteScrollBar(3);
  }
  // A variable target without a range stays at 0 with its knob at the origin.
  CScrollBar* variable = Made(Placed(kScrollBarDown, 100, 100, 200, kScrollTargetVariable));
  variable->SetValue(50);
  EXPECT_EQ(variable->GetValue(), 0);
  EXPECT_EQ(variable->GetKnobY(), 100);
  DeleteScrollBar(3);

  ScrollBarSetup given = Placed(kScrollBarDown, 100, 100, 200, kScrollTargetMusicVolume);
  given.flags |= kScrollBarRangeGiven | kScrollBarStepsGiven;
  given.rangeBase = 100;
  given.rangeEnd = 600;
  given.lineStep = 7;
  given.pageStep = 70;
  CScrollBar* bar = Made(given);
  EXPECT_EQ(bar->GetMaximum(), 500);
  // SetValue takes a position that includes the base. 350 is stored as 350 - 100 = 250,
  // GetPosition adds the base again, and the knob stands at 100 + 250 * 200 / 500 = 200.
  bar->SetValue(350);
  EXPECT_EQ(bar->GetValue(), 250);
  EXPECT_EQ(bar->GetPosition(), 350);
  EXPECT_EQ(bar->GetKnobY(), 200);
  int32_t line = 0, page = 0;
  EXPECT_EQ(bar->GetSteps(&line, &page), 1);
  EXPECT_EQ(line, 7);
  EXPECT_EQ(page, 70);
  // An end of 0 takes the track length; an end below the base leaves no range.
  EXPECT_EQ(bar->SetRange(0, 0), 200);
  EXPECT_EQ(bar->SetRange(50, 10), 0);
  // With no range left, the value falls back to 0.
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_EQ(CreateScrollBar(4, 0)->SetRange(0, 100), 0);  // no setup
}

TEST_F(Slider, AGraphicScrollRunsOverTheGraphicWidthPastTheScreen) {
  Image("panorama.bmp", 3000, 8);
  GraphicObject* g = AddObjectPtr("panorama.bmp", -1, 77, 0);
  ASSERT_NE(g, nullptr);
  SetObjectPosition(g, 40, 30, 0);
  ScrollBarSetup s = Placed(kScrollBarRight, 100, 100, 200, kScrollTargetGraphicScroll);
  s.targetId = 77;
  CScrollBar* bar = Made(s);
  // The graphic is 3000 wide on a screen of 1024, so 3000 - 1024 = 1976 can be scrolled. The page
  // is a tenth of that and the line a hundredth, both rounded down to 197 and 19.
  EXPECT_EQ(bar->GetMaximum(), 1976);
  EXPECT_EQ(bar->GetSetup()->pageStep, 197);
  EXPECT_EQ(bar->GetLineStep(), 19);
  int32_t x = -1, y = -1;
  GetObjectPositionInt(g, &x, &y);
  // The setup has already applied value 0 to the graphic: its x went from 40 to 0, while y keeps
  // its 30.
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 30);
  bar->SetValue(500);
  bar->ApplyValue();
  GetObjectPositionInt(g, &x, &y);
  // A growing value moves the graphic left, which brings its right part into view.
  EXPECT_EQ(x, -500);
  EXPECT_EQ(y, 30);
}

TEST_F(Slider, AVolumeTargetWritesTheSettingWord) {
  CScrollBar* bar = Made(Placed(kScrollBarDown, 100, 100, 200, kScrollTargetEffectVolume1));
  bar->SetValue(4200);
  bar->ApplyValue();
  EXPECT_EQ(GetSystemSettings().soundEffectVolume[1], 4200);
  // The settings are shared by the whole program, so the volume must not stay behind for later
  // tests.
  GetSystemSettings().soundEffectVolume[1] = 0;
}

TEST_F(Slider, KeysStepByTheOrientationAndStayInRange) {
  CScrollBar* up = Made(Placed(kScrollBarUp, 100, 300, 200));
  // The keys follow the screen, not the value. On a slider running up, Page Up and Home go towards
  // the maximum; on the one running right below, Page Down and End do. The steps are 2000 for a
  // page and 100 for a line.
  EXPECT_EQ(up->OnKey(platform::VK_PRIOR, 0), 2000);  // Page Up adds a page going up
  EXPECT_EQ(up->OnKey(platform::VK_UP, 0), 2100);
  EXPECT_EQ(up->OnKey(platform::VK_DOWN, 0), 2000);
  EXPECT_EQ(up->OnKey(platform::VK_LEFT, 0), 2000);  // not along this slider
  EXPECT_EQ(up->OnKey(platform::VK_HOME, 0), 10000);
  EXPECT_EQ(up->OnKey(platform::VK_PRIOR, 0), 10000);
  EXPECT_EQ(up->OnKey(platform::VK_END, 0), 0);
  EXPECT_EQ(up->OnKey(platform::VK_NEXT, 0), 0);
  // -1 marks a key that no slider uses. An arrow across the slider's direction is different: it
  // returns the unchanged value.
  EXPECT_EQ(up->OnKey(platform::VK_SPACE, 0), -1);

  CScrollBar* right = Made(Placed(kScrollBarRight, 100, 100, 200), 4);
  EXPECT_EQ(right->OnKey(platform::VK_NEXT, 0), 2000);
  EXPECT_EQ(right->OnKey(platform::VK_RIGHT, 0), 2100);
  EXPECT_EQ(right->OnKey(platform::VK_LEFT, 0), 2000);
  EXPECT_EQ(right->OnKey(platform::VK_END, 0), 10000);
  EXPECT_EQ(right->GetKnobX(), 300);

  // Without a setup a slider ignores the keys.
  EXPECT_EQ(CreateScrollBar(5, 0)->OnKey(platform::VK_END, 0), 0);
}

TEST_F(Slider, TheWheelMovesOneLinePerNotchedMessage) {
  // The signed distance sits in the upper half of the low 32 bits. Going through uint16_t keeps a
  // negative one from spreading its sign into the bits above.
  auto wheel = [](int16_t delta) { return static_cast<platform::WPARAM>(static_cast<uint16_t>(delta)) << 16; };
  CScrollBar* down = Made(Placed(kScrollBarDown, 100, 100, 200));
  down->SetValue(1000);
  // 60 is less than a full notch of 120. The 0 returned means that nothing moved, not that the
  // value is 0.
  EXPECT_EQ(down->OnWheel(wheel(60)), 0);
  EXPECT_EQ(down->GetValue(), 1000);
  EXPECT_EQ(down->OnWheel(wheel(-240)), 1100);  // towards the user: one line, whatever the count
  EXPECT_EQ(down->OnWheel(wheel(120)), 1000);
  CScrollBar* left = Made(Placed(kScrollBarLeft, 300, 100, 200), 4);
  left->SetValue(1000);
  // On a slider running left the wheel works the other way round: towards the user lowers the
  // value.
  EXPECT_EQ(left->OnWheel(wheel(-120)), 900);
  EXPECT_EQ(left->OnWheel(wheel(360)), 1000);
  // OnWheel is called directly above and works even though this slider does not accept the wheel.
  EXPECT_FALSE(left->AcceptsWheel());
}

TEST_F(Slider, TheKnobDragsThroughTheHitRegions) {
  CScrollBar* bar = Made(Placed(kScrollBarDown, 100, 100, 200));
  HitRegion* region = FindRegionAtPoint(110, 110, 0);
  EXPECT_EQ(region, nullptr);  // hidden: the region is off
  bar->Show(1);
  DispatchPointerMove(110, 110, 0);
  region = FindRegionAtPoint(110, 110, 0);
  ASSERT_NE(region, nullptr);
  ASSERT_TRUE(IsSliderKnobRegion(region));
  // The knob is gripped 10 pixels below its top, and that distance is kept through the drag. The
  // pointer at 160 therefore puts the knob at 150, which is 50 pixels or 2500.
  BeginRegionDrag(region, 110, 110);
  EXPECT_TRUE(bar->IsDragging());
  EXPECT_TRUE(DispatchPointerMove(110, 160, 0));
  EXPECT_EQ(bar->GetValue(), 2500);
  EXPECT_EQ(bar->GetKnobY(), 150);
  int32_t slot = -1;
  // A move that changes the value also queues an event, whose slot tells which slider it was.
  EXPECT_EQ(PopInputEvent(&slot), kInputEventSliderMoved);
  EXPECT_EQ(slot, 3);
  // 50 pixels past the track's end: the maximum, with the knob at the end.
  DispatchPointerMove(110, 360, 0);
  EXPECT_EQ(bar->GetValue(), 10000);
  EXPECT_EQ(bar->GetKnobY(), 300);
  // Back before the origin.
  DispatchPointerMove(110, 20, 0);
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_EQ(bar->GetKnobY(), 100);
  DispatchPointerMove(110, 113, 0);  // 3 px: 150 of the value, placed exactly on release
  EXPECT_EQ(bar->GetKnobY(), 103);
  EndRegionDrag();
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(bar->GetValue(), 150);
  EXPECT_EQ(bar->GetKnobY(), 103);
}

TEST_F(Slider, ABarPressCentresTheKnobOnThePointer) {
  CScrollBar* bar = Made(Placed(kScrollBarDown, 100, 100, 200));
  bar->Show(1);
  int32_t out[4] = {};
  // The pointer has to be moved first, so that the bar is the slider's current item when the press
  // arrives.
  DispatchPointerMove(105, 210, 0);
  EXPECT_EQ(bar->GetCurrentItem(), kSliderBarItem);
  EXPECT_EQ(PressSliderBar(105, 210, 0, out), 9);
  EXPECT_EQ(out[0], 3);
  // Half the knob's height is taken off the pointer: 210 - 10 = 200. The press at 315 asks for 305
  // in the same way and is held at the track's end, 300.
  EXPECT_EQ(bar->GetValue(), 5000);  // knob top at 200: half the track
  EXPECT_EQ(bar->GetKnobY(), 200);
  DispatchPointerMove(105, 315, 0);
  EXPECT_EQ(PressSliderBar(105, 315, 0, out), 9);
  EXPECT_EQ(bar->GetValue(), 10000);
  EXPECT_EQ(bar->GetKnobY(), 300);
  // A knob clipped out of sight reports no jump.
  bar->SetClipRect(Rect{0, 0, 1024, 150});
  DispatchPointerMove(105, 120, 0);
  EXPECT_EQ(PressSliderBar(105, 120, 0, out), 9);
  DispatchPointerMove(105, 140, 0);
  // This puts the knob at 130 to 150, right up to the clip's lower edge and still in sight. The
  // jump to 300 would put its top at 290, outside the clip, and so returns false.
  EXPECT_EQ(PressSliderBar(105, 140, 0, out), 9);
  EXPECT_EQ(bar->JumpKnobTo(105, 300), false);
}

TEST_F(Slider, ItemsStepTheValueWhenConfirmed) {
  CScrollBar* bar = Made(Placed(kScrollBarDown, 100, 100, 200));
  ScrollBarItem more;
  more.flags = kScrollItemPlaced;
  std::snprintf(more.graphicName, sizeof more.graphicName, "arrow.bmp");
  more.x = 130;
  more.y = 100;
  // The rectangle is in screen coordinates and covers the 10 x 10 arrow placed at (130, 100).
  more.rect = Rect{130, 100, 140, 110};
  more.action = kScrollItemPageUp;
  ASSERT_EQ(bar->AddItem(more), 1);
  // The copy keeps the graphic and the flags and changes the place and the action.
  // kScrollItemNoMove makes an item that is reported when confirmed but leaves the value alone.
  ScrollBarItem close = more;
  close.y = 120;
  close.rect = Rect{130, 120, 140, 130};
  close.action = kScrollItemNoMove;
  ASSERT_EQ(bar->AddItem(close), 1);
  ScrollBarItem missing = more;
  std::snprintf(missing.graphicName, sizeof missing.graphicName, "none.bmp");
  EXPECT_EQ(bar->AddItem(missing), 0);
  // Until the slider is shown, its items stay disabled.
  EXPECT_EQ(bar->GetItem(0)->state, kScrollItemDisabled);

  bar->Show(1);
  EXPECT_EQ(bar->GetItem(0)->state, kScrollItemNormal);  // no appear stream: at once
  DispatchPointerMove(135, 105, 0);
  EXPECT_EQ(bar->GetItem(0)->state, kScrollItemHover);
  int32_t out[4] = {};
  // A confirmed item reports the slider's slot, the item's index and, for an item that moves
  // nothing, its action. The page item has added its 2000 by the time the call returns, though
  // values grow downwards on this slider.
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedSlider);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(bar->GetValue(), 2000);
  EXPECT_EQ(bar->GetItem(0)->state, kScrollItemHover);  // pressed, then back to hover
  DispatchPointerMove(135, 125, 0);
  EXPECT_EQ(bar->GetItem(0)->state, kScrollItemNormal);
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedSlider);
  EXPECT_EQ(out[2], kScrollItemNoMove);
  EXPECT_EQ(bar->GetValue(), 2000);

  // A press while the knob drags only ends the drag.
  bar->BeginDrag(0, 0);
  // -1 is returned because the item's own page step is not taken: the value stays at 2000.
  EXPECT_EQ(bar->ActivateItem(0), -1);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(bar->GetValue(), 2000);

  bar->Hide();
  EXPECT_FALSE(bar->HasSelection());
  EXPECT_EQ(FindRegionAtPoint(135, 105, 0), nullptr);
}

TEST_F(Slider, MovingAndClippingRecomputeTheRegionEntries) {
  CScrollBar* bar = Made(Placed(kScrollBarDown, 100, 100, 200));
  bar->SetValue(5000);
  // The clip ends at 250 and does not move with the slider. After the move the bar would reach
  // from 120 to 340 and is cut at 250, while the knob, from 220 to 240, still fits.
  bar->SetClipRect(Rect{0, 0, 1024, 250});
  bar->MoveBy(10, 20);
  EXPECT_EQ(bar->GetKnobX(), 110);
  EXPECT_EQ(bar->GetKnobY(), 220);
  const Rect& bar_entry = bar->GetRegion()->rects[kSliderBarItem];
  EXPECT_EQ(bar_entry.left, 110);
  EXPECT_EQ(bar_entry.top, 120);
  EXPECT_EQ(bar_entry.bottom, 250);  // clipped
  EXPECT_EQ(bar->GetRegion()->rects[kSliderKnobItem].bottom, 240);
  bar->SetValue(10000);  // the knob leaves the clip rectangle: its entry is cleared
  // The new place is 120 + 200 = 320, below the clip. An entry left there could still be hit
  // although the knob is not visible.
  const Rect& knob = bar->GetRegion()->rects[kSliderKnobItem];
  EXPECT_EQ(knob.right - knob.left, 0);
  EXPECT_EQ(bar->GetSetup()->knobY, 120);  // the origin moved too
}

TEST_F(Slider, SetupFailsOnAMissingGraphicOrOrientation) {
  // Slots below the count may hold no live object, so the live ones are counted one by one.
  auto live_objects = [] {
    int32_t n = 0;
    const ObjectList& list = LiveObjectList();
    for (int32_t i = 0; i < list.count; ++i) n += IsLiveObject(list.slots[i]) ? 1 : 0;
    return n;
  };
  const int32_t before = live_objects();
  ScrollBarSetup s = Placed(kScrollBarDown, 100, 100, 200);
  std::snprintf(s.knobName, sizeof s.knobName, "absent.bmp");
  CScrollBar* bar = CreateScrollBar(2, 0);
  EXPECT_EQ(bar->SetupBar(s), 0);
  EXPECT_FALSE(bar->HasSetup());
  // The bar's graphic is found and the knob's is not. A failed setup has to delete what it had
  // already created.
  EXPECT_EQ(live_objects(), before);  // the bar went with the knob
  bar->SetValue(100);
  EXPECT_EQ(bar->GetPosition(), 0);
  // Orientation 4 is none of the four directions, so the setup fails although both images exist.
  s = Placed(4, 100, 100, 200);
  EXPECT_EQ(bar->SetupBar(s), 0);
  // Set up again, the old graphics go.
  EXPECT_EQ(bar->SetupBar(Placed(kScrollBarDown, 100, 100, 200)), 1);
  EXPECT_EQ(bar->SetupBar(Placed(kScrollBarDown, 100, 100, 200)), 1);
  // Two successful setups leave two more objects, not four: one bar and one knob.
  EXPECT_EQ(live_objects(), before + 2);
}

TEST_F(Slider, UnplacedGraphicsGiveTheOriginAndTrack) {
  // None of the placed flags is set, so the sizes come from the images. The track is the bar's 220
  // less the knob's 20, and as the slider runs up, its origin is 200 below the bar's top.
  ScrollBarSetup s;
  s.orientation = kScrollBarUp;
  std::snprintf(s.barName, sizeof s.barName, "bar.bmp");
  std::snprintf(s.knobName, sizeof s.knobName, "knob.bmp");
  CScrollBar* bar = Made(s);
  const ScrollBarSetup& got = *bar->GetSetup();
  EXPECT_EQ(got.trackLength, 200);
  EXPECT_EQ(got.knobX, got.barX);
  EXPECT_EQ(got.knobY, got.barY + 200);  // bottom aligned with the bar
  EXPECT_EQ(got.barRect.right, 20);
  EXPECT_EQ(got.barRect.bottom, 220);
}

TEST_F(Slider, TheSaveFormHoldsTheSetupAndItems) {
  EXPECT_EQ(SaveScrollBarState(nullptr, nullptr, 0), 0u);
  EXPECT_EQ(SaveScrollBarState(CreateScrollBar(1, 0), nullptr, 0), 0u);  // no setup
  CScrollBar* bar = Made(Placed(kScrollBarDown, 100, 100, 200));
  ScrollBarItem item;
  std::snprintf(item.graphicName, sizeof item.graphicName, "arrow.bmp");
  item.action = kScrollItemLineUp;
  bar->AddItem(item);
  bar->AddItem(item);
  bar->Show(1);
  // A null buffer asks for the size needed, which the caller then allocates.
  const size_t size = SaveScrollBarState(bar, nullptr, 0);
  // 192 bytes of count and setup come first, then 92 for an item, then a last word for shown: 192
  // + 2 * 92 + 4 = 380.
  EXPECT_EQ(size, 2u * 92 + 196);
  std::vector<uint8_t> out(size, 0xEE);
  EXPECT_EQ(SaveScrollBarState(bar, out.data(), size - 1), 0u);
  // The fill byte is still there, so a buffer one byte short is refused before its start is
  // written.
  EXPECT_EQ(out[0], 0xEE);
  ASSERT_EQ(SaveScrollBarState(bar, out.data(), size), size);
  EXPECT_EQ(LoadLe32(out.data()), 2u);
  EXPECT_EQ(LoadLe32(out.data() + 4), kScrollBarBarPlaced | kScrollBarKnobPlaced);
  EXPECT_EQ(LoadLe32(out.data() + 192), 0u);             // first item's slot
  // An item record starts with its slot word, and the action lies 8 bytes into the record, at 200.
  EXPECT_EQ(LoadLe32(out.data() + 196 + 4), 1u);         // its action
  EXPECT_EQ(LoadLe32(out.data() + 192 + 92), 1u);        // second item's slot
  EXPECT_EQ(LoadLe32(out.data() + size - 4), 1u);        // shown
}


// The save form read back gives what was saved; a count, slot order, size or name that
// does not hold is refused.
TEST_F(Slider, TheSaveFormReadsBackAndRefusesDamage) {
  CScrollBar* bar = Made(Placed(kScrollBarRight, 100, 100, 200));
  bar->SetRange(10, 510);
  ScrollBarItem item;
  std::snprintf(item.graphicName, sizeof item.graphicName, "arrow.bmp");
  item.action = kScrollItemPageDown;
  ASSERT_EQ(bar->AddItem(item), 1);
  item.action = kScrollItemToEnd;
  ASSERT_EQ(bar->AddItem(item), 1);
  bar->Show(1);
  std::vector<uint8_t> blob(SaveScrollBarState(bar, nullptr, 0));
  ASSERT_EQ(SaveScrollBarState(bar, blob.data(), blob.size()), blob.size());

  SavedScrollBarState back;
  ASSERT_TRUE(ReadScrollBarState(blob.data(), blob.size(), &back));
  const ScrollBarSetup& s = *bar->GetSetup();
  EXPECT_EQ(back.setup.orientation, kScrollBarRight);
  EXPECT_STREQ(back.setup.barName, s.barName);
  EXPECT_EQ(back.setup.knobRect, s.knobRect);
  EXPECT_EQ(back.setup.trackLength, 200);
  EXPECT_EQ(back.setup.barGraphic, s.barGraphic);
  EXPECT_EQ(back.setup.knobScreenRect, s.knobScreenRect);
  EXPECT_EQ(back.setup.targetKind, s.targetKind);
  ASSERT_EQ(back.items.size(), 2u);
  EXPECT_EQ(back.items[0].slot, 0);
  EXPECT_EQ(back.items[1].slot, 1);
  EXPECT_EQ(back.items[1].item.action, kScrollItemToEnd);
  EXPECT_STREQ(back.items[1].item.graphicName, "arrow.bmp");
  EXPECT_EQ(back.items[1].item.graphic, bar->GetItem(1)->graphic);
  EXPECT_EQ(back.items[1].item.state, bar->GetItem(1)->state);
  EXPECT_TRUE(back.shown);

  // The count leads; the setup's bar name lies at 12; the items' slot words at 192 and 284.
  struct Damage {
    const char* what;
    size_t at;
    uint32_t word;
  } damages[] = {
      {"a count beyond the slots", 0, 254},
      {"a count that disagrees with the size", 0, 3},
      {"slots out of order", 284, 0},
      {"a slot outside the table", 284, 253},
  };
  for (const Damage& d : damages) {
    // The damage goes into a fresh copy, so a refusal comes from that one word alone.
    std::vector<uint8_t> bad = blob;
    StoreLe32(bad.data() + d.at, d.word);
    EXPECT_FALSE(ReadScrollBarState(bad.data(), bad.size(), &back)) << d.what;
  }
  std::vector<uint8_t> bad = blob;
  // This fills the whole name field and leaves no room for the terminating zero, so reading it as
  // a string would run on into the fields behind it.
  std::memset(bad.data() + 12, 'A', kScrollBarNameSize);
  EXPECT_FALSE(ReadScrollBarState(bad.data(), bad.size(), &back)) << "an unterminated name";
  bad = blob;
  bad.pop_back();
  EXPECT_FALSE(ReadScrollBarState(bad.data(), bad.size(), &back)) << "a truncated form";
  EXPECT_FALSE(ReadScrollBarState(nullptr, 0, &back));
}

}  // namespace
}  // namespace kirto
