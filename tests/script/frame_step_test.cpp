// The frame step's waits, the auto-advance schedule and the auto mode's wait time.
#include <gtest/gtest.h>

#include "common/frame_clock.h"
#include "platform/clock.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/frame_step.h"
#include "script/script_harness.h"
#include "script/script_lists.h"
#include "script/waits.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;
using testing::ScriptTest;

// Brings a script to a wait, then feeds StepFrame chosen frame times and checks when the wait ends
// and what the step returns. ScheduleAutoAdvance turns text speed, character count and voice
// length into AutoAdvanceDelay, which auto mode uses to end a click wait; timed waits take
// ModeWaitTime instead. WaitState, AdvanceModeFlags, UiLevel and the settings are globals that the
// steps read, so each test sets them before stepping. The frame time must be set before RunToWait,
// because a wait counts from it.
class FrameStep : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    platform::UseVirtualClock(true, 50000);
    GetSystemSettings() = SystemSettings{};
    ApplyDefaultSettings(1024, 768);
    // Cleared after the defaults are applied, so no option bit they may set can affect the delays.
    GetSystemSettings().messageOptionFlags = 0;
  }
  void TearDown() override {
    AdvanceModeFlags = 0;
    GetFrameClock().frameTime = 0;
    platform::UseVirtualClock(false);
    ScriptTest::TearDown();
  }
  // Replaces the whole word, so a call without bits also drops the voice rule chosen by an earlier
  // call.
  void SetTextSpeed(uint32_t speed, uint32_t bits = 0) { GetSystemSettings().textSpeedWord = speed | bits; }
  // Frames of 17 ms from t until the wait ends; the frame time at which it ended, or -1.
  static int32_t StepUntilEnded(int32_t t, int32_t limit) {
    // Any state other than the two waits counts as ended. Ends are therefore seen only on the 17
    // ms grid, and the expected times are the first grid point past the limit.
    for (; t <= limit; t += 17) {
      StepFrame(t, 0);
      if (WaitState != kWaitClick && WaitState != kWaitTimed) return t;
    }
    return -1;
  }
};

// Each character takes ten times the speed value, so 3 * 10 * 40 = 1200. Without option bits a
// non-zero voice length gives the shorter of the two times; bit 26 takes the longer, and a voice
// of 0 leaves the text time alone.
TEST_F(FrameStep, TheAutoDelayWeighsTheTextAgainstTheVoice) {
  // Speed 3 and 40 characters: the text takes 1200 ms.
  struct Case {
    uint32_t bits, voice, delay;
  } cases[] = {
      {0, 0, 1200},
      {1u << 26, 2000, 2000},  // the longer voice counts
      {0, 2000, 1200},
      {1u << 24, 1000, 1200},  // the text is kept when it is at least as long
      {0, 1000, 1000},
      {0, 1200, 1200},
  };
  for (const auto& c : cases) {
    SetTextSpeed(3, c.bits);
    ScheduleAutoAdvance(kScheduleNewMessage, c.voice, 40);
    EXPECT_EQ(AutoAdvanceDelay, c.delay) << std::hex << c.bits << " voice " << std::dec << c.voice;
  }
}

TEST_F(FrameStep, AddedTextLengthensTheDelayUnlessAVoiceDecides) {
  SetTextSpeed(3);
  ScheduleAutoAdvance(kScheduleNewMessage, 0, 40);
  ScheduleAutoAdvance(kScheduleAddedText, 0, 10);
  // The stored text grows from 40 to 50 characters, 50 * 30 = 1500 ms.
  EXPECT_EQ(AutoAdvanceDelay, 1500u);
  ScheduleAutoAdvance(kScheduleAddedText, 0, 0);
  EXPECT_EQ(AutoAdvanceDelay, 1500u) << "no text, no change";
  // Text that comes with a voice is weighed against it alone: 50 characters are 1500 ms.
  SetTextSpeed(3, 1u << 26);
  // Had these 50 characters been added to the 50 already stored, the text would take 3000 ms and
  // win over the voice; 2500 shows that the count starts afresh.
  ScheduleAutoAdvance(kScheduleAddedText, 2500, 50);
  EXPECT_EQ(AutoAdvanceDelay, 2500u);
  ScheduleAutoAdvance(kScheduleAddedText, 0, 30);
  EXPECT_EQ(AutoAdvanceDelay, 2500u) << "once a voice decides, more text changes nothing";
}

TEST_F(FrameStep, TheRecomputeUsesTheStoredLengthsAndTheClearKeepsTheDelay) {
  SetTextSpeed(2, 1u << 26);
  ScheduleAutoAdvance(kScheduleNewMessage, 900, 30);  // text 600 ms; the longer voice counts
  EXPECT_EQ(AutoAdvanceDelay, 900u);
  // Zeroed by hand, so the 900 below proves that the recompute works from the stored lengths and
  // not from the old delay.
  AutoAdvanceDelay = 0;
  ScheduleAutoAdvance(kScheduleRecompute, 0, 0);
  EXPECT_EQ(AutoAdvanceDelay, 900u);
  ScheduleAutoAdvance(kScheduleClear, 0, 0);
  // Clearing drops the lengths only. The delay changes at the next recompute, which then finds
  // nothing to add up.
  EXPECT_EQ(AutoAdvanceDelay, 900u);
  ScheduleAutoAdvance(kScheduleRecompute, 0, 0);
  EXPECT_EQ(AutoAdvanceDelay, 0u) << "nothing stored any more";
}

