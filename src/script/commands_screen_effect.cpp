// A placeholder until the weather and screen effects are built: the weather and screen-effect
// commands (families 0x0402 and 0xF000) move on past their operands, which the dispatcher has
// already read and decoded (so a bad operand still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t ScreenEffectCommand(Command& c) { return c.next; }

}  // namespace kirto
