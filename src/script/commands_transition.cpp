// A placeholder until the screen transitions are built: the transition waits (families 0x8001 and
// 0xFF01) move on past their operands, which the dispatcher has already read and decoded (so a bad
// operand still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t TransitionCommand(Command& c) { return c.next; }

}  // namespace kirto
