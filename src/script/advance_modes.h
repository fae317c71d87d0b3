// The skip and auto modes: the bits of AdvanceModeFlags, the state of the skip and auto
// buttons, and the auto-advance delay.
#pragma once

#include <cstdint>

namespace kirto {

class CButton;

constexpr uint32_t kAdvanceSkipAll = 0x01;       // skip mode 3 or 4 running
constexpr uint32_t kAdvanceSkipRead = 0x02;      // skip of read text running
constexpr uint32_t kAdvanceSkipMode2 = 0x40;     // skip mode 2 chosen
constexpr uint32_t kAdvanceSkipMode4 = 0x80;     // skip mode 4 chosen
constexpr uint32_t kAdvanceAuto = 0x800;
// The bits any of which means a skip mode is on, as the scenario's query reads them.
constexpr uint32_t kAdvanceSkipQueryBits = kAdvanceSkipAll | kAdvanceSkipRead | kAdvanceSkipMode2 | kAdvanceSkipMode4;

// The codes of the skip buttons (modes 1 to 4) and the auto button.
constexpr int32_t kSkipButtonMode1 = static_cast<int32_t>(0xFFFF0001u);
constexpr int32_t kSkipButtonMode2 = static_cast<int32_t>(0xFFFF0002u);
constexpr int32_t kSkipButtonMode3 = static_cast<int32_t>(0xFFFF0003u);
constexpr int32_t kSkipButtonMode4 = static_cast<int32_t>(0xFFFF0004u);
constexpr int32_t kAutoButtonCode = static_cast<int32_t>(0xFFFF0101u);

// The auto-advance delay of the current click wait, in ms (0: not worked out yet).
extern uint32_t AutoAdvanceDelay;

// The state machines of the two modes, by command number. Command 1 (the button set) is
// not taken through the 32-bit value: the button set names itself with the typed setters
// below.
void UpdateSkipMode(int32_t command, int32_t value);
void UpdateAutoMode(int32_t command, int32_t value);
void SetSkipButtonSet(CButton* set);
void SetAutoButtonSet(CButton* set);

// Skipping: any of the skip bits, the Ctrl skip included.
inline bool IsSkippingNow(uint32_t flags) { return (flags & 0x0F) != 0; }
inline bool IsAutoOn(uint32_t flags) { return (flags & kAdvanceAuto) != 0; }

// The auto-advance schedule of a click wait, from the text's length in characters and the
// voice's length in ms: kind 0 clears the lengths (the delay is kept), 1 a new message, 2
// text added to it, 4 works the delay out again.
constexpr int32_t kScheduleClear = 0;
constexpr int32_t kScheduleNewMessage = 1;
constexpr int32_t kScheduleAddedText = 2;
constexpr int32_t kScheduleRecompute = 4;
void ScheduleAutoAdvance(int32_t kind, uint32_t voice_length, uint32_t text_length);
// The auto-advance delay and the click wait's lengths cleared, as window creation does.
void ResetAutoAdvance();
// The delay of a text of T ms against a voice of V ms, as the text-speed word rules.
uint32_t AutoAdvanceRule(uint32_t text_ms, uint32_t voice_ms);
// The auto mode's wait for a timed wait without a length, in ms.
uint32_t ModeWaitTime();

// For tests and the skip button: the current text has not been read.
int GetSkipUnreadFlag();

}  // namespace kirto
