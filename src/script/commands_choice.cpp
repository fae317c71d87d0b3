// A placeholder until the text choices are built: the choice commands (family 0x0101) move on past
// their operands, which the dispatcher has already read and decoded (so a bad operand still ends
// the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t ChoiceCommand(Command& c) { return c.next; }

}  // namespace kirto
