// The calls that input routing, the window procedure and the frame step make into
// subsystems that are not built yet. Each answers as its subsystem would with nothing in
// it: no controller, no control, nothing playing, every effect already over. They live in
// their own namespace so they never clash with the real ones: the work that builds a
// subsystem deletes its group here (and in pending_calls.cpp) and drops the "pending::"
// at the call sites.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

class CButton;

// The tables of the controls: 32 button-set slots and 16 slider slots.
constexpr int32_t kButtonSetSlotCount = 32;
constexpr int32_t kSliderSlotCount = 16;

namespace pending {

// Window state and display mode.
// Only the window-active flag and the Ctrl skip bit follow activation for now.
void OnActivate(int32_t active);
void ToggleFullScreen(platform::HWND window);
void PaintWindow(const platform::RECT& update);

// Dialogs. Until the quit confirmation exists, quitting is confirmed at once.
int ConfirmQuit(platform::HWND window);
int ShowVersionDialog();

// Cursor controller.
bool CursorControllerExists();
void CursorPointerMoved(int32_t x, int32_t y);
void CursorLeftButtonDown(int32_t level);
// 1 when a left press was under way.
int CursorLeftButtonUp();
void CursorRightButtonDown();
void CursorRightButtonUp();

// Hit regions and the input-event queue.
// 1 when the move raised input events.
int DispatchPointerMove(int32_t x, int32_t y, int32_t level);
// 1 and the oldest event; 0 when the queue is empty.
int PopInputEvent(int32_t* code, int32_t* value);
// 9 when a slider bar was pressed (its slot in out[0]); else 0.
int PressSliderBar(int32_t x, int32_t y, int32_t level, int32_t out[4]);
// The kind of the focused control that a release confirms (0 none), with its four words.
int ConfirmFocusedControl(int32_t out[4]);

// Script menus.
void CancelUnfocusedScriptMenu();

// The system menu and the backlog screen.
bool IsSystemMenuOpen();
int32_t GetSystemMenuLevel();
void CloseSystemMenu();
// The backlog's slider slot, -1 when there is none.
int32_t GetBacklogSliderSlot();
void LayoutBacklogScreen(int32_t position);
void DeselectSystemMenuButtons();
int SelectBacklogButton(int32_t index);
int32_t GetSelectedBacklogButtonValue();

// Sliders, by slot 0 to 15.
bool SliderExists(int32_t slot);
bool SliderAcceptsWheel(int32_t slot);
void ApplySliderValue(int32_t slot);
// The position the slider moved to.
int32_t SliderOnWheel(int32_t slot, platform::WPARAM wparam);
int32_t SliderOnKey(int32_t slot, int32_t key, int32_t flag);
// base + value.
int32_t GetSliderPosition(int32_t slot);
int32_t GetSliderLineStep(int32_t slot);
void SetSliderPosition(int32_t slot, int32_t position);

// The text choice.
bool ChoiceExists();
bool IsChoiceShown();
// The confirmed item's offset, -1 for none.
int32_t ChoiceOnKey(int32_t key, int32_t flag);
void DeleteChoice();

// Button sets, by slot 0 to 31.
bool ButtonSetExists(int32_t slot);
bool IsButtonSetActive(int32_t slot);
int32_t GetButtonSetLevel(int32_t slot);
int32_t GetButtonSetConfirmMode(int32_t slot);
// The confirmed value, -1 for none; out: whether the press plays an animation to wait for.
int32_t ButtonSetOnKey(int32_t slot, int32_t key, int32_t* out);
void LockButtonSet(int32_t slot);
void DeactivateButtonSet(int32_t slot);
void DeleteButtonSet(int32_t slot);
bool IsButtonPressFinished(int32_t slot);
int32_t FindButtonParamByCommand(int32_t slot, int32_t command);
// The skip and auto buttons the modes keep in step.
void SetModeButtonToggle(CButton* set, int32_t index, bool on);
void SetModeButtonEnabled(CButton* set, int32_t index, bool enabled);

// Keyboard shortcuts: the value of the shortcut, -1 for none, -2 handled.
int32_t DispatchShortcutKey(int32_t key, int32_t level);
int32_t ConfirmFocusedShortcutTarget();

// The full-screen movie.
void StopFullScreenMovie();
bool IsFullScreenMovieDone();

// Text boxes and their reveal.
bool IsAnyTextRevealRunning();
void FinishAllTextReveals();
// The ten message-window boxes (names and texts) hidden.
void HideMessageTextBoxes();

// Voices and the backlog.
void StopVoice(int32_t fade_ms, int32_t voice);
void CommitNewestBacklogEntry();

// Motions, the group motion and object chains. Update calls return 1 at the motion's end.
bool MotionControllerExists();
int UpdateMotion(int32_t frame_time);
bool GroupMotionControllerExists();
int UpdateGroupMotion(int32_t frame_time);
void StartGroupMotion(int32_t mode);
void ClearObjectChains(int32_t mode);

// Full-screen effects; each per-frame call returns 1 when the effect is over.
int UpdateTransition(int32_t start, int32_t frame_time);
int DrawScreenTileEffect(int32_t frame_time);
int UpdateFrameOverlay(int32_t frame_time);

// The message window.
void StartMessageWindowFade(int32_t mode, int32_t value);
void ShowMessageLayer(int32_t a, int32_t b, int32_t c);
bool MessageWindowAnimsDone();

}  // namespace pending
}  // namespace kirto
