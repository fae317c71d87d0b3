// The controls over real graphics of a game folder: masks loaded from images, named
// button sets hit through them, and the focus passing between a button set and a choice.
#include <gtest/gtest.h>

#include "fixture/control_images.h"
#include "graphics/render/device.h"
#include "graphics/scene/graphics_harness.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "ui/button_set.h"
#include "ui/choice.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

using fixture::MaskArea;

class Controls : public graphics_testing::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    InitGraphicManager();
    InitObjectList();
    ResetHitRegionList();
    // The object getters answer only once the graphics have started.
    GraphicsInitFlag = 1;
  }
  void TearDown() override {
    DeleteTextBrunch();
    ChoiceStyleWords().fill(0);
    for (int32_t i = 0; i < kButtonSetSlotCount; ++i) DeleteButtonSet(i);
    DeleteAllHitRegions();
    ShutdownObjectList();
    GraphicsInitFlag = 0;
    GraphicsTest::TearDown();
  }
  static ButtonDescriptor Colour(int32_t type, const Rect& r, int32_t command) {
    ButtonDescriptor d;
    d.type = type;
    d.objectId = AddColorObject(0x13010005u, 0xFF102030u, 0, 0);
    d.x1 = r.left;
    d.y1 = r.top;
    d.x2 = r.right;
    d.y2 = r.bottom;
    d.command = command;
    return d;
  }
};

// The mask is indexed as a whole screen, so an image a row or a column short would be
// read past its end: only exactly 1024 x 640 is taken.
TEST_F(Controls, AMaskImageMustBeExactlyTheScreen) {
  struct Case {
    int32_t width, height;
    bool taken;
  } cases[] = {{1024, 640, true}, {1024, 639, false}, {1023, 640, false}, {1024, 641, false}, {64, 64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    fixture::WriteMask(game_, "mask.bmp", {{0, 0, 64, 64, 3}}, c.width, c.height);
    HitRegion* r = CreateHitRegion(16, 0);
    EXPECT_EQ(SetHitRegionKind(r, 1, "mask.bmp"), c.taken);
    EXPECT_EQ(HitTestRegion(r, 10, 10, 0), c.taken ? 3 : -1);
    RemoveHitRegionsOf(nullptr, -1);
  }
}

TEST_F(Controls, ALoadedMaskHitsByItsBytes) {
  fixture::WriteMask(game_, "mask.bmp", {{100, 100, 200, 150, 0}, {0, 600, 1024, 640, 254}, {500, 0, 510, 10, 255}});
  HitRegion* r = CreateHitRegion(16, 0);
  ASSERT_TRUE(SetHitRegionKind(r, 1, "mask.bmp"));
  struct Case {
    int32_t x, y, item;
  } cases[] = {{100, 100, 0},  {199, 149, 0},    {200, 120, -1}, {150, 150, -1}, {0, 639, 254},
               {1023, 600, 254}, {505, 5, -1},   {5, 5, -1},     {1024, 620, -1}, {10, 640, -1}};
  for (const Case& c : cases) EXPECT_EQ(HitTestRegion(r, c.x, c.y, 0), c.item) << c.x << "," << c.y;
}

TEST_F(Controls, ARemovedNamedSetButtonsAreaHitsNothing) {
  // Areas for buttons 0 and 1, and one for a button 2 that is never added.
  fixture::WriteMask(game_, "buttons.bmp",
                     {{100, 100, 200, 140, 0}, {300, 100, 400, 140, 1}, {500, 100, 600, 140, 2}});
  CButton* set = CreateButtonSet(1, 0, "buttons.bmp");
  ASSERT_EQ(set->AddButton(0, Colour(1, {}, 10)), 0);
  ASSERT_EQ(set->AddButton(1, Colour(1, {}, 11)), 1);
  set->Activate(0);
  DispatchPointerMove(350, 120, 0);
  EXPECT_EQ(set->GetHoverIndex(), 1);
  DispatchPointerMove(150, 120, 0);
  EXPECT_EQ(set->GetHoverIndex(), 0);

  set->RemoveButton(1);
  EXPECT_EQ(HitTestRegion(set->GetRegion(), 350, 120, 0), -1);
  EXPECT_EQ(FindRegionAtPoint(350, 120, 0), nullptr);
  EXPECT_EQ(HitTestRegion(set->GetRegion(), 150, 120, 0), 0);  // the others' areas stay

  // A mask area whose slot holds no button changes nothing.
  DispatchPointerMove(550, 120, 0);
  EXPECT_EQ(set->GetHoverIndex(), 0);
  int32_t out[4] = {};
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedButton);
  EXPECT_EQ(out[2], 10);
}

const char* FrameName(int32_t index) {
  switch (index) {
    case 1: return "choice_normal.bmp";
    case 2: return "choice_hover.bmp";
    default: return nullptr;
  }
}

TEST_F(Controls, MovingFromAButtonOntoAChoiceItemMovesTheFocusInOneMove) {
  fixture::ChoiceFrames frames;
  fixture::WriteChoiceFrames(game_, frames);
  ChoiceStyleWords()[kChoiceNormalRecord + 0] = 2;  // hover frame
  ChoiceStyleWords()[kChoiceNormalRecord + 1] = 1;  // normal frame
  CTextBrunch* choice = NewTextBrunch(FrameName);
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(choice->AddItem("item", 100 + i, 0), i);
  const Rect item1 = choice->GetItemRect(1);
  ASSERT_EQ(item1.right - item1.left, frames.width);
  ASSERT_EQ(item1.top, 213);

  CButton* set = CreateButtonSet(0, 0, nullptr);
  ASSERT_EQ(set->AddButton(0, Colour(0, Rect{0, 0, 100, 40}, 7)), 0);
  set->Activate(0);
  choice->Show();
  DispatchPointerMove(50, 20, 0);
  ASSERT_EQ(set->GetHoverIndex(), 0);
  ASSERT_FALSE(choice->HasSelection());

  DispatchPointerMove(item1.left + 5, item1.top + 5, 0);
  EXPECT_EQ(set->GetHoverIndex(), -1);
  EXPECT_EQ(choice->GetCurrentItem(), 1);
  int32_t out[4] = {};
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedChoice);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 101);
}

}  // namespace
}  // namespace kirto
