// A placeholder until the button sets are built: the button-set commands (family 0x0102) move on
// past their operands, which the dispatcher has already read and decoded (so a bad operand still
// ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t ButtonSetCommand(Command& c) { return c.next; }

}  // namespace kirto
