// Time: the monotonic millisecond clock, Sleep, and the virtual clock for tests.
#pragma once

#include "platform/types.h"

namespace kirto::platform {

// Monotonic milliseconds; differences are unsigned and wrap.
DWORD timeGetTime();
void Sleep(DWORD ms);

// The virtual clock: time moves only when Sleep or AdvanceVirtualClock moves it, so a run
// of many frames takes no wall time. KIRTO_TEST_VIRTUAL_CLOCK switches it on at start-up.
void UseVirtualClock(bool on, DWORD start = 0);
bool IsVirtualClock();
void AdvanceVirtualClock(DWORD ms);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;  // 1 to 12
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// The computer's local date and time, by the time zone rules of the C library (TZ).
// KIRTO_TEST_WALL_CLOCK fixes the moment for tests.
void GetLocalTime(SYSTEMTIME* time);

}  // namespace kirto::platform
