// A placeholder until the message command is built: the message-output commands (family 0x8000)
// move on past their operands, which the dispatcher has already read and decoded (so a bad operand
// still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t MessageCommand(Command& c) { return c.next; }

}  // namespace kirto
