// The cursor commands (family 0x0105): the controller is made by the scenario, and every
// command but the first acts only when one exists.
#include "common/main_window.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "ui/cursor.h"

namespace kirto {

uint32_t CursorCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpNewCursor: CreateCursorController(MainWindow); break;
    case kOpSetCursorAutoHide:
      GetSystemSettings().pointerAutoHideFrames = a[0];
      SetCursorAutoHideFrames(a[0]);
      break;
    case kOpGetCursorAutoHide: ResultRegister = GetSystemSettings().pointerAutoHideFrames; break;
    case kOpSetCursorGlideSpeed: SetCursorGlideSpeed(a[0]); break;
    case kOpSetCursorGraphic:
      if (CursorControllerExists()) SetCursorIdleGraphic(GetFileNameEntry(a[0]), a[1], a[2]);
      break;
    case kOpSetCursorShape:
      if (CursorControllerExists()) {
        GetSystemSettings().pointerShape = a[0];
        // The pointer images are the player's own: no program instance is needed.
        SetSystemCursorShape(nullptr, a[0]);
      }
      break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
