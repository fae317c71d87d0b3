// Shared between the layer's modules: SDL start-up and the SDL window behind a HWND.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/types.h"

namespace kirto::platform::internal {

// Starts SDL's video and event subsystems once; false when there is no video driver.
bool EnsureSdlVideo();
SDL_Window* GetSdlWindow(HWND window);
// Counts the window's invalidations (expose, restore, show, resize, InvalidateRect): the
// window needs its picture again whenever this moved.
uint64_t WindowExposures(HWND window);
// The window that receives SDL input and injected input (the first top-level window).
HWND GetInputWindow();
// SIGTERM and SIGINT ask the program to end: from then on the next pump posts
// WM_ENDSESSION (wParam TRUE) to the input window, as Windows does when the session ends.
// Installed once at start, before any window exists, so that a signal during start-up
// is kept until there is a window to tell.
void InstallTerminationHandlers();

}  // namespace kirto::platform::internal
