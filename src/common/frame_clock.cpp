#include "common/frame_clock.h"

#include "platform/clock.h"

namespace kirto {
namespace {

FrameClock clock_state;
PlayTime play_time_1;
PlayTime play_time_2;

void AddToPlayTime(PlayTime& p, uint32_t ms) {
  p.milliseconds += ms;
  // An hour is carried only past 3,600,000, and only one at a time: a larger excess is
  // carried by the following frames.
  if (p.milliseconds > kMillisecondsPerHour) {
    p.hours += 1;
    p.milliseconds -= kMillisecondsPerHour;
  }
}

}  // namespace

FrameClock& GetFrameClock() { return clock_state; }
PlayTime& GetPlayTime1() { return play_time_1; }
PlayTime& GetPlayTime2() { return play_time_2; }

void ResetFrameClock() {
  clock_state.frameTime = 0;
  clock_state.pauseStart = 0;
  clock_state.overdueFrames = 0;
  clock_state.paused = 0;
  clock_state.base = platform::timeGetTime();
}

int32_t GetFrameTime() { return clock_state.frameTime; }

int32_t GetClockElapsed() { return static_cast<int32_t>(platform::timeGetTime() - clock_state.base); }

int32_t NextFrameDeadline() {
  clock_state.overdueFrames = 0;
  for (;;) {
    uint32_t now = platform::timeGetTime();
    int32_t slack = static_cast<int32_t>(clock_state.base + static_cast<uint32_t>(clock_state.frameTime) - now) +
                    kFrameLength;
    if (slack >= kOverdueThreshold) break;
    clock_state.overdueFrames += 1;
    clock_state.frameTime += kFrameLength;
  }
  return clock_state.frameTime + kFrameLength;
}

int32_t GetOverdueFrameCount() { return clock_state.overdueFrames; }

void AdvanceFrameClock() {
  clock_state.frameTime += kFrameLength;
  AddToPlayTime(play_time_1, kFrameLength);
  AddToPlayTime(play_time_2, kFrameLength);
}

void PauseFrameClock(bool on) {
  uint32_t now = platform::timeGetTime();
  if (on) {
    if (!clock_state.paused) {
      clock_state.pauseStart = now;
      clock_state.paused = 1;
    }
  } else if (clock_state.paused) {
    clock_state.base += now - clock_state.pauseStart;
    clock_state.paused = 0;
  }
}

void ResyncFrameClock() {
  uint32_t now = platform::timeGetTime();
  uint32_t blocked = now - clock_state.base - static_cast<uint32_t>(clock_state.frameTime);
  AddToPlayTime(play_time_1, blocked);
  clock_state.frameTime = static_cast<int32_t>(now - clock_state.base);
}

int WaitForFrameTime(int32_t t) {
  if (t - GetClockElapsed() <= 0) return 0;
  // One sleep to the deadline, not a wake-up every millisecond: a still screen would
  // otherwise wake the process hundreds of times a second for nothing. Input that arrives
  // meanwhile waits in the queue, as it did, and is handled once the frame is shown.
  int32_t left = t - GetClockElapsed() - 1;
  while (left > 0) {
    platform::Sleep(static_cast<platform::DWORD>(left));
    left = t - GetClockElapsed() - 1;
  }
  return 1;
}

}  // namespace kirto
