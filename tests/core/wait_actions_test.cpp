// What a click, Enter and the other inputs left over by hooks and controls do to each wait.
#include <gtest/gtest.h>

#include "core/window_proc.h"
#include "platform/keys.h"
#include "platform/types.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/control_flow.h"
#include "script/event_hooks.h"
#include "script/interpreter.h"
#include "support/player_state.h"

namespace kirto {
namespace {

// Every test starts from default settings with the message options off, so a click leaves the
// advance modes alone unless a test turns the options on. WaitState and AdvanceModeFlags are
// globals and are put back to 0 afterwards.
class WaitActions : public ::testing::Test {
 protected:
  void SetUp() override {
    GetSystemSettings() = SystemSettings{};
    ApplyDefaultSettings(1024, 768);
    GetSystemSettings().messageOptionFlags = 0;
    support::ResetPlayerState();
  }
  void TearDown() override {
    WaitState = 0;
    AdvanceModeFlags = 0;
  }
};

// Enter and a click must give the same result in each row. kWaitRevealThenClick needs two inputs
// to end: the first leaves kWaitClick, which the second turns into kWaitNone.
TEST_F(WaitActions, EachWaitByEnterAndByClick) {
  struct Case {
    int32_t wait;
    // Goes into ClickSkipsWait. The transition and the frame overlay appear with both values: 1
    // lets the input end them, 0 leaves them running.
    int click_skips;
    int32_t after_enter, after_click;
  } cases[] = {
      {kWaitNone, 0, kWaitNone, kWaitNone},
      {kWaitClick, 0, kWaitNone, kWaitNone},
      {kWaitTimed, 0, kWaitNone, kWaitNone},
      {kWaitRevealEnd, 0, kWaitNone, kWaitNone},
      {kWaitRevealThenClick, 0, kWaitClick, kWaitClick},
      {kWaitMotion, 1, kWaitMotion, kWaitMotion},  // no motion controller to finish
      {kWaitTransition, 1, kWaitRun, kWaitRun},
      {kWaitTransition, 0, kWaitTransition, kWaitTransition},
      {kWaitMessageWindowFade, 1, kWaitRedrawThenRun, kWaitRedrawThenRun},
      {kWaitScreenTiles, 1, kWaitRun, kWaitRun},
      {kWaitFrameOverlay, 1, kWaitRedrawThenRun, kWaitRedrawThenRun},
      {kWaitFrameOverlay, 0, kWaitFrameOverlay, kWaitFrameOverlay},
      {kWaitGroupMotion, 1, kWaitGroupMotion, kWaitGroupMotion},
      {kWaitMessageWindowOpen, 0, kWaitMessageWindowOpen, kWaitMessageWindowOpen},
      {kWaitQuit, 0, kWaitQuit, kWaitQuit},
      {kWaitForHandler, 0, kWaitForHandler, kWaitForHandler},
      {kWaitTimer, 0, kWaitTimer, kWaitTimer},
      {kWaitChoice, 0, kWaitChoice, kWaitChoice},
      {kWaitButtonSet0, 0, kWaitButtonSet0, kWaitButtonSet0},
      {kWaitButtonPress, 0, kWaitButtonPress, kWaitButtonPress},
      {kWaitMovie, 0, kWaitMovie, kWaitMovie},
      {kWaitSystemMenuClose, 0, kWaitSystemMenuClose, kWaitSystemMenuClose},
  };
  for (const auto& c : cases) {
    ClickSkipsWait = c.click_skips;
    WaitState = c.wait;
    OnEnterKey();
    EXPECT_EQ(WaitState, c.after_enter) << "Enter on " << c.wait;
    // Set again because Enter may already have ended the wait, and the click has to meet the same
    // starting state.
    WaitState = c.wait;
    OnLeftButtonUp(0, 0);
    EXPECT_EQ(WaitState, c.after_click) << "click on " << c.wait;
  }
}

TEST_F(WaitActions, TheRevealWaitsLoseTheirLength) {
  for (int32_t wait : {kWaitRevealEnd, kWaitRevealThenClick}) {
    // A length the click has to overwrite. It goes for kWaitRevealEnd too, although that wait ends
    // in kWaitNone with no click wait after it.
    LevelWaitLength.Set(0, 500);
    WaitState = wait;
    OnLeftButtonUp(0, 0);
    EXPECT_EQ(LevelWaitLength.Get(0), 0xFFFFFFFFu) << wait << ": the click wait that follows has no time-out";
  }
}

TEST_F(WaitActions, AClickStopsTheModesEvenWhereEnterDoesNothing) {
  // Both option bits are on, so one click clears both modes at once; the test does not tell which
  // bit governs which mode.
  GetSystemSettings().messageOptionFlags = 0x3;
  for (int32_t wait : {kWaitForHandler, kWaitTimer, 1001}) {
    AdvanceModeFlags = kAdvanceSkipAll | kAdvanceAuto;
    WaitState = wait;
    // Enter comes first, while the modes are still set. After the click there would be nothing
    // left to show that Enter spares them.
    OnEnterKey();
    EXPECT_EQ(AdvanceModeFlags, kAdvanceSkipAll | kAdvanceAuto) << wait;
    OnLeftButtonUp(0, 0);
    EXPECT_EQ(AdvanceModeFlags, 0u) << wait;
    EXPECT_EQ(WaitState, wait);
  }
  // Without the options the modes stay.
  GetSystemSettings().messageOptionFlags = 0;
  // Ending the wait and stopping the modes are separate effects: with the options off, the click
  // still ends kWaitClick but both modes survive.
  AdvanceModeFlags = kAdvanceSkipAll | kAdvanceAuto;
  WaitState = kWaitClick;
  OnLeftButtonUp(0, 0);
  EXPECT_EQ(WaitState, kWaitNone);
  EXPECT_EQ(AdvanceModeFlags, kAdvanceSkipAll | kAdvanceAuto);
}

TEST_F(WaitActions, AMovieStopsOnRightMiddleAndSpaceOnly) {
  struct Case {
    const char* input;
    // Lambdas without captures convert to this plain function pointer, which lets handlers with
    // different parameters share one table. The wheel row puts its delta of 120, one notch, in the
    // high word of the parameter.
    int (*send)();
    int32_t after;
  } cases[] = {
      {"right", [] { return OnRightButtonUp(); }, kWaitNone},
      {"middle", [] { return OnMiddleButtonUp(); }, kWaitNone},
      {"space", [] { return OnSpaceKey(); }, kWaitNone},
      {"enter", [] { return OnEnterKey(); }, kWaitMovie},
      {"left", [] { return OnLeftButtonUp(0, 0); }, kWaitMovie},
      {"wheel", [] { return OnMouseWheel(static_cast<platform::WPARAM>(120) << 16, 0); }, kWaitMovie},
      {"a key", [] { return OnOtherKey('A'); }, kWaitMovie},
  };
  for (const auto& c : cases) {
    WaitState = kWaitMovie;
    c.send();
    EXPECT_EQ(WaitState, c.after) << c.input;
  }
  // Pointer moves and paging keys are dropped during a movie rather than kept, so none is left
  // over for the wait that follows it.
  WaitState = kWaitMovie;
  RecordPointerMove(5);
  RecordPagingKey(platform::VK_NEXT);
  EXPECT_FALSE(HasRecordedPointerMove());
  EXPECT_FALSE(HasRecordedKey());
}

}  // namespace
}  // namespace kirto
