// The logical clock of 17 ms frames and the two play-time counters.
#pragma once

#include <cstdint>

namespace kirto {

constexpr int32_t kFrameLength = 17;
constexpr int32_t kOverdueThreshold = 3;
constexpr uint32_t kMillisecondsPerHour = 3600000;

struct FrameClock {
  uint32_t base = 0;
  int32_t frameTime = 0;
  int32_t overdueFrames = 0;
  uint8_t paused = 0;
  uint32_t pauseStart = 0;
};

struct PlayTime {
  uint32_t milliseconds = 0;
  int32_t hours = 0;
};

// The clock's state, for tests and for the save image.
FrameClock& GetFrameClock();
// Play time 1 is the program's total; play time 2 the current play-through's.
PlayTime& GetPlayTime1();
PlayTime& GetPlayTime2();

void ResetFrameClock();
int32_t GetFrameTime();
int32_t GetClockElapsed();
// Skips every frame whose end is less than 3 ms ahead (or past) and returns the end of
// the next one, without storing it.
int32_t NextFrameDeadline();
int32_t GetOverdueFrameCount();
void AdvanceFrameClock();
void PauseFrameClock(bool on);
// After a long blocking operation: the blocked time goes to play time 1 and the frame time
// jumps to the real elapsed time.
void ResyncFrameClock();
// 0 at once when t is not ahead; else sleeps until 1 ms before t and returns 1.
int WaitForFrameTime(int32_t t);

}  // namespace kirto