TEST_F(FrameStep, TheAutoModesWaitTimeByItsNibble) {
  SetTextSpeed(25);
  struct Case {
    uint32_t nibble, ms;
  } cases[] = {{0, 250}, {1, 1000}, {2, 3000}, {3, 5000}, {7, 3000}, {15, 3000}};
  // Nibble 0 derives the time from the text speed, 25 * 10 = 250 ms; 1, 2 and 3 choose fixed
  // times, and the larger values tried fall back to 3000.
  for (const auto& c : cases) {
    UpdateAutoMode(4, static_cast<int32_t>(c.nibble));
    EXPECT_EQ(ModeWaitTime(), c.ms) << c.nibble;
  }
}

TEST_F(FrameStep, AClickWaitWithoutLengthLastsUntilSomethingEndsIt) {
  ASSERT_TRUE(LoadSource("clickwait 0\nquit\n"));
  GetFrameClock().frameTime = 1000;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(StepUntilEnded(1017, 60000), -1) << "no time-out, no auto mode";
  AdvanceModeFlags |= kAdvanceCtrlSkip;
  EXPECT_EQ(StepFrame(60017, 0), 1);
  EXPECT_EQ(WaitState, kWaitNone) << "the skip key ends it";
}

TEST_F(FrameStep, AutoReleaseWaitsForAClickWaitThatEndsAtLevelZero) {
  // Static so that the lambda can reach it without a capture; it outlives the test, hence the
  // clear before use.
  static std::vector<int32_t> deleted;
  deleted.clear();
  SetAutoReleaseObjectDeleter([](int32_t id) { deleted.push_back(id); });
  ASSERT_TRUE(LoadSource("clickwait 0\nclickwait 0\nquit\n"));
  UiLevel = 1;
  ASSERT_EQ(AddAutoRelease(40, 1, 1, 1), 1);
  EXPECT_FALSE(RunToWait());
  // The skip ends the wait at level 1, where the entry has to survive; the same skip at level 0
  // further down releases object 40.
  AdvanceModeFlags |= kAdvanceCtrlSkip;
  EXPECT_EQ(StepFrame(1017, 0), 1);
  EXPECT_EQ(WaitState, kWaitNone);
  EXPECT_TRUE(deleted.empty()) << "a click wait ended at level 1 keeps the object";
  EXPECT_EQ(CountAutoReleaseEntries(), 1);
  AdvanceModeFlags = 0;
  UiLevel = 0;
  EXPECT_FALSE(RunToWait());
  AdvanceModeFlags |= kAdvanceCtrlSkip;
  EXPECT_EQ(StepFrame(1034, 0), 1);
  EXPECT_EQ(WaitState, kWaitNone);
  EXPECT_EQ(deleted, std::vector<int32_t>{40});
  EXPECT_EQ(CountAutoReleaseEntries(), 0);
  // Taken out again so that later tests do not record into this list.
  SetAutoReleaseObjectDeleter(nullptr);
}

TEST_F(FrameStep, AClickWaitTimesOut) {
  ASSERT_TRUE(LoadSource("clickwait 300\nquit\n"));
  GetFrameClock().frameTime = 1000;
  EXPECT_FALSE(RunToWait());
  // The frame at 1289 is 289 ms on and still waits; the next, at 1306, is 306 ms on.
  EXPECT_EQ(StepUntilEnded(1017, 5000), 1306) << "the first frame more than 300 ms on";
}

TEST_F(FrameStep, AutoModeEndsAClickWaitAfterTheComputedDelay) {
  ASSERT_TRUE(LoadSource("clickwait 0\nquit\n"));
  GetFrameClock().frameTime = 1000;
  EXPECT_FALSE(RunToWait());
  SetTextSpeed(3);
  ScheduleAutoAdvance(kScheduleNewMessage, 0, 40);  // 1200 ms from frame time 1000
  UpdateAutoMode(6, 0);
  // 2190 is 1190 ms after the start and 2207 is 1207, so the latter is the first past the 1200 ms
  // delay.
  EXPECT_EQ(StepUntilEnded(1017, 5000), 2207) << "the first frame more than 1200 ms on";
  ScheduleAutoAdvance(kScheduleRecompute, 0, 0);
  EXPECT_EQ(AutoAdvanceDelay, 0u) << "the ending cleared the stored lengths";

  // A length of its own decides over auto mode.
  ASSERT_TRUE(LoadSource("clickwait 100\nquit\n"));
  GetFrameClock().frameTime = 1000;
  UpdateAutoMode(6, 0);
  // Far longer than the script's own 100 ms, so ending at 1102 shows which of the two was used.
  AutoAdvanceDelay = 5000;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(StepUntilEnded(1017, 5000), 1102);
}

