// The interpreter's run state, the frame step and the run loop, as the main loop calls them.
#pragma once

#include <cstdint>

namespace kirto {

// The code-space offset of the next instruction; 0 once the scenario has ended.
extern uint32_t ProgramCounter;
// Why the interpreter stopped; 0 while it runs.
extern int32_t WaitState;
// The running screen effects, handed to the effect routines.
extern int32_t EffectFlags;
// The button set a button-set wait is on.
extern int32_t ActiveButtonSetIndex;

// Skip and auto state bits (not saved); 0x04 is the Ctrl skip of the loop's key poll.
extern uint32_t AdvanceModeFlags;
constexpr uint32_t kAdvanceCtrlSkip = 0x04;

// WaitState values the commands set.
constexpr int32_t kWaitNone = 0;
constexpr int32_t kWaitClick = 1;
constexpr int32_t kWaitTimed = 2;
constexpr int32_t kWaitQuit = 6;
constexpr int32_t kWaitForHandler = 7;
constexpr int32_t kWaitTimer = 12;
constexpr int32_t kWaitSaveTooNew = 1001;

// Advances the current wait and composes the frame. 1: a frame is due; 0: nothing;
// -1: quit; -2: a loaded save is newer than the scenario.
int StepFrame(int32_t frame_time, int32_t overdue_frames);
// Runs the scenario until it waits again; 1 when the program counter is or became 0.
int RunInterpreter();
// The run state at the start of the scenario: the program counter at the first
// instruction, no wait, no effects, no active button set.
void ResetRunState();

}  // namespace kirto
