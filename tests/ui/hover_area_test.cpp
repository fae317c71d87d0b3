// Hover areas through the real pointer dispatch of the hit regions: entering and leaving,
// the order among areas, levels, re-arming and the save block.
#include "ui/hover_area.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/byte_io.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

class HoverAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHitRegionList();
    ResetHoverAreaList();
  }
  void TearDown() override {
    DeleteAllHoverAreas();
    DeleteAllHitRegions();
  }
  // The handler offsets one pointer move queues, in order.
  static std::vector<int32_t> Move(int32_t x, int32_t y, int32_t level = 0) {
    DispatchPointerMove(x, y, level);
    std::vector<int32_t> values;
    int32_t value = 0, code = 0;
    while ((code = PopInputEvent(&value)) != 0) {
      EXPECT_EQ(code, kInputEventHoverArea);
      values.push_back(value);
    }
    return values;
  }
  using V = std::vector<int32_t>;
};

TEST_F(HoverAreas, EnteringAndLeavingRunEachHandlerOnce) {
  ASSERT_NE(DefineHoverArea(7, 100, 100, 200, 150, 11, 12, 0), nullptr);
  EXPECT_EQ(Move(50, 50), V{});
  EXPECT_EQ(Move(100, 100), V{11});  // the top-left corner is inside
  EXPECT_EQ(Move(150, 120), V{});    // still inside: no second entry
  EXPECT_EQ(Move(200, 120), V{12});  // right is exclusive
  EXPECT_EQ(Move(300, 300), V{});
  EXPECT_EQ(Move(199, 149), V{11});
  // The pointer over the window's frame is recorded off the screen: that is a leave too.
  EXPECT_EQ(Move(-1, -1), V{12});
}

TEST_F(HoverAreas, OverlappingAreasFireInRegionOrderWhileTheirRegionsAreReplaced) {
  // Each entry frees the region being scanned and makes a new one: the scan must survive
  // that and must not test the new regions in the same move.
  DefineHoverArea(1, 0, 0, 100, 100, 101, 201, 0);
  DefineHoverArea(2, 0, 0, 100, 100, 102, 202, 0);
  DefineHoverArea(3, 0, 0, 100, 100, 103, 203, 0);
  // Among equal priorities the newest region comes first, so the last area enters first;
  // each inside region goes in front of the older inside ones, so leaving runs the other
  // way round.
  EXPECT_EQ(Move(50, 50), (V{103, 102, 101}));
  EXPECT_EQ(Move(50, 60), V{});
  EXPECT_EQ(Move(500, 500), (V{201, 202, 203}));
}

TEST_F(HoverAreas, AnAreaReactsOnlyAtItsLevel) {
  DefineHoverArea(1, 0, 0, 100, 100, 10, 20, 1);
  EXPECT_EQ(Move(50, 50, 0), V{});
  EXPECT_EQ(Move(60, 50, 1), V{10});
  EXPECT_EQ(Move(500, 500, 0), V{});  // left while another level runs: nothing yet
  EXPECT_EQ(Move(500, 510, 1), V{20});
}

TEST_F(HoverAreas, RedefiningAndMovingReArmAndKeepPlaceAndLevel) {
  DefineHoverArea(1, 0, 0, 100, 100, 10, 20, 2);
  DefineHoverArea(2, 0, 0, 50, 50, 30, 40, 2);
  EXPECT_EQ(Move(10, 10, 2), (V{30, 10}));

  // Defined again with another level: the level stays, the place in the list too, and
  // it waits for the pointer again, so the next move inside enters once more.
  HoverArea* again = DefineHoverArea(1, 0, 0, 200, 200, 11, 21, 0);
  EXPECT_EQ(again, FirstHoverArea());
  EXPECT_EQ(again->level, 2);
  EXPECT_EQ(Move(12, 10, 2), V{11});

  // Moved while the pointer is inside: waiting again, and the new rectangle counts.
  MoveHoverArea(2, 100, 100);
  EXPECT_EQ(FindHoverArea(2)->left, 100);
  EXPECT_EQ(FindHoverArea(2)->bottom, 150);
  EXPECT_EQ(Move(12, 12, 2), V{});
  EXPECT_EQ(Move(120, 120, 2), V{30});
  // A move by the extremes wraps instead of overflowing.
  MoveHoverArea(2, 0x7FFFFFFF, 0);
  EXPECT_EQ(FindHoverArea(2)->left, static_cast<int32_t>(100u + 0x7FFFFFFFu));
}

