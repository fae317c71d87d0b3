// The command bodies the command index names.
#pragma once

#include "script/dispatcher.h"
#include "script/operands.h"

namespace kirto {

// Control flow and system commands (family 0x0100).
uint32_t QuitCommand(Command&);
uint32_t WaitForHandlerCommand(Command&);
uint32_t JumpCommand(Command&);
uint32_t CallCommand(Command&);
uint32_t ReturnCommand(Command&);
uint32_t TimedWaitCommand(Command&);
uint32_t ClickWaitCommand(Command&);
uint32_t JumpIfZeroCommand(Command&);
uint32_t TimeStampCommand(Command&);
uint32_t NoOperationCommand(Command&);
uint32_t TimerWaitCommand(Command&);
uint32_t SetResultCommand(Command&);
uint32_t SetSystemVariableCommand(Command&);
uint32_t SetStringBufferCommand(Command&);
uint32_t SetUserWords123Command(Command&);
uint32_t ReturnFromLevelCommand(Command&);
uint32_t ReturnTimesCommand(Command&);
uint32_t ClearLevelCommand(Command&);
uint32_t LevelCallCommand(Command&);
uint32_t ResetCommand(Command&);
uint32_t SetUserWord4Command(Command&);
uint32_t SetUserWords567Command(Command&);
uint32_t RandomCommand(Command&);
uint32_t ScriptClickCommand(Command&);
uint32_t SetClickDeadlineCommand(Command&);
uint32_t LaunchProgramCommand(Command&);
uint32_t ClearLaunchCommand(Command&);
uint32_t GetUserWordCommand(Command&);
uint32_t OpenFolderCommand(Command&);
uint32_t OpenMixerCommand(Command&);
uint32_t StringLengthCommand(Command&);
uint32_t ElapsedCommand(Command&);
uint32_t ResetFocusCommand(Command&);
uint32_t CompareStringCommand(Command&);
uint32_t RelativeJumpCommand(Command&);
uint32_t StepOneWordCommand(Command&);
uint32_t CallOrJumpCommand(Command&);
uint32_t CallTargetCommand(Command&);

// Variable commands (families 0x0200 to 0x0202).
uint32_t ClearTableCommand(Command&);
uint32_t PushSnapshotCommand(Command&);
uint32_t PopSnapshotCommand(Command&);

// System values, clock queries, script lists (commands_system.cpp).
uint32_t SystemValueCommand(Command&);
uint32_t ScriptListCommand(Command&);

// The families whose owners have not built them yet (commands_pending.cpp): each is a
// known command that moves on past its operands.
uint32_t EventHookCommand(Command&);
uint32_t ChoiceCommand(Command&);
uint32_t ButtonSetCommand(Command&);
uint32_t SaveLoadCommand(Command&);
uint32_t SliderCommand(Command&);
uint32_t CursorCommand(Command&);
uint32_t ScriptMenuCommand(Command&);
uint32_t HoverAreaCommand(Command&);
uint32_t TextBoxCommand(Command&);
uint32_t NameEntryCommand(Command&);
uint32_t ObjectCommand(Command&);
uint32_t MotionCommand(Command&);
uint32_t ScreenEffectCommand(Command&);
uint32_t ParticleTrailCommand(Command&);
uint32_t ParticleCommand(Command&);
uint32_t ImageBufferCommand(Command&);
uint32_t SoundCommand(Command&);
uint32_t BacklogVoiceCommand(Command&);
uint32_t MovieCommand(Command&);
uint32_t MessageCommand(Command&);
uint32_t TransitionCommand(Command&);
uint32_t ScreenTileCommand(Command&);
uint32_t EffectPluginCommand(Command&);
uint32_t MessageWindowCommand(Command&);
uint32_t BacklogScreenCommand(Command&);
uint32_t FrameOverlayCommand(Command&);

// The variable command bodies are small enough to live here, one instance per operation.
// Operand 0 (and 2 of the indexed forms) names a place; the others arrive decoded.
template <VariableOp op>
uint32_t BinaryVariableCommand(Command& c) {
  int32_t* place = ResolveOperandPlace(c.Raw(0));
  if (place == nullptr) return 0;
  *place = ApplyVariableOp(op, *place, c.args[1]);
  return c.next;
}

template <VariableOp op>
uint32_t UnaryVariableCommand(Command& c) {
  int32_t* place = ResolveOperandPlace(c.Raw(0));
  if (place == nullptr) return 0;
  *place = ApplyVariableOp(op, *place, 0);
  return c.next;
}

template <VariableOp op>
uint32_t IndexedBinaryVariableCommand(Command& c) {
  int32_t source = c.args[3];
  if (OperandType(c.Raw(2)) != 0) {
    const int32_t* from = ResolveIndexedPlace(c.Raw(2), c.args[3]);
    if (from == nullptr) return 0;
    source = *from;
  }
  int32_t* place = ResolveIndexedPlace(c.Raw(0), c.args[1]);
  if (place == nullptr) return 0;
  *place = ApplyVariableOp(op, *place, source);
  return c.next;
}

template <VariableOp op>
uint32_t IndexedUnaryVariableCommand(Command& c) {
  int32_t* place = ResolveIndexedPlace(c.Raw(0), c.args[1]);
  if (place == nullptr) return 0;
  *place = ApplyVariableOp(op, *place, 0);
  return c.next;
}

}  // namespace kirto
