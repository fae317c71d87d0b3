// The settings the scenario reads and changes by number (set family 0x0010, get family
// 0x0020), the skip and auto queries, the local date and time, play-time counter 1 and
// the main-window commands.
#pragma once

#include <cstdint>

namespace kirto {

// The message command's line flags; system value 0x1D owns bit 8 (wait for the message
// window before a line).
extern int32_t MessageLineFlags;
constexpr int32_t kMessageLineWaitForWindow = 0x100;

// System value nn (0x00 to 0x20): set with a decoded value, get for the ResultRegister.
// Unknown numbers set nothing and read 0.
void SetSystemValue(uint32_t nn, int32_t value);
int32_t GetSystemValue(uint32_t nn);

// Family 0x0030.
int32_t IsSkipping();
int32_t IsAutoMode();
void StartAutoMode();
void StopAutoMode();

// Family 0x0040: field 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second.
int32_t QueryLocalTime(uint32_t field);

// Family 0x0041: v read as the digits HHMMSS.
void SetPlayTimeDigits(int32_t v);
// The part of play-time counter 1 by unit and form; false for a pair the query does not
// know (the ResultRegister then stays as it is).
bool QueryPlayTime(int32_t unit, int32_t form, int32_t* out);

// Family 0x0050.
void MinimiseMainWindow();
void BringMainWindowForward(int32_t v);
void ShowMainWindow(int32_t v);
// text is Shift-JIS; null for an empty caption.
void SetMainWindowCaption(const char* text);

}  // namespace kirto
