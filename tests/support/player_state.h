// The player's state as start-up leaves it, for in-process tests. Every fixture calls
// these in place of a list of its own, so a module reset that start-up gains reaches every
// test at once.
#pragma once

// In a namespace of its own: a `kirto::testing` seen from the graphics tests would hide
// gtest's `testing::` inside namespace kirto.

namespace kirto::support {

// The interpreter and the run-time state as start-up and window creation leave them,
// without a scenario and without graphics: the same resets in start-up's order.
void ResetPlayerState();

// Inside one test, before another scenario is installed: the interpreter's part of
// ResetPlayerState (variables, call stack, run-time state, run state), leaving the frame
// clock, the input state and the skip and auto modes as the test set them.
void ResetInterpreterState();

// The game-folder facts as start-up sets them when the game folder is the working folder
// (ExeFolder ".\"), the save folder as given, and the data-file indexes and every cached
// pack table or folder listing released, as the window's destruction leaves them.
void ResetGameFolderState(const char* save_folder = "");

}  // namespace kirto::support
