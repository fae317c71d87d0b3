// The graphics' two ends: StartupGraphics starts the device (see the device module), the
// graphic cache with its texture hooks, the object list and the frame drawing, and shows a
// first frame; ShutdownGraphics undoes it in the order the objects' hold on graphics and
// textures needs. Main thread only.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

// 1 started, 0 failed (the window is then to be destroyed). caption titles the message box
// shown when the device cannot show the game.
int StartupGraphics(platform::HWND window, const char* caption, uint32_t mode);
// Stops everything StartupGraphics started; nothing when it has not run.
void ShutdownGraphics();

}  // namespace kirto
