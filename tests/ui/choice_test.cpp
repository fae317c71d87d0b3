/*
 * Checks the text choice on its own, without graphics: where a column of items lands on a 1024 x
 * 640 screen, how keys and direct calls move the highlight and answer an item's value, and how a
 * taken flag changes an item's style. The choice comes from NewTextBrunch, and the fixture deletes
 * it before it clears the hit region list that all these tests share.
 */
#include "ui/choice.h"

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "save/system_file.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

using namespace platform;

TEST(ChoiceLayout, TablesForFewItemsAndGapsForMany) {
  const Rect screen{0, 0, 1024, 640};
  struct Case {
    int32_t count, height, first, step;
  } cases[] = {{1, 60, 204, 0}, {3, 60, 134, 79}, {5, 60, 25, 79}, {7, 80, 26, 84}, {8, 80, 0, 80}};
  for (const Case& c : cases) {
    int32_t first = -1, step = -1;
    ASSERT_TRUE(LayoutChoiceItems(c.count, c.height, screen, &first, &step)) << c.count;
    EXPECT_EQ(first, c.first) << c.count;
    EXPECT_EQ(step, c.step) << c.count;
  }
  // Eight items of height 80 already fill all 640 rows with no gap, since 8 x 80 = 640; nine would
  // need 720, so the layout is refused.
  int32_t first = 0, step = 0;
  EXPECT_FALSE(LayoutChoiceItems(9, 80, screen, &first, &step));
}

class Choice : public ::testing::Test {
 protected:
  void SetUp() override { ResetHitRegionList(); }
  void TearDown() override {
    DeleteTextBrunch();
    DeleteAllHitRegions();
  }
};

// Without graphics the frames do not load: the items stay usable.
TEST_F(Choice, KeysWrapAroundAndConfirmAnswersTheValue) {
  CTextBrunch* list = NewTextBrunch();
  EXPECT_EQ(list->AddItem("one", 100, 0), 0);
  EXPECT_EQ(list->AddItem("two", 200, 0), 1);
  EXPECT_EQ(list->AddItem("three", 300, 0), 2);
  list->Show();
  EXPECT_EQ(list->OnKey(VK_RETURN, 1), -1);  // nothing highlighted: item 0 is
  EXPECT_EQ(list->GetCurrentItem(), 0);
  // Left from item 0 wraps to 2 and Down from 2 wraps to 0; Right then reaches item 1, whose value
  // 200 Space answers.
  list->OnKey(VK_LEFT, 1);
  EXPECT_EQ(list->GetCurrentItem(), 2);
  list->OnKey(VK_DOWN, 1);
  EXPECT_EQ(list->GetCurrentItem(), 0);
  list->OnKey(VK_RIGHT, 1);
  EXPECT_EQ(list->OnKey(VK_SPACE, 1), 200);
  list->Select(-1);
  EXPECT_FALSE(list->HasSelection());
  // With no highlight -2 has no item to confirm, while an explicit index answers its value without
  // one.
  EXPECT_EQ(list->Confirm(-2), -1);
  EXPECT_EQ(list->Confirm(2), 300);
}

TEST_F(Choice, AnEmptyShownChoiceTakesKeysAndClicksWithoutFault) {
  CTextBrunch* list = NewTextBrunch();
  list->Show();
  EXPECT_EQ(list->OnKey(VK_RETURN, 1), -1);
  EXPECT_EQ(list->OnKey(VK_DOWN, 1), -1);
  list->Select(-2);
  EXPECT_FALSE(list->HasSelection());
  EXPECT_EQ(list->Confirm(-2), -1);
  int32_t out[4] = {};
  DispatchPointerMove(512, 320, 0);
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedNone);
}

TEST_F(Choice, ATakenFlagUsesTheChosenStyleAndConfirmingMarksIt) {
  SystemFileDimensions dims;
  dims.readTextBits = 8;
  dims.filesUsedBits = 8;
  dims.choiceBits = 1024;
  LoadSystemFile(dims);  // none is there: defaults, with empty bitmaps
  MarkChoiceTaken(3);
  CTextBrunch* list = NewTextBrunch();
  // Without an already-chosen look of its own a taken item keeps the normal one.
  list->AddItem("unstyled", 1, 3);
  EXPECT_FALSE(list->UsesChosenStyle(0));
  ChoiceStyle normal, chosen;
  normal.normalFrame = "frame";
  chosen.normalFrame = "frame_seen";
  list->SetItemStyles(normal, chosen, "");
  list->AddItem("old", 1, 3);
  list->AddItem("new", 2, 4);
  // Item 1 carries flag 3, marked above; item 2 carries flag 4, which stays unmarked until
  // Confirm(2) answers its value and marks it.
  EXPECT_TRUE(list->UsesChosenStyle(1));
  EXPECT_FALSE(list->UsesChosenStyle(2));
  EXPECT_FALSE(IsChoiceTaken(4));
  EXPECT_EQ(list->Confirm(2), 2);
  EXPECT_TRUE(IsChoiceTaken(4));
  FreeSystemImage();
}

}  // namespace
}  // namespace kirto
