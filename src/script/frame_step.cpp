// The frame step, as far as the waits of the interpreter's own commands go: the timed
// waits, the time-out of a click wait, the real-clock timer and quitting. The waits that
// input and the other subsystems end join here as those are built.
#include "core/frame_clock.h"
#include "core/window_proc.h"
#include "script/control_flow.h"
#include "script/interpreter.h"

namespace kirto {
namespace {

// 0 and 0xFFFFFFFF mean no time limit.
bool HasTimeLimit(uint32_t length) { return length != 0 && length != 0xFFFFFFFFu; }

}  // namespace

int StepFrame(int32_t frame_time, int32_t) {
  switch (WaitState) {
    case kWaitSaveTooNew:
      return -2;
    case kWaitNone:
    case kWaitForHandler:
      return 0;
    case kWaitQuit:
      return -1;
    case kWaitClick:
    case kWaitTimed: {
      uint32_t length = LevelWaitLength.Get(UiLevel);
      uint32_t waited = static_cast<uint32_t>(frame_time) - static_cast<uint32_t>(LevelWaitStart.Get(UiLevel));
      if (HasTimeLimit(length) && waited > length) WaitState = kWaitNone;
      return 1;
    }
    case kWaitTimer: {
      uint32_t waited = static_cast<uint32_t>(GetClockElapsed()) - static_cast<uint32_t>(LevelTimeStamp.Get(UiLevel));
      if (waited > LevelWaitLength.Get(UiLevel)) WaitState = kWaitNone;
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace kirto
