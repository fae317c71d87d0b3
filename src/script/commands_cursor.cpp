// A placeholder until the cursor controller is built: the cursor commands (family 0x0105) move on
// past their operands, which the dispatcher has already read and decoded (so a bad operand still
// ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t CursorCommand(Command& c) { return c.next; }

}  // namespace kirto
