// Window state and display mode. Activation is real as far as the player has a frame
// clock to pause; ToggleFullScreen and PaintWindow are placeholders until the module is
// built (device recovery, the sound and movie pauses and the window placement with it).
#include "core/display_mode.h"

#include "common/frame_clock.h"
#include "core/window_state.h"
#include "save/system_settings.h"
#include "script/interpreter.h"

namespace kirto {
namespace {
bool paused_by_deactivation = false;
}

// Without a device to recover and sound to pause, only the flags the loop reads and the
// frame clock follow activation.
void OnActivate(int32_t active) {
  uint32_t options = GetSystemSettings().activityOptions;
  if ((active & 0xFFFF) == 0) {
    AdvanceModeFlags &= ~kAdvanceCtrlSkip;
    if (!WindowActiveFlag) return;
    WindowActiveFlag = 0;
    if (options & kActivityPauseInactive) {
      PauseFrameClock(true);
      paused_by_deactivation = true;
    }
    return;
  }
  if (WindowActiveFlag) return;
  WindowActiveFlag = 1;
  if (paused_by_deactivation) PauseFrameClock(false);
  paused_by_deactivation = false;
}

void ToggleFullScreen(platform::HWND) {}
void PaintWindow(const platform::RECT&) {}

}  // namespace kirto
