/*
 * Gives the player's calls into windows, menus, sliders, buttons, movies, text and effects a fixed
 * answer in the kirto::pending namespace. Existence queries say false, completion queries say true
 * and commands do nothing, so a caller that checks first finds nothing to operate and one that
 * polls for an end is not held up. Only OnActivate keeps state: it updates the window flag and the
 * skip flag that the main loop also uses, and pauses or resumes the frame clock.
 */
#include "core/pending_calls.h"

#include "common/frame_clock.h"
#include "core/window_state.h"
#include "save/system_settings.h"
#include "script/interpreter.h"

namespace kirto::pending {
namespace {
// True from a deactivation that paused the clock until the next activation, so that only a pause
// made here is undone here.
bool paused_by_deactivation = false;
}

// Window state and display mode: without a device to recover and sound to pause, only the
// flags the loop reads and the frame clock follow activation.
void OnActivate(int32_t active) {
  uint32_t options = GetSystemSettings().activityOptions;
  // Only the low half decides: 0x10000 deactivates, 0x10001 activates.
  if ((active & 0xFFFF) == 0) {
    // Cleared before the early return, so that even a repeated deactivation ends Ctrl skipping.
    AdvanceModeFlags &= ~kAdvanceCtrlSkip;
    // A repeated deactivation stops here, so the clock is paused once per loss of activation.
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
  // Goes by the remembered pause and not by the option, which may have changed while the window
  // was inactive; reading it again could leave the clock stopped.
  if (paused_by_deactivation) PauseFrameClock(false);
  paused_by_deactivation = false;
}
void ToggleFullScreen(platform::HWND) {}
void PaintWindow(const platform::RECT&) {}

// Dialogs.
int ConfirmQuit(platform::HWND) { return 1; }
// Reports the same 1 as the version in core/dialogs.cpp, without opening a box or leaving full
// screen.
int ShowVersionDialog() { return 1; }

// Cursor controller.
bool CursorControllerExists() { return false; }
void CursorPointerMoved(int32_t, int32_t) {}
void CursorLeftButtonDown(int32_t) {}
int CursorLeftButtonUp() { return 0; }
void CursorRightButtonDown() {}
void CursorRightButtonUp() {}

// Hit regions and the input-event queue.
int DispatchPointerMove(int32_t, int32_t, int32_t) { return 0; }
// Neither output is written, so a caller must check the 0 before it reads them.
int PopInputEvent(int32_t*, int32_t*) { return 0; }
// The four-value array is left as the caller had it, here and in ConfirmFocusedControl.
int PressSliderBar(int32_t, int32_t, int32_t, int32_t[4]) { return 0; }
int ConfirmFocusedControl(int32_t[4]) { return 0; }

// Script menus.
void CancelUnfocusedScriptMenu() {}

// The system menu and the backlog screen.
bool IsSystemMenuOpen() { return false; }
int32_t GetSystemMenuLevel() { return 0; }
void CloseSystemMenu() {}
// Returns -1, for which SliderExists below answers false, as it does for every slot.
int32_t GetBacklogSliderSlot() { return -1; }
void LayoutBacklogScreen(int32_t) {}
void DeselectSystemMenuButtons() {}
int SelectBacklogButton(int32_t) { return 0; }
int32_t GetSelectedBacklogButtonValue() { return 0; }

// Sliders.
bool SliderExists(int32_t) { return false; }
bool SliderAcceptsWheel(int32_t) { return false; }
void ApplySliderValue(int32_t) {}
int32_t SliderOnWheel(int32_t, platform::WPARAM) { return 0; }
int32_t SliderOnKey(int32_t, int32_t, int32_t) { return 0; }
int32_t GetSliderPosition(int32_t) { return 0; }
int32_t GetSliderLineStep(int32_t) { return 0; }
// The position is not kept: GetSliderPosition goes on returning 0 after any call.
void SetSliderPosition(int32_t, int32_t) {}

// The text choice.
bool ChoiceExists() { return false; }
bool IsChoiceShown() { return false; }
int32_t ChoiceOnKey(int32_t, int32_t) { return -1; }
void DeleteChoice() {}

// Button sets.
bool ButtonSetExists(int32_t) { return false; }
bool IsButtonSetActive(int32_t) { return false; }
int32_t GetButtonSetLevel(int32_t) { return 0; }
int32_t GetButtonSetConfirmMode(int32_t) { return 0; }
int32_t ButtonSetOnKey(int32_t, int32_t, int32_t* out) {
  // Unlike the other output parameters in this namespace, this one is set, so a caller that reads
  // it despite the -1 finds 0. Null is accepted.
  if (out != nullptr) *out = 0;
  return -1;
}
void LockButtonSet(int32_t) {}
void DeactivateButtonSet(int32_t) {}
void DeleteButtonSet(int32_t) {}
// True from the first call, so a loop waiting for the press to finish ends at once.
bool IsButtonPressFinished(int32_t) { return true; }
int32_t FindButtonParamByCommand(int32_t, int32_t) { return 0; }
// The pointer is never dereferenced, so null does no harm here or in SetModeButtonEnabled.
void SetModeButtonToggle(CButton*, int32_t, bool) {}
void SetModeButtonEnabled(CButton*, int32_t, bool) {}

// Keyboard shortcuts.
int32_t DispatchShortcutKey(int32_t, int32_t) { return -1; }
int32_t ConfirmFocusedShortcutTarget() { return -1; }

// The full-screen movie.
void StopFullScreenMovie() {}
// Agrees with StopFullScreenMovie doing nothing: no movie is ever left to wait for.
bool IsFullScreenMovieDone() { return true; }

// Text boxes and their reveal.
bool IsAnyTextRevealRunning() { return false; }
void FinishAllTextReveals() {}
void HideMessageTextBoxes() {}

// Voices and the backlog.
void StopVoice(int32_t, int32_t) {}
void CommitNewestBacklogEntry() {}

// Motions, the group motion and object chains.
bool MotionControllerExists() { return false; }
int UpdateMotion(int32_t) { return 1; }
bool GroupMotionControllerExists() { return false; }
int UpdateGroupMotion(int32_t) { return 1; }
void StartGroupMotion(int32_t) {}
void ClearObjectChains(int32_t) {}

// Full-screen effects.
int UpdateTransition(int32_t, int32_t) { return 1; }
int DrawScreenTileEffect(int32_t) { return 1; }
int UpdateFrameOverlay(int32_t) { return 1; }

// The message window.
void StartMessageWindowFade(int32_t, int32_t) {}
void ShowMessageLayer(int32_t, int32_t, int32_t) {}
// True even straight after StartMessageWindowFade, which starts nothing, so a fade counts as
// finished at once.
bool MessageWindowAnimsDone() { return true; }

}  // namespace kirto::pending
