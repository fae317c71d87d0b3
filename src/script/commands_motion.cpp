// A placeholder until the motions are built: the motion commands (family 0x0401) move on past
// their operands, which the dispatcher has already read and decoded (so a bad operand still ends
// the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t MotionCommand(Command& c) { return c.next; }

}  // namespace kirto
