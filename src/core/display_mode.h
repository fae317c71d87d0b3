// Window state and display mode: the pause around modal dialogs, activation and
// deactivation of the main window, the switch between the window and full screen, and the
// repaint on WM_PAINT.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

// Pauses (1) or resumes (0) the music, the sound effects, the movies and the frame clock
// around a modal dialog and shows the system pointer over it. A second call with the same
// value does nothing; a pause that a deactivation also holds lasts until both are undone.
void PauseForDialog(int on);
// Only the low 16 bits of active count: 0 deactivates, anything else activates.
// Deactivation mutes and/or pauses as `ActivityOptions` asks and remembers what it did;
// activation undoes exactly that, once.
void OnActivate(int32_t active);
// Switches to the other mode.
void ToggleFullScreen(platform::HWND window);
void PaintWindow(const platform::RECT& update);

// Start-up: nothing paused or muted by a dialog or a deactivation.
void ResetWindowPauseState();

// The requests the pauses make of the sound thread, the movies, the cursor controller and
// the frame clock; tests put stand-ins in their place to log them.
struct WindowPauseRequests {
  void (*pauseBgm)(int32_t mode, int32_t on);
  void (*pauseSoundEffects)(int32_t on);
  int32_t (*pauseAllSound)(int32_t on);
  int32_t (*muteAllSound)(int32_t on);
  void (*pauseAllMovies)(int on);
  void (*setCursorGraphicSuppressed)(int on);
  void (*pauseFrameClock)(bool on);
};
// Null restores the real requests.
void SetWindowPauseRequests(const WindowPauseRequests* requests);

}  // namespace kirto
