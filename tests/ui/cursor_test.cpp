/*
 * Runs the cursor controller frame by frame through UpdateCursor: the glide to a target, the
 * hiding of a still pointer and the choice of system shape. Each test has its own window and
 * controller. The system pointer works in screen coordinates while glide targets are client ones,
 * so the tests convert between the two.
 */
#include "ui/cursor.h"

#include <gtest/gtest.h>

#include "common/main_window.h"
#include "platform/window.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

using namespace platform;

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEX wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "cursor-test";
    RegisterClassEx(wc);
    window_ = CreateWindowEx(0, "cursor-test", "", 0x90CB0000, 0, 0, 1030, 666, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window_, nullptr);
    ResetHitRegionList();
    CreateCursorController(window_);
  }
  // The controller was created for this window, so it goes first; a window class can be
  // unregistered only after its last window is destroyed.
  void TearDown() override {
    DestroyCursorController();
    DeleteAllHitRegions();
    DestroyWindow(window_);
    UnregisterClass("cursor-test");
  }
  POINT ClientPointer() {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(window_, &p);
    return p;
  }
  HWND window_ = nullptr;
};

TEST_F(Cursor, AGlideAtSpeedOneHundredReachesItsTargetOnTheSeventeenthFrame) {
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  // Starting at the client origin makes the first step measurable: 77% of the way to x 500 is 385.
  SetCursorPos(origin.x + 0, origin.y + 0);
  SetCursorGlideSpeed(100);
  StartCursorGlide(500, 300);
  int frames = 0;
  POINT first{};
  // The limit of 100 frames ends the loop even if the glide does not finish.
  while (IsCursorGliding() && frames < 100) {
    UpdateCursor();
    if (++frames == 1) first = ClientPointer();
  }
  EXPECT_EQ(frames, 17);
  // The first step jumps about 77% of the way (t = 34.33 / 50).
  EXPECT_NEAR(first.x, 385, 2);
  POINT end = ClientPointer();
  EXPECT_EQ(end.x, 500);
  EXPECT_EQ(end.y, 300);
}

TEST_F(Cursor, AboveFiveThousandTheGlideTakesOneStepAndZeroDisablesIt) {
  SetCursorGlideSpeed(10000);
  StartCursorGlide(200, 100);
  UpdateCursor();
  EXPECT_FALSE(IsCursorGliding());
  EXPECT_EQ(ClientPointer().x, 200);
  // At speed 0 the start itself is ignored, so no update is needed before the check.
  SetCursorGlideSpeed(0);
  StartCursorGlide(10, 10);
  EXPECT_FALSE(IsCursorGliding());
}

TEST_F(Cursor, AutoHideHidesAfterTheStillFramesAndNeverWhileAButtonIsHeld) {
  SetCursorAutoHideFrames(120);
  // The 119th still frame leaves the pointer shown and the 120th hides it. A reported move brings
  // it back at the next update.
  for (int i = 0; i < 119; ++i) UpdateCursor();
  EXPECT_TRUE(IsCursorSystemPointerShown());
  UpdateCursor();
  EXPECT_FALSE(IsCursorSystemPointerShown());
  CursorPointerMoved(5, 5);
  UpdateCursor();
  EXPECT_TRUE(IsCursorSystemPointerShown());

  // 300 frames are far past the limit of 120, so only the held button keeps the pointer shown. A
  // release answers true once; a second one without a press answers false.
  CursorLeftButtonDown(0);
  for (int i = 0; i < 300; ++i) UpdateCursor();
  EXPECT_TRUE(IsCursorSystemPointerShown());
  EXPECT_TRUE(CursorLeftButtonUp());
  EXPECT_FALSE(CursorLeftButtonUp());

  // A shown choice keeps the pointer.
  SetCursorNoAutoHide(1);
  for (int i = 0; i < 200; ++i) UpdateCursor();
  EXPECT_TRUE(IsCursorSystemPointerShown());
}

TEST_F(Cursor, OnlyShapesZeroAndOneExist) {
  EXPECT_TRUE(SetSystemCursorShape(nullptr, 0));
  EXPECT_TRUE(SetSystemCursorShape(nullptr, 1));
  EXPECT_FALSE(SetSystemCursorShape(nullptr, 2));
}

}  // namespace
}  // namespace kirto
