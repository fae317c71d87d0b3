// The command bodies the command index names.
#pragma once

#include "script/command_list.h"
#include "script/dispatcher.h"
#include "script/operands.h"

namespace kirto {

// Control flow and system commands (family 0x0100, commands_control.cpp).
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

// The event-hook command of family 0x0100 (event_hooks.cpp).
uint32_t EventHookCommand(Command&);

// Variable commands (families 0x0200 to 0x0202, commands_variables.cpp and below).
uint32_t ClearTableCommand(Command&);
uint32_t PushSnapshotCommand(Command&);
uint32_t PopSnapshotCommand(Command&);

// System values, clock queries, script lists (commands_system.cpp).
uint32_t SystemValueCommand(Command&);
uint32_t ScriptListCommand(Command&);

// Graphic objects, their frame animations and movie objects (families 0x0400, 0x0405 and
// 0x0406, commands_objects.cpp).
uint32_t ObjectCommand(Command&);

// Hands the message window the interpreter words it reads and writes (start-up).
void InstallMessageWindowHooks();
// What the backlog asks of the script floor; the backlog starts empty (commands_backlog_screen.cpp).
void InstallBacklogHooks();

// The families not built yet. Each body is a placeholder in its family's own file,
// commands_<family>.cpp, that moves on past the command's operands; building the family
// replaces that file and touches nothing else.
uint32_t ChoiceCommand(Command&);          // commands_choice.cpp
uint32_t ButtonSetCommand(Command&);       // commands_button_set.cpp
uint32_t SaveLoadCommand(Command&);        // commands_save_load.cpp
uint32_t SliderCommand(Command&);          // commands_slider.cpp
uint32_t CursorCommand(Command&);          // commands_cursor.cpp
uint32_t ScriptMenuCommand(Command&);      // commands_script_menu.cpp
uint32_t HoverAreaCommand(Command&);       // commands_hover_area.cpp
uint32_t TextBoxCommand(Command&);         // commands_text_box.cpp
uint32_t NameEntryCommand(Command&);       // commands_name_entry.cpp
uint32_t MotionCommand(Command&);          // commands_motion.cpp
uint32_t ScreenEffectCommand(Command&);    // commands_screen_effect.cpp
uint32_t ParticleTrailCommand(Command&);   // commands_particle_trail.cpp
uint32_t ParticleCommand(Command&);        // commands_particle.cpp
uint32_t ImageBufferCommand(Command&);     // commands_image_buffer.cpp
uint32_t SoundCommand(Command&);           // commands_sound.cpp
uint32_t BacklogVoiceCommand(Command&);    // commands_backlog_voice.cpp
uint32_t MovieCommand(Command&);           // commands_movie.cpp
uint32_t MessageCommand(Command&);         // commands_message.cpp
uint32_t TransitionCommand(Command&);      // commands_transition.cpp
uint32_t ScreenTileCommand(Command&);      // commands_screen_tile.cpp
uint32_t EffectPluginCommand(Command&);    // commands_effect_plugin.cpp
uint32_t MessageWindowCommand(Command&);   // commands_message_window.cpp
uint32_t BacklogScreenCommand(Command&);   // commands_backlog_screen.cpp
uint32_t FrameOverlayCommand(Command&);    // commands_frame_overlay.cpp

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
