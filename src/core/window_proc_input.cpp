// Input routing: the handlers the window procedure calls for clicks, the wheel and keys,
// and the once-per-pass handling of the recorded pointer and key. Whatever input no hook
// or control takes goes to the current wait (waits.h).
#include "core/window_proc.h"
#include "graphics/effects/movie.h"
#include "graphics/render/screen_coords.h"
#include "graphics/scene/object_delete.h"
#include "platform/keys.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/control_flow.h"
#include "script/event_hooks.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "script/system_menu.h"
#include "script/waits.h"
#include "ui/backlog_screen.h"
#include "ui/button_set.h"
#include "ui/choice.h"
#include "ui/cursor.h"
#include "ui/hit_regions.h"
#include "ui/message_window.h"
#include "ui/script_menu.h"
#include "ui/shortcuts.h"
#include "ui/slider.h"

namespace kirto {

using namespace platform;

namespace {

LPARAM recorded_pointer = 0;
bool pointer_recorded = false;
int32_t recorded_key = 0;
bool key_recorded = false;

constexpr int32_t kBacklogButtonValue = static_cast<int32_t>(0xFF010000u);
constexpr int32_t kSliderCloseValue = 0x800000;

// What ConfirmFocusedControl names.
constexpr int kControlNone = 0;
constexpr int kControlMenuCancelled = 1;
constexpr int kControlChoice = 2;
constexpr int kControlButton = 3;
constexpr int kControlSlider = 7;
constexpr int kControlMenuItem = 8;
// A confirmed control that leaves the click to the hook and the wait.
constexpr int kGoOn = -2;

bool IsSkipCode(int32_t v) {
  uint32_t c = static_cast<uint32_t>(v);
  return c >= 0xFFFF0001u && c <= 0xFFFF0004u;
}

bool IsModeCode(int32_t v) { return IsSkipCode(v) || v == kAutoButtonCode; }

// A skip button toggles skipping, the auto button auto mode.
void ApplyModeCode(int32_t v, uint32_t skipping_bits) {
  if (IsSkipCode(v)) {
    UpdateSkipMode((AdvanceModeFlags & skipping_bits) != 0 ? 5 : v, 0);
  } else {
    UpdateAutoMode(IsAutoOn(AdvanceModeFlags) ? 5 : kAutoButtonCode, 0);
  }
}

// The first slider that takes wheel input, null for none.
CScrollBar* FirstWheelSlider() {
  for (int32_t slot = 0; slot < kSliderSlotCount; ++slot) {
    CScrollBar* slider = GetScrollBar(slot);
    if (slider != nullptr && slider->AcceptsWheel()) return slider;
  }
  return nullptr;
}

// The backlog screen is laid out with the system menu's button set.
void LayoutBacklogAt(int32_t position) { LayoutBacklogScreen(position, GetSystemMenuButtonSet()); }

// A slider the pointer moved: on the backlog screen the screen follows its slider.
void ApplyMovedSlider(int32_t slot) {
  CScrollBar* slider = GetScrollBar(slot);
  if (slider == nullptr) return;
  if (IsSystemMenuOpen()) {
    if (CScrollBar* backlog = GetBacklogSlider()) LayoutBacklogAt(backlog->GetPosition());
    return;
  }
  slider->ApplyValue();
}

void BacklogSliderTakesKey(int32_t key) {
  if (CScrollBar* backlog = GetBacklogSlider()) LayoutBacklogAt(backlog->OnKey(key, 0));
}

void WheelSliderTakesKey(int32_t key) {
  CScrollBar* slider = FirstWheelSlider();
  if (slider == nullptr) return;
  slider->OnKey(key, 0);
  slider->ApplyValue();
}

int ConfirmClickedButton(const int32_t out[4]) {
  int32_t slot = out[0], index = out[1], value = out[2], param = out[3];
  if (value == kBacklogButtonValue) {
    if (SelectBacklogButton(index)) return CallHandler(GetSelectedBacklogButtonValue());
    return 1;
  }
  if (slot == 0) {
    if (GetButtonSet(0) == nullptr || value == -1) {
      StopModesOnClick();
      return 1;
    }
    ProgramCounter = CheckedCodeTarget(value);
    // A clicked button always waits for its press.
    ApplyButtonConfirmMode(0, 1);
    StopAutoOnConfirm();
    return 1;
  }
  if (slot < 0 || slot >= kButtonSetSlotCount || GetButtonSet(slot) == nullptr) return kGoOn;
  if (IsModeCode(value)) {
    // A click on a skip button also stops skipping that a chosen mode 2 or 4 keeps up.
    bool turning_on = IsSkipCode(value) ? (AdvanceModeFlags & 0xC3) == 0 : !IsAutoOn(AdvanceModeFlags);
    ApplyModeCode(value, 0xC3);
    return turning_on && param != 0 ? CallHandler(param) : 1;
  }
  if (value == -1) return 1;
  int r = CallHandler(value);
  if (r < 0) return r;
  // The set becomes the active one whatever its mode, a locked one too.
  ActiveButtonSetIndex = slot;
  ApplyButtonConfirmMode(slot, 1);
  return 1;
}

int ConfirmClickedSlider(const int32_t out[4]) {
  int32_t slot = out[0], value = out[2];
  CScrollBar* slider = GetScrollBar(slot);
  if (slider == nullptr) return kGoOn;
  if (value == 0) {
    slider->ApplyValue();
    if (IsSystemMenuOpen() && slider == GetBacklogSlider()) LayoutBacklogAt(slider->GetPosition());
  } else if (value == kSliderCloseValue && IsSystemMenuOpen()) {
    CloseSystemMenu();
  }
  return 1;
}

// The control a left release confirmed; kGoOn when the click goes on to the hook and the
// wait.
int ConfirmClickedControl(int kind, const int32_t out[4]) {
  switch (kind) {
    case kControlChoice:
      if (GetTextBrunch() == nullptr) return kGoOn;
      if (out[2] == -1) {
        StopModesOnClick();
        return 1;
      }
      return ConfirmChoiceItem(out[2]);
    case kControlButton:
      return ConfirmClickedButton(out);
    case kControlSlider:
      return ConfirmClickedSlider(out);
    case kControlMenuItem:
      if (IsSystemMenuOpen()) CloseSystemMenu();
      return CallHandler(out[2]);
    case kControlMenuCancelled:
      return 1;
    case kControlNone:
    default:
      return kGoOn;
  }
}

// The movie takes the right and middle buttons and Space as its stop.
bool StopMovieIfPlaying() {
  if (WaitState != kWaitMovie) return false;
  StopFullScreenMovie();
  WaitState = kWaitNone;
  return true;
}

}  // namespace

void ResetInputState() {
  ClickSkipsWait = 0;
  recorded_pointer = 0;
  pointer_recorded = false;
  recorded_key = 0;
  key_recorded = false;
}

bool HasRecordedPointerMove() { return pointer_recorded; }
bool HasRecordedKey() { return key_recorded; }

void RecordPointerMove(LPARAM position) {
  if (WaitState == kWaitMovie) return;
  recorded_pointer = position;
  pointer_recorded = true;
}

void RecordPagingKey(int32_t key) {
  if (WaitState == kWaitMovie) return;
  recorded_key = key;
  key_recorded = true;
}

int HandleRecordedPointerMove() {
  if (!pointer_recorded) return 0;
  pointer_recorded = false;
  int32_t x = 0, y = 0;
  MapMouseToLogical(static_cast<uint32_t>(recorded_pointer), &x, &y);
  if (CursorControllerExists()) CursorPointerMoved(x, y);
  if (!DispatchPointerMove(x, y, UiLevel)) return 0;
  int result = 0;
  int32_t code = 0, value = 0;
  while ((code = PopInputEvent(&value)) != 0) {
    if (code == 9) {
      ApplyMovedSlider(value);
      result = 1;
    } else if (code == 10) {
      // A hover area was entered or left: its script runs.
      if (CallHandler(value) < 0) return -1;
      result = 1;
    }
  }
  return result;
}

int HandleRecordedKey() {
  if (!key_recorded) return 0;
  int32_t key = recorded_key;
  int hook = CallEventHook(kHookEventKey, static_cast<uint32_t>(key));
  if (hook < 0) return -1;  // stays recorded: the next pass tries again
  key_recorded = false;
  if (hook > 0) return 1;

  bool arrow = key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
  if (arrow) {
    CTextBrunch* choice = GetTextBrunch();
    if (IsSystemMenuOpen()) {
      BacklogSliderTakesKey(key);
    } else if (choice != nullptr && UiLevel == 0) {
      choice->OnKey(key, 1);
    } else if (FirstWheelSlider() != nullptr) {
      WheelSliderTakesKey(key);
    } else {
      for (int32_t slot = 0; slot < kButtonSetSlotCount; ++slot) {
        CButton* set = GetButtonSet(slot);
        if (set != nullptr && set->IsActive() && set->GetLevel() == UiLevel) {
          set->OnKey(key, nullptr);
          break;
        }
      }
    }
    return 1;
  }

  if (IsSystemMenuOpen()) {
    BacklogSliderTakesKey(key);
    return 1;
  }
  int32_t v = DispatchShortcutKey(key, UiLevel);
  if (v == -1) {
    WheelSliderTakesKey(key);
    return 1;
  }
  if (v == -2) return 1;
  if (IsModeCode(v)) {
    ApplyModeCode(v, 3);
    return 1;
  }
  int r = CallHandler(v);
  if (r < 0) key_recorded = true;
  return r;
}

int OnLeftButtonDown(LPARAM position) {
  if (CursorControllerExists()) CursorLeftButtonDown(UiLevel);
  CancelUnfocusedScriptMenu();
  int32_t x = 0, y = 0;
  MapMouseToLogical(static_cast<uint32_t>(position), &x, &y);
  int32_t out[4] = {};
  if (PressSliderBar(x, y, UiLevel, out) == 9) {
    ApplyMovedSlider(out[0]);
    return 1;
  }
  return 0;
}

int OnLeftButtonUp(WPARAM, LPARAM) {
  // Without a cursor controller nothing is focused, so a click never confirms a control.
  if (CursorControllerExists() && CursorLeftButtonUp()) {
    int32_t out[4] = {};
    int kind = ConfirmFocusedControl(out);
    int r = ConfirmClickedControl(kind, out);
    if (r != kGoOn) return r;
  }
  int hook = CallEventHook(kHookEventLeftUp, 0);
  if (hook != 0) return hook;
  return AdvanceWait(true);
}

int OnActivationClickRelease() {
  // The click that activated the window does not count.
  if (CursorControllerExists()) CursorLeftButtonUp();
  return 0;
}

int OnRightButtonDown() {
  if (CursorControllerExists()) CursorRightButtonDown();
  CancelUnfocusedScriptMenu();
  return 0;
}

int OnRightButtonUp() {
  if (CursorControllerExists()) CursorRightButtonUp();
  if (StopMovieIfPlaying()) return 1;
  int hook = CallEventHook(kHookEventRightUp, 0);
  if (hook != 0) return hook;
  if (IsSystemMenuOpen()) {
    CloseSystemMenu();
    return 1;
  }
  return 0;
}

int OnMiddleButtonUp() {
  bool stopped = StopMovieIfPlaying();
  int hook = CallEventHook(kHookEventMiddleUp, 0);
  if (hook != 0) return hook;
  return stopped ? 1 : 0;
}

int OnXButtonUp(WPARAM wparam) { return CallEventHook(kHookEventXUp, static_cast<uint32_t>(wparam)); }

int OnMouseWheel(WPARAM wparam, LPARAM) {
  if (WaitState == kWaitMovie) return 0;
  int hook = CallEventHook(kHookEventWheel, static_cast<uint32_t>(wparam), 1);
  if (hook != 0) return hook;
  int32_t delta = static_cast<int16_t>((wparam >> 16) & 0xFFFF);
  if (IsSystemMenuOpen() && UiLevel == GetSystemMenuLevel()) {
    if (CScrollBar* backlog = GetBacklogSlider()) {
      // Turning toward the player at the top of the backlog leaves it.
      if (delta < 0 && backlog->GetPosition() == 0) {
        CloseSystemMenu();
      } else {
        if (CButton* menu = GetSystemMenuButtonSet()) menu->Select(-1);
        LayoutBacklogAt(backlog->OnWheel(wparam));
      }
    } else if (delta < 0) {
      CloseSystemMenu();
    }
    return 1;
  }
  CScrollBar* slider = FirstWheelSlider();
  if (slider == nullptr) return 0;
  slider->OnWheel(wparam);
  slider->ApplyValue();
  return 1;
}

int OnEnterKey() {
  if (WaitState == kWaitMovie) return 0;
  int hook = CallEventHook(kHookEventKey, VK_RETURN);
  if (hook != 0) return hook;
  if (WaitState == kWaitButtonPress) return 0;

  int32_t v = ConfirmFocusedShortcutTarget();
  if (v == -2) return 1;
  if (IsModeCode(v)) {
    ApplyModeCode(v, 3);
    return 1;
  }
  if (v != -1) return CallHandler(v);

  bool handled = false;
  int result = 1;
  for (int32_t slot = 1; slot < kButtonSetSlotCount; ++slot) {
    CButton* set = GetButtonSet(slot);
    if (set == nullptr || !set->IsActive() || set->GetLevel() != UiLevel) continue;
    int32_t animates = 0;
    int32_t r = set->OnKey(VK_RETURN, &animates);
    if (r == -1) continue;
    handled = true;
    if (IsModeCode(r)) {
      bool turning_on = IsSkipCode(r) ? (AdvanceModeFlags & 3) == 0 : !IsAutoOn(AdvanceModeFlags);
      ApplyModeCode(r, 3);
      int32_t param = turning_on ? set->FindParamByCommand(r) : 0;
      if (param != 0 && CallHandler(param) < 0) result = -1;
      continue;
    }
    if (CallHandler(r) < 0) {
      result = -1;
      continue;
    }
    ApplyButtonConfirmMode(slot, animates);
  }
  if (handled) return result;
  return AdvanceWait(false);
}

int OnEscapeKey() { return CallEventHook(kHookEventKey, VK_ESCAPE) == 1 ? 1 : 0; }

int OnSpaceKey() {
  if (StopMovieIfPlaying()) return 1;
  int hook = CallEventHook(kHookEventKey, VK_SPACE);
  if (hook != 0) return hook;
  return OnEnterKey();
}

int OnOtherKey(int32_t key) {
  if (WaitState == kWaitMovie) return 0;
  int32_t v = DispatchShortcutKey(key, UiLevel);
  if (IsModeCode(v)) {
    ApplyModeCode(v, 3);
    return 1;
  }
  if (v == -2) return 1;
  if (v == -1) return 0;
  if (IsSystemMenuOpen()) CloseSystemMenu();
  return CallHandler(v);
}

}  // namespace kirto
