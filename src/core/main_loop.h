// The main loop: window messages interleaved with 17 ms logical frames.
#pragma once

#include "platform/types.h"

namespace kirto {

// Runs until WM_QUIT (or a GetMessage error); returns the exit code.
int RunMainLoop(platform::HWND window);
// 2 while the loop only sleeps (paused, inactive with the pause option, device lost);
// else 0.
int IsLoopIdle(platform::HWND window);
// Sets or clears the Ctrl skip bit of the advance-mode flags.
void PollSkipKey();

}  // namespace kirto
