// The frame step and the interpreter run, as the main loop calls them.
#pragma once

#include <cstdint>

namespace kirto {

// Skip and auto state bits (not saved); 0x04 is the Ctrl skip of the loop's key poll.
extern uint32_t AdvanceModeFlags;
constexpr uint32_t kAdvanceCtrlSkip = 0x04;

// Advances the current wait and composes the frame. 1: a frame is due; 0: nothing;
// -1: quit; -2: a loaded save is newer than the scenario.
int StepFrame(int32_t frame_time, int32_t overdue_frames);
// Runs the scenario until it waits again; 1 when the program counter became 0.
int RunInterpreter();

}  // namespace kirto
