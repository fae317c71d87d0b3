/*
 * Checks frame timing, waiting, pausing and play time against a virtual clock, so the expected
 * values are exact to the millisecond. The numbers rest on a frame of 17 ms. The clock's state is
 * shared by the whole process, so each test starts from a reset clock and zeroed play times.
 */
#include "common/frame_clock.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace kirto {
namespace {

class FrameClockTest : public ::testing::Test {
 protected:
  // The virtual clock starts at 5000 rather than 0, so a result that used the absolute time
  // instead of the time since the reset would stand out.
  void SetUp() override {
    platform::UseVirtualClock(true, 5000);
    ResetFrameClock();
    GetPlayTime1() = PlayTime{};
    GetPlayTime2() = PlayTime{};
  }
  void TearDown() override { platform::UseVirtualClock(false); }
};

TEST_F(FrameClockTest, SkipsOverdueFramesAndReportsThem) {
  platform::AdvanceVirtualClock(100);  // the real time lies 100 ms beyond frame time 0
  int32_t deadline = NextFrameDeadline();
  // Frames 17 to 85 are past and 102 is only 2 ms ahead, which makes six skipped. The next
  // deadline is 119, 19 ms after 100.
  EXPECT_EQ(GetOverdueFrameCount(), 6);
  EXPECT_EQ(GetFrameTime(), 102);
  EXPECT_EQ(deadline - GetClockElapsed(), 19);
  // The next call starts counting again.
  NextFrameDeadline();
  EXPECT_EQ(GetOverdueFrameCount(), 0);
}

TEST_F(FrameClockTest, FrameLessThanThreeMillisecondsAheadIsSkipped) {
  platform::AdvanceVirtualClock(15);  // slack 2: skipped
  NextFrameDeadline();
  EXPECT_EQ(GetOverdueFrameCount(), 1);
  ResetFrameClock();
  platform::AdvanceVirtualClock(14);  // slack 3: kept
  NextFrameDeadline();
  EXPECT_EQ(GetOverdueFrameCount(), 0);
}

TEST_F(FrameClockTest, WaitForFrameTime) {
  platform::DWORD before = platform::timeGetTime();
  EXPECT_EQ(WaitForFrameTime(GetClockElapsed() + 1), 1);
  EXPECT_EQ(platform::timeGetTime(), before);  // exactly 1 ms ahead: no sleep
  EXPECT_EQ(WaitForFrameTime(GetClockElapsed()), 0);
  // Sleeping stops 1 ms short, so a target 10 ms ahead moves the clock by 9.
  EXPECT_EQ(WaitForFrameTime(GetClockElapsed() + 10), 1);
  EXPECT_EQ(platform::timeGetTime() - before, 9u);  // sleeps until 1 ms before
}

TEST_F(FrameClockTest, PlayTimeCarriesOnlyPastAnHour) {
  struct Case {
    uint32_t start;
    uint32_t ms;
    int32_t hours;
  } cases[] = {{3599990, 7, 1}, {3599983, 3600000, 0}};
  for (const auto& c : cases) {
    GetPlayTime1() = PlayTime{c.start, 0};
    GetPlayTime2() = PlayTime{c.start, 0};
    AdvanceFrameClock();
    EXPECT_EQ(GetPlayTime1().milliseconds, c.ms) << c.start;
    EXPECT_EQ(GetPlayTime1().hours, c.hours) << c.start;
    EXPECT_EQ(GetPlayTime2().milliseconds, c.ms) << c.start;
  }
}

TEST_F(FrameClockTest, PauseMovesTheBaseSoNoFrameIsOverdue) {
  PauseFrameClock(true);
  platform::AdvanceVirtualClock(50);
  PauseFrameClock(true);  // a second pause keeps the first start
  platform::AdvanceVirtualClock(50);
  PauseFrameClock(false);
  PauseFrameClock(false);  // not paused: nothing changes
  // The whole 100 ms pause is taken out. Had the second pause call restarted it, 50 ms would
  // remain here.
  EXPECT_EQ(GetClockElapsed(), 0);
  NextFrameDeadline();
  EXPECT_EQ(GetOverdueFrameCount(), 0);
}

TEST_F(FrameClockTest, ResyncCarriesOneHourAtOnceAndFramesCarryTheRest) {
  platform::AdvanceVirtualClock(9000000);  // 2.5 hours blocked
  ResyncFrameClock();
  EXPECT_EQ(GetFrameTime(), 9000000);
  EXPECT_EQ(GetPlayTime1().hours, 1);
  // 9000000 less one hour of 3600000. The following frame adds 17 and carries the second hour,
  // leaving 1800017.
  EXPECT_EQ(GetPlayTime1().milliseconds, 5400000u);
  EXPECT_EQ(GetPlayTime2().milliseconds, 0u);
  AdvanceFrameClock();
  EXPECT_EQ(GetPlayTime1().hours, 2);
  EXPECT_EQ(GetPlayTime1().milliseconds, 1800017u);
  AdvanceFrameClock();
  EXPECT_EQ(GetPlayTime1().hours, 2);  // nothing lost, nothing carried twice
  EXPECT_EQ(GetPlayTime1().milliseconds, 1800034u);
}

}  // namespace
}  // namespace kirto