TEST_F(HoverAreas, DeletingDropsTheAreaItsRegionsAndItsQueuedEvents) {
  DefineHoverArea(1, 0, 0, 100, 100, 10, 20, 0);
  DefineHoverArea(2, 0, 0, 100, 100, 30, 40, 0);
  ASSERT_TRUE(DispatchPointerMove(5, 5, 0));
  DeleteHoverArea(2);  // its entry is still queued
  int32_t value = 0;
  EXPECT_EQ(PopInputEvent(&value), kInputEventHoverArea);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(PopInputEvent(&value), 0);
  EXPECT_EQ(FindHoverArea(2), nullptr);
  DeleteHoverArea(2);  // no such key: nothing
  EXPECT_EQ(Move(500, 500), V{20});
  DeleteHoverArea(1);
  EXPECT_EQ(FirstHitRegion(), nullptr);
  EXPECT_EQ(FirstHoverArea(), nullptr);
}

TEST_F(HoverAreas, AnAreaOffTheScreenNeverEnters) {
  DefineHoverArea(1, 2000, 0, 2100, 100, 10, 20, 0);
  DefineHoverArea(2, 0, 0, -5, 100, 30, 40, 0);  // negative width: empty
  EXPECT_EQ(Move(2050, 50), V{});
  EXPECT_EQ(Move(0, 50), V{});
}

TEST_F(HoverAreas, TheSaveBlockRoundTripsInListOrder) {
  DefineHoverArea(5, 1, 2, 3, 4, 50, 51, 0);
  DefineHoverArea(3, 10, 20, 30, 40, 30, 31, 1);
  DefineHoverArea(9, 0, 0, 100, 100, 90, 91, -1);
  ASSERT_EQ(SaveHoverAreas(nullptr, 0), 100u);
  std::vector<uint8_t> block(100);
  EXPECT_EQ(SaveHoverAreas(block.data(), 99), 0u);
  ASSERT_EQ(SaveHoverAreas(block.data(), block.size()), 100u);
  EXPECT_EQ(LoadLe32(block.data()), 3u);
  EXPECT_EQ(LoadLe32(block.data() + 4 + 32 + 24), 3u);  // the second record's key

  DeleteAllHoverAreas();
  DefineHoverArea(77, 0, 0, 10, 10, 1, 2, 0);
  ASSERT_EQ(LoadHoverAreas(block.data(), block.size()), 100u);
  EXPECT_EQ(FindHoverArea(77), nullptr);
  const int32_t keys[] = {5, 3, 9};
  const HoverArea* a = FirstHoverArea();
  for (int32_t key : keys) {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->key, key);
    a = a->next;
  }
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(FindHoverArea(3)->level, 1);
  EXPECT_EQ(FindHoverArea(3)->bottom, 40);
  // Loaded areas wait for the pointer, at their own levels.
  EXPECT_EQ(Move(50, 50, 1), V{90});

  // A count beyond the bytes, or a cut block, is refused and keeps the areas.
  StoreLe32(block.data(), 4);
  EXPECT_EQ(LoadHoverAreas(block.data(), block.size()), 0u);
  EXPECT_EQ(LoadHoverAreas(block.data(), 3), 0u);
  EXPECT_NE(FindHoverArea(9), nullptr);
}

}  // namespace
}  // namespace kirto
