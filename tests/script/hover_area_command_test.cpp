// The hover-area commands in a running scenario: the handlers run as calls from the
// recorded pointer move of the main loop and return into the interrupted wait.
#include <gtest/gtest.h>

#include "platform/types.h"
#include "script/script_harness.h"
#include "ui/hit_regions.h"
#include "ui/hover_area.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;

// Moves a pointer over areas made by a script and counts the handler runs in script variables.
// Point records a position and handles it at once; crossing an area's edge redirects the script to
// the enter or leave handler and returns 1. RunToWait must then follow, to run the handler to its
// `ret` and bring the script back to its halt before the next move.
class HoverAreaCommands : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ResetHitRegionList();
    ResetHoverAreaList();
  }
  void TearDown() override {
    DeleteAllHoverAreas();
    DeleteAllHitRegions();
    ScriptTest::TearDown();
  }
  static int Point(int32_t x, int32_t y) {
    RecordPointerMove(platform::MAKELPARAM(x, y));
    return HandleRecordedPointerMove();
  }
};

TEST_F(HoverAreaCommands, HandlersRunOnceAsCallsAndTheWaitResumes) {
  ASSERT_TRUE(LoadSource(R"(
      0x01070008 4 100 100 50 50 enter leave
      set v1[0] res
      0x01070008 5 0 0 0x7FFFFFF 0x7FFFFFF enter leave   ; extremes wrap, never overflow
      0x01070102 5
    wait_here:
      halt
      jump wait_here
    enter:
      inc v1[1]
      ret
    leave:
      inc v1[2]
      0x01070204 4 200 0          ; moved from its own leave handler
      ret
  )"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 4);
  EXPECT_EQ(FindHoverArea(5), nullptr);
  EXPECT_EQ(Point(10, 10), 0);
  EXPECT_EQ(Point(120, 120), 1);
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(1), 1);
  // A move within the area crosses no edge, so no handler is called a second time.
  EXPECT_EQ(Point(125, 125), 0);  // still inside
  EXPECT_EQ(Point(10, 10), 1);
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(2), 1);
  // The leave handler shifts the area by 200, from 100 to 300, so x = 320 now counts as entering
  // it.
  EXPECT_EQ(FindHoverArea(4)->left, 300);
  EXPECT_EQ(Point(320, 120), 1);
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(1), 2);
  EXPECT_EQ(GetCallStackDepth(), 0);
}

TEST_F(HoverAreaCommands, AreasAreMadeAtTheCurrentLevel) {
  ASSERT_TRUE(LoadSource(R"(
      0x01070008 1 0 0 50 50 enter enter
      halt
    enter:
      inc v1[1]
      ret
  )"));
  UiLevel = 2;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(FindHoverArea(1)->level, 2);
  // The area belongs to level 2, so the same point inside it calls nothing at level 0.
  UiLevel = 0;
  EXPECT_EQ(Point(10, 10), 0);
}

}  // namespace
}  // namespace kirto
