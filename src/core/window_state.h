// The window's activity state that the main loop and the window procedure share.
#pragma once

namespace kirto {

// Set while a modal dialog is open.
extern int PauseFlag;
// 1 while the main window is the active window.
extern int WindowActiveFlag;

}  // namespace kirto
