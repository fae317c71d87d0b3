// A placeholder until the backlog screen is built: the backlog-screen and backlog-button commands
// (families 0x8003 and 0xF002) move on past their operands, which the dispatcher has already read
// and decoded (so a bad operand still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t BacklogScreenCommand(Command& c) { return c.next; }

}  // namespace kirto
