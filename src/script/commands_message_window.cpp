// A placeholder until the message window and part graphics are built: the message-window and part-
// graphics commands (families 0x8002 and 0x8006, and three of 0x8003) move on past their operands,
// which the dispatcher has already read and decoded (so a bad operand still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t MessageWindowCommand(Command& c) { return c.next; }

}  // namespace kirto
