#include "script/advance_modes.h"

#include "common/frame_clock.h"
#include "save/system_settings.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/waits.h"
#include "ui/button_set.h"

namespace kirto {

uint32_t AutoAdvanceDelay = 0;

namespace {

// The buttons themselves belong to the button sets; these are what the modes remember of
// them, so the sets can be told when a mode turns on or off.
struct ModeButton {
  int32_t code = 0;
  CButton* set = nullptr;
  int32_t index = -1;
};

ModeButton skip_button;
ModeButton auto_button;
int skip_unread = 1;

// The auto-advance schedule's stored lengths.
uint32_t voice_length = 0;
uint32_t text_length = 0;

void ClearLowByte() { AdvanceModeFlags &= ~0xFFu; }

bool IsSkipCode(int32_t code) {
  uint32_t c = static_cast<uint32_t>(code);
  return c >= 0xFFFF0001u && c <= 0xFFFF0004u;
}

// The skip button is only touched when its set is known and it is a skip button.
bool SkipButtonKnown() { return skip_button.set != nullptr && IsSkipCode(skip_button.code); }

// The skip and auto buttons the modes keep in step.
void SetButtonToggle(const ModeButton& button, bool on) {
  if (on) {
    button.set->SetToggleOn(button.index);
  } else {
    button.set->SetToggleOff(button.index);
  }
}

void SetButtonEnabled(const ModeButton& button, bool enabled) {
  if (enabled) {
    button.set->EnableButton(button.index);
  } else {
    button.set->DisableButton(button.index);
  }
}

void ToggleSkipButton(bool on) {
  if (SkipButtonKnown()) SetButtonToggle(skip_button, on);
}

void EnableSkipButton(bool enabled) {
  if (SkipButtonKnown()) SetButtonEnabled(skip_button, enabled);
}

bool AutoButtonKnown() { return auto_button.set != nullptr && auto_button.code == kAutoButtonCode; }

void ToggleAutoButton(bool on) {
  if (AutoButtonKnown()) SetButtonToggle(auto_button, on);
}

void RefreshSkipButton() {
  uint32_t f = AdvanceModeFlags;
  if (f & 3) {
    EnableSkipButton(true);
    ToggleSkipButton(true);
    return;
  }
  switch (static_cast<uint32_t>(skip_button.code)) {
    case 0xFFFF0001u:
      if (skip_unread) {
        EnableSkipButton(false);
      } else {
        EnableSkipButton(true);
        ToggleSkipButton(false);
      }
      break;
    case 0xFFFF0002u:
    case 0xFFFF0004u:
      EnableSkipButton(true);
      ToggleSkipButton((f & 0xF0) != 0);
      break;
    case 0xFFFF0003u:
      EnableSkipButton(true);
      ToggleSkipButton(false);
      break;
    default:
      break;
  }
}

uint32_t TextSpeed() { return GetSystemSettings().textSpeedWord & 0x00FFFFFFu; }

}  // namespace

void UpdateSkipMode(int32_t command, int32_t value) {
  uint32_t& f = AdvanceModeFlags;
  switch (static_cast<uint32_t>(command)) {
    case 0:
      skip_button.code = 0;
      skip_unread = value;
      break;
    case 1:
      // The set comes through SetSkipButtonSet: a 32-bit value cannot carry it.
      break;
    case 2:
      skip_button.index = value;
      break;
    case 3:
      skip_button.code = value;
      if (value == 0) skip_button.set = nullptr;
      break;
    case 4:
      if (f & 3) {
        ToggleSkipButton(false);
        ClearLowByte();
      }
      break;
    case 5:
      ToggleSkipButton(false);
      ClearLowByte();
      break;
    case 6:
      if ((f & kAdvanceSkipRead) && !(f & kAdvanceSkipMode2)) {
        if (skip_button.code == kSkipButtonMode1) EnableSkipButton(false);
        f &= ~kAdvanceSkipRead;
      }
      skip_unread = 1;
      break;
    case 7:
      if ((f & 3) && !(f & 0xF0)) {
        if (skip_button.code == kSkipButtonMode1 || skip_button.code == kSkipButtonMode3) ToggleSkipButton(false);
        f &= ~0x0Fu;
      }
      break;
    case 8:
      if (f & 0xFF) {
        if (skip_button.code == kSkipButtonMode1) {
          ToggleSkipButton(false);
          if (skip_unread) EnableSkipButton(false);
        } else {
          ToggleSkipButton(false);
        }
      }
      ClearLowByte();
      break;
    case 9:
      if (value != 0) {
        skip_unread = 1;
        break;
      }
      if (!skip_unread) {
        if (skip_button.code == kSkipButtonMode1) {
          ToggleSkipButton(false);
          EnableSkipButton(false);
        }
        skip_unread = 1;
      }
      f &= ~kAdvanceSkipRead;
      break;
    case 10:
      if (skip_unread) {
        if (skip_button.code == kSkipButtonMode1) EnableSkipButton(true);
        skip_unread = 0;
      }
      if (f & kAdvanceSkipMode2) f |= kAdvanceSkipRead;
      break;
    case 11:
    case 0xFFFF0001u:
      // Read-text skipping cannot start while the current text is unread.
      if (!skip_unread) {
        if (skip_button.code == kSkipButtonMode1) ToggleSkipButton(true);
        f |= kAdvanceSkipRead;
      }
      break;
    case 12:
    case 0xFFFF0002u:
      ToggleSkipButton(true);
      if (!skip_unread) f |= kAdvanceSkipRead;
      f |= kAdvanceSkipMode2;
      break;
    case 13:
    case 0xFFFF0003u:
      ToggleSkipButton(true);
      f |= kAdvanceSkipAll;
      break;
    case 14:
    case 0xFFFF0004u:
      ToggleSkipButton(true);
      f |= kAdvanceSkipAll | kAdvanceSkipMode4;
      break;
    case 15:
      RefreshSkipButton();
      break;
    default:
      break;
  }
}

void UpdateAutoMode(int32_t command, int32_t value) {
  uint32_t& f = AdvanceModeFlags;
  switch (static_cast<uint32_t>(command)) {
    case 0:
      f &= ~kAdvanceAuto;
      auto_button.code = 0;
      break;
    case 1:
      // The set comes through SetAutoButtonSet.
      break;
    case 2:
      auto_button.index = value;
      break;
    case 3:
      auto_button.code = value;
      if (value == 0) auto_button.set = nullptr;
      break;
    case 4: {
      SystemSettings& s = GetSystemSettings();
      s.configFlags = (s.configFlags & ~kConfigAutoWaitMask) |
                      (static_cast<uint32_t>(value) & 0xF) << kConfigAutoWaitShift;
      break;
    }
    case 5:
      if (f & kAdvanceAuto) {
        ToggleAutoButton(false);
        f &= ~kAdvanceAuto;
        RefreshClickWaitIcon();
      }
      break;
    case 6:
    case 0xFFFF0101u:
      if (!(f & kAdvanceAuto)) {
        ToggleAutoButton(true);
        f |= kAdvanceAuto;
        RefreshClickWaitIcon();
      }
      break;
    case 7:
      if (auto_button.set != nullptr) {
        SetButtonEnabled(auto_button, true);
        SetButtonToggle(auto_button, (f & kAdvanceAuto) != 0);
      }
      break;
    default:
      break;
  }
}

void SetSkipButtonSet(CButton* set) { skip_button.set = set; }
void SetAutoButtonSet(CButton* set) { auto_button.set = set; }

int GetSkipUnreadFlag() { return skip_unread; }

uint32_t AutoAdvanceRule(uint32_t text_ms, uint32_t voice_ms) {
  uint32_t word = GetSystemSettings().textSpeedWord;
  if (voice_ms == 0) return text_ms;
  if (text_ms < voice_ms) return (word & (1u << 26)) ? voice_ms : text_ms;
  return (word & (1u << 24)) ? text_ms : voice_ms;
}

void ResetAutoAdvance() {
  AutoAdvanceDelay = 0;
  ScheduleAutoAdvance(kScheduleClear, 0, 0);
}

void ScheduleAutoAdvance(int32_t kind, uint32_t voice, uint32_t text) {
  uint32_t speed = TextSpeed();
  switch (kind) {
    case kScheduleClear:
      voice_length = 0;
      text_length = 0;
      break;
    case kScheduleNewMessage:
      AutoAdvanceDelay = AutoAdvanceRule(text * speed * 10, voice);
      voice_length = voice;
      text_length = text;
      LevelWaitStart.Set(UiLevel, GetFrameTime());
      break;
    case kScheduleAddedText:
      if (voice != 0) {
        AutoAdvanceDelay = AutoAdvanceRule(text * speed * 10, voice);
        voice_length = voice;
        LevelWaitStart.Set(UiLevel, GetFrameTime());
      } else if (text == 0 || voice_length != 0) {
        // Nothing: no text came, or the voice already decides.
      } else if (text_length != 0) {
        text_length += text;
        AutoAdvanceDelay = speed * text_length * 10;
      } else {
        AutoAdvanceDelay = text * speed * 10;
        LevelWaitStart.Set(UiLevel, GetFrameTime());
      }
      break;
    case kScheduleRecompute:
      AutoAdvanceDelay = voice_length != 0 ? AutoAdvanceRule(speed * text_length * 10, voice_length)
                                           : speed * text_length * 10;
      break;
    default:
      break;
  }
}

uint32_t ModeWaitTime() {
  switch ((GetSystemSettings().configFlags & kConfigAutoWaitMask) >> kConfigAutoWaitShift) {
    case 0: return TextSpeed() * 10;
    case 1: return 1000;
    case 2: return 3000;
    case 3: return 5000;
    default: return 3000;
  }
}

}  // namespace kirto
