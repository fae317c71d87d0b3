// The effect plug-in command: runs the plug-in of a slot as the level's transition.
#include "graphics/effects/effect_plugins.h"
#include "graphics/scene/transition.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"

namespace kirto {

uint32_t EffectPluginCommand(Command& c) {
  const int32_t slot = c.args[0];
  const int32_t duration = c.args[1];
  const int32_t flags = c.args[2];
  const int32_t level = UiLevel >= 0 && UiLevel < 5 ? UiLevel : 0;
  if (!(flags & 4)) {
    ReplaceCharacterFlags[level] = 1;
    ReplaceBackgroundFlags[level] = 1;
  }
  ClickSkipsWait = (flags & 1) ? 0 : 1;
  const bool effects_on = (GetSystemSettings().configFlags & kConfigEffectsOn) != 0;
  if (!effects_on || (IsSkippingNow(AdvanceModeFlags) && ClickSkipsWait)) {
    WaitState = kWaitRedrawThenRun;
    return c.next;
  }
  SetEffectPluginVariables(GetVariableTable(1)->data());
  const int32_t start = StartEffectPlugin(slot, duration, flags);
  // The start time is 0 for a failed start, but also for one made at frame time 0: the
  // running plug-in tells them apart.
  if (CurrentEffectPlugin() == slot) {
    LevelWaitStart.Set(UiLevel, start);
    WaitState = kWaitTransition;
  }
  return c.next;
}

}  // namespace kirto
