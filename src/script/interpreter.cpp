/*
 * Owns the run state that the run loop, the frame step and the event hooks share, enters the loop
 * for one pass, and resets that state to the scenario's start.
 */
#include "script/interpreter.h"

#include "script/advance_modes.h"
#include "script/dispatcher.h"
#include "script/frame_step.h"
#include "script/scenario.h"

namespace kirto {

uint32_t ProgramCounter = 0;
int32_t WaitState = 0;
int32_t EffectFlags = 0;
int32_t ActiveButtonSetIndex = 0;
uint32_t AdvanceModeFlags = 0;

int RunInterpreter() {
  if (ProgramCounter == 0) return 1;
  return RunCommands(kInstructionBudget);
}

void ResetRunState() {
  ProgramCounter = GetScriptStart();
  WaitState = kWaitNone;
  EffectFlags = 0;
  ActiveButtonSetIndex = 0;
  AdvanceModeFlags = 0;
  ResetModeIndicators();
}

}  // namespace kirto
