// The two-stage tile effect command (0x80010906): the new scene comes in over the old in
// two stages of its own shapes; the interpreter waits in WaitState 19.
#include "common/frame_clock.h"
#include "graphics/scene/screen_tiles.h"
#include "graphics/scene/transition.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"

namespace kirto {

uint32_t ScreenTileCommand(Command& c) {
  const int32_t* a = c.args;
  const int32_t flags = a[4];
  const int32_t level = UiLevel >= 0 && UiLevel < 5 ? UiLevel : 0;
  if (!(flags & 4)) {
    ReplaceCharacterFlags[level] = 1;
    ReplaceBackgroundFlags[level] = 1;
  }
  ClickSkipsWait = (flags & 1) ? 0 : 1;
  WaitState = kWaitRedrawThenRun;
  if (!(GetSystemSettings().configFlags & kConfigEffectsOn)) return c.next;
  if (IsSkippingNow(AdvanceModeFlags) && ClickSkipsWait) {
    if (flags & 2) ResyncFrameClock();
    return c.next;
  }
  LevelWaitStart.Set(UiLevel, BeginScreenTileEffect(a[0], a[1], a[2], a[3], flags));
  WaitState = kWaitScreenTiles;
  return c.next;
}

}  // namespace kirto
