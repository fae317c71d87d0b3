// The window messages the procedure handles without a scenario: placement, the cursor,
// the activation click's answer and the menu command.
#include <gtest/gtest.h>

#include "core/window_proc.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/interpreter.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using namespace platform;

int32_t Pack(int32_t x, int32_t y) { return static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (y & 0xFFFF)); }

class WindowMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    GetSystemSettings() = SystemSettings{};
    ApplyDefaultSettings(1024, 768);
    GetSystemSettings().configFlags &= ~kConfigFullScreen;
    support::ResetPlayerState();
  }
  void TearDown() override { AdvanceModeFlags = 0; }
  static LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return MainWindowProc(nullptr, message, wparam, lparam);
  }
};

TEST_F(WindowMessages, AWindowedMoveStoresTheOuterCornerUnlessTheSwitchMadeIt) {
  // The client origin comes in; the position kept is that of the outer frame.
  Send(WM_MOVE, 0, MAKELPARAM(100, 50));
  EXPECT_EQ(GetSystemSettings().windowPosition, Pack(97, 24));
  Send(WM_MOVE, 0, MAKELPARAM(-200, 10));
  EXPECT_EQ(GetSystemSettings().windowPosition, Pack(-203, -16)) << "signed halves";

  // To full screen and back: the way back places the window itself.
  Send(kWindowMessageToggleFullScreen, 1, 0);
  Send(kWindowMessageToggleFullScreen, 0, 0);
  const int32_t placed = GetSystemSettings().windowPosition;
  Send(WM_MOVE, 0, MAKELPARAM(300, 300));
  EXPECT_EQ(GetSystemSettings().windowPosition, placed) << "the switch's own move";
  Send(WM_MOVE, 0, MAKELPARAM(300, 300));
  EXPECT_EQ(GetSystemSettings().windowPosition, Pack(297, 274));
}

TEST_F(WindowMessages, TheCursorMessageDrivesTheDisplayCountAcrossZero) {
  while (ShowCursor(TRUE) < 3) {
  }
  Send(kWindowMessageShowCursor, 0);
  EXPECT_EQ(ShowCursor(TRUE), 0) << "hidden: the count was -1";
  ShowCursor(FALSE);
  for (int i = 0; i < 4; ++i) ShowCursor(FALSE);
  Send(kWindowMessageShowCursor, 1);
  EXPECT_EQ(ShowCursor(FALSE), -1) << "shown: the count was 0";
  ShowCursor(TRUE);
}

TEST_F(WindowMessages, OnlyAClientAreaClickOnTheWindowItselfActivatesByClick) {
  // The window argument is null here, so the window "itself" is a null first parameter.
  EXPECT_EQ(Send(WM_MOUSEACTIVATE, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)), MA_ACTIVATE);
  Send(WM_LBUTTONUP, 0, 0);  // the activation click's release: consumed
  EXPECT_EQ(Send(WM_MOUSEACTIVATE, 0, MAKELPARAM(2, WM_LBUTTONDOWN)), 0) << "the caption";
  EXPECT_EQ(Send(WM_MOUSEACTIVATE, 1, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)), 0) << "another window";
}

TEST_F(WindowMessages, TheMenuCommandStartsReadTextSkippingAndAltKeysAreSwallowed) {
  Send(WM_COMMAND, 40003);
  EXPECT_EQ(AdvanceModeFlags, 0u);
  Send(WM_COMMAND, 40004);
  EXPECT_EQ(AdvanceModeFlags, kAdvanceSkipRead);
  // Alt+Space (the system menu) and other Alt keys do nothing at all.
  EXPECT_EQ(Send(WM_SYSKEYDOWN, ' ', 1 << 29), 0);
  EXPECT_EQ(Send(WM_SYSKEYDOWN, 'X', 1 << 29), 0);
}

}  // namespace
}  // namespace kirto
