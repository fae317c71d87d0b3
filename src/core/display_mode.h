// Window state and display mode: activation and deactivation of the main window, the
// switch between the window and full screen, and the repaint on WM_PAINT.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

// Only the low 16 bits of active count: 0 deactivates, anything else activates.
void OnActivate(int32_t active);
// Switches to the other mode.
void ToggleFullScreen(platform::HWND window);
void PaintWindow(const platform::RECT& update);

}  // namespace kirto
