// The command families whose subsystems are not built yet. Each is a known command that
// reads its operands (so a bad operand still ends the scenario) and moves on past them;
// the work that builds a family replaces its line here with the real body in its own file.
#include "script/commands.h"

namespace kirto {

uint32_t ChoiceCommand(Command& c) { return c.next; }
uint32_t ButtonSetCommand(Command& c) { return c.next; }
uint32_t SaveLoadCommand(Command& c) { return c.next; }
uint32_t SliderCommand(Command& c) { return c.next; }
uint32_t CursorCommand(Command& c) { return c.next; }
uint32_t ScriptMenuCommand(Command& c) { return c.next; }
uint32_t HoverAreaCommand(Command& c) { return c.next; }
uint32_t TextBoxCommand(Command& c) { return c.next; }
uint32_t NameEntryCommand(Command& c) { return c.next; }
uint32_t MotionCommand(Command& c) { return c.next; }
uint32_t ScreenEffectCommand(Command& c) { return c.next; }
uint32_t ParticleTrailCommand(Command& c) { return c.next; }
uint32_t ParticleCommand(Command& c) { return c.next; }
uint32_t ImageBufferCommand(Command& c) { return c.next; }
uint32_t BacklogVoiceCommand(Command& c) { return c.next; }
uint32_t MovieCommand(Command& c) { return c.next; }
uint32_t MessageCommand(Command& c) { return c.next; }
uint32_t TransitionCommand(Command& c) { return c.next; }
uint32_t ScreenTileCommand(Command& c) { return c.next; }
uint32_t EffectPluginCommand(Command& c) { return c.next; }
uint32_t MessageWindowCommand(Command& c) { return c.next; }
uint32_t BacklogScreenCommand(Command& c) { return c.next; }
uint32_t FrameOverlayCommand(Command& c) { return c.next; }

}  // namespace kirto
