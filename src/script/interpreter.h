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

// WaitState values.
constexpr int32_t kWaitNone = 0;
constexpr int32_t kWaitClick = 1;
constexpr int32_t kWaitTimed = 2;
constexpr int32_t kWaitRevealEnd = 3;          // the end of the text reveal
constexpr int32_t kWaitRevealThenClick = 4;    // the end of the reveal, then a click wait
constexpr int32_t kWaitMotion = 5;
constexpr int32_t kWaitQuit = 6;
constexpr int32_t kWaitForHandler = 7;
constexpr int32_t kWaitRedrawThenRun = 8;      // draw one frame, then run on
constexpr int32_t kWaitRun = 9;                // run on at once, without drawing
constexpr int32_t kWaitTransition = 10;
constexpr int32_t kWaitChoice = 11;
constexpr int32_t kWaitTimer = 12;             // on the real clock
constexpr int32_t kWaitMovie = 13;
constexpr int32_t kWaitButtonSet0 = 15;
constexpr int32_t kWaitButtonPress = 17;       // a confirmed button plays its press
constexpr int32_t kWaitMessageWindowFade = 18;
constexpr int32_t kWaitScreenTiles = 19;
constexpr int32_t kWaitFrameOverlay = 20;
constexpr int32_t kWaitGroupMotion = 21;       // the chained objects' motion
constexpr int32_t kWaitMessageWindowOpen = 22;
constexpr int32_t kWaitBacklogLineUp = 101;
constexpr int32_t kWaitBacklogLineDown = 102;
constexpr int32_t kWaitSystemMenuClose = 108;
constexpr int32_t kWaitSaveTooNew = 1001;

// Advances the current wait and composes the frame. 1: a frame is due; 0: nothing;
// -1: quit; -2: a loaded save is newer than the scenario.
int StepFrame(int32_t frame_time, int32_t overdue_frames);
// The most instructions one pass of the interpreter runs. A scenario may loop without ever
// waiting; after this many the pass gives the main loop back its turn (messages, the
// window, a quit) and the next pass goes on where this one stopped.
constexpr uint32_t kInstructionBudget = 1000000;
// Runs the scenario until it waits again or has run kInstructionBudget instructions; 1
// when the program counter is or became 0.
int RunInterpreter();
// The run state at the start of the scenario: the program counter at the first
// instruction, no wait, no effects, no active button set, no skip or auto bits, and the
// frame step's skip and auto indicators hidden. The modes are the advance-mode module's (start-up turns them off
// after this).
void ResetRunState();

}  // namespace kirto
