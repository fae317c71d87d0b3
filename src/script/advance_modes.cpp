#include "script/advance_modes.h"

#include "save/system_settings.h"
#include "script/interpreter.h"

namespace kirto {

uint32_t AutoAdvanceDelay = 0;

namespace {

// The buttons themselves belong to the button sets; these are what the modes remember of
// them, so the sets can be told when a mode turns on or off.
struct ModeButton {
  int32_t code = 0;
  int32_t set = 0;
  int32_t index = -1;
};

ModeButton skip_button;
ModeButton auto_button;
int skip_unread = 1;

void ClearLowByte() { AdvanceModeFlags &= ~0xFFu; }

}  // namespace

void UpdateSkipMode(int32_t command, int32_t value) {
  uint32_t& f = AdvanceModeFlags;
  switch (static_cast<uint32_t>(command)) {
    case 0:
      skip_button.code = 0;
      skip_unread = value;
      break;
    case 1:
      skip_button.set = value;
      break;
    case 2:
      skip_button.index = value;
      break;
    case 3:
      skip_button.code = value;
      if (value == 0) skip_button.set = 0;
      break;
    case 4:
      if (f & 3) ClearLowByte();
      break;
    case 5:
    case 8:
      ClearLowByte();
      break;
    case 6:
      if ((f & kAdvanceSkipRead) && !(f & kAdvanceSkipMode2)) f &= ~kAdvanceSkipRead;
      skip_unread = 1;
      break;
    case 7:
      if ((f & 3) && !(f & 0xF0)) f &= ~0x0Fu;
      break;
    case 9:
      skip_unread = 1;
      if (value == 0) f &= ~kAdvanceSkipRead;
      break;
    case 10:
      skip_unread = 0;
      if (f & kAdvanceSkipMode2) f |= kAdvanceSkipRead;
      break;
    case 11:
    case 0xFFFF0001u:
      // Read-text skipping cannot start while the current text is unread.
      if (!skip_unread) f |= kAdvanceSkipRead;
      break;
    case 12:
    case 0xFFFF0002u:
      if (!skip_unread) f |= kAdvanceSkipRead;
      f |= kAdvanceSkipMode2;
      break;
    case 13:
    case 0xFFFF0003u:
      f |= kAdvanceSkipAll;
      break;
    case 14:
    case 0xFFFF0004u:
      f |= kAdvanceSkipAll | kAdvanceSkipMode4;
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
      auto_button.set = value;
      break;
    case 2:
      auto_button.index = value;
      break;
    case 3:
      auto_button.code = value;
      if (value == 0) auto_button.set = 0;
      break;
    case 4: {
      SystemSettings& s = GetSystemSettings();
      s.configFlags = (s.configFlags & ~kConfigAutoWaitMask) |
                      (static_cast<uint32_t>(value) & 0xF) << kConfigAutoWaitShift;
      break;
    }
    case 5:
      f &= ~kAdvanceAuto;
      break;
    case 6:
    case 0xFFFF0101u:
      f |= kAdvanceAuto;
      break;
    default:
      break;
  }
}

int GetSkipUnreadFlag() { return skip_unread; }

}  // namespace kirto