TEST_F(FrameStep, ATimedWaitInAutoModeTakesTheModesWaitTime) {
  ASSERT_TRUE(LoadSource("wait 0\nquit\n"));
  GetFrameClock().frameTime = 1000;
  EXPECT_FALSE(RunToWait());
  // This chooses the time without switching auto mode on; the later call with 6 switches it on and
  // keeps the chosen 1000 ms.
  UpdateAutoMode(4, 1);  // 1000 ms
  EXPECT_EQ(StepUntilEnded(1017, 3000), -1) << "auto mode is off";
  ASSERT_TRUE(LoadSource("wait 0\nquit\n"));
  EXPECT_FALSE(RunToWait());
  UpdateAutoMode(6, 0);
  EXPECT_EQ(StepUntilEnded(1017, 3000), 2003);
}

TEST_F(FrameStep, TheStepReportsWhatTheLoopDoes) {
  struct Case {
    int32_t wait, result, after;
  } cases[] = {
      {kWaitNone, 0, kWaitNone},
      {kWaitQuit, -1, kWaitQuit},
      {kWaitForHandler, 0, kWaitForHandler},
      {kWaitRedrawThenRun, 1, kWaitNone},
      {kWaitRun, 1, kWaitNone},
      {kWaitSaveTooNew, -2, kWaitSaveTooNew},
      {14, 0, 14},  // nothing sets it; only a handler call moves on
      // The end of a reveal with no reveal running.
      {kWaitRevealEnd, 1, kWaitNone},
      {kWaitRevealThenClick, 1, kWaitClick},
      // Waits whose owner has nothing running end.
      {kWaitMotion, 0, kWaitNone},
      {kWaitTransition, 1, kWaitNone},
      {kWaitMovie, 0, kWaitNone},
      {kWaitScreenTiles, 1, kWaitNone},
      {kWaitFrameOverlay, 1, kWaitNone},
      {kWaitGroupMotion, 0, kWaitNone},
      {kWaitMessageWindowFade, 0, kWaitNone},
      {kWaitMessageWindowOpen, 1, kWaitNone},
      // Waits that nothing could ever end without their owner end instead of locking.
      {kWaitChoice, 0, kWaitNone},
      {kWaitButtonSet0, 0, kWaitNone},
      {kWaitButtonPress, 0, kWaitNone},
      {kWaitBacklogLineUp, 0, kWaitNone},
      {kWaitBacklogLineDown, 0, kWaitNone},
      {kWaitSystemMenuClose, 0, kWaitNone},
  };
  for (const auto& c : cases) {
    // The state is written directly with no script behind it, so every wait's owner is idle. Both
    // columns matter: a motion wait ends with result 0, a transition wait with 1.
    WaitState = c.wait;
    EXPECT_EQ(StepFrame(1000, 0), c.result) << c.wait;
    EXPECT_EQ(WaitState, c.after) << c.wait;
  }
}

TEST_F(FrameStep, SkippingEndsARevealWaitWithoutTheClickWait) {
  // Without skipping the same wait turns into a click wait, as in the table above; here it must go
  // straight to none, or skipping would stop at each message.
  AdvanceModeFlags = kAdvanceSkipAll;
  WaitState = kWaitRevealThenClick;
  EXPECT_EQ(StepFrame(1000, 0), 1);
  EXPECT_EQ(WaitState, kWaitNone);
}

TEST_F(FrameStep, TheRealClockTimerEndsOnTheRealClock) {
  ResetFrameClock();
  ASSERT_TRUE(LoadSource("stamp\ntimer 200\nquit\n"));
  EXPECT_FALSE(RunToWait());
  platform::Sleep(150);
  // Only 150 of the 200 ms have passed, so even a huge frame time leaves the timer waiting. The
  // result is 1 although the wait goes on.
  EXPECT_EQ(StepFrame(100000, 0), 1) << "the frame time does not count";
  EXPECT_EQ(WaitState, kWaitTimer);
  platform::Sleep(60);
  // Now 210 ms have passed, and a frame time of 0 does not hold the timer back.
  StepFrame(0, 0);
  EXPECT_EQ(WaitState, kWaitNone);
}

TEST_F(FrameStep, ReadTextSkippingWaitsForReadText) {
  UpdateSkipMode(0, 1);
  UpdateSkipMode(11, 0);
  // Asks for skipping of read text while the text is unread, so the flag stays clear. The request
  // is remembered: it is not repeated below, yet the flag appears once a read text has started.
  UpdateSkipMode(0xFFFF0001, 0);
  EXPECT_EQ(AdvanceModeFlags & kAdvanceSkipRead, 0u) << "the current text is unread";
  UpdateSkipMode(10, 0);  // a read text starts
  UpdateSkipMode(11, 0);
  EXPECT_NE(AdvanceModeFlags & kAdvanceSkipRead, 0u);
  UpdateSkipMode(8, 0);
  EXPECT_EQ(AdvanceModeFlags & 0xFF, 0u);
}

}  // namespace
}  // namespace kirto
