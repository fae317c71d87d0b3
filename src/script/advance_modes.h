// The skip and auto modes: the bits of AdvanceModeFlags, the state of the skip and auto
// buttons, and the auto-advance delay.
#pragma once

#include <cstdint>

namespace kirto {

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

// The state machines of the two modes, by command number.
void UpdateSkipMode(int32_t command, int32_t value);
void UpdateAutoMode(int32_t command, int32_t value);

// For tests and the skip button: the current text has not been read.
int GetSkipUnreadFlag();

}  // namespace kirto
