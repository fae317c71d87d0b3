// A placeholder until the hover areas are built: the hover-area commands (family 0x0107) move on
// past their operands, which the dispatcher has already read and decoded (so a bad operand still
// ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t HoverAreaCommand(Command& c) { return c.next; }

}  // namespace kirto
