// A placeholder until movie playback is built: the movie commands (family 0x0503) move on past
// their operands, which the dispatcher has already read and decoded (so a bad operand still ends
// the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t MovieCommand(Command& c) { return c.next; }

}  // namespace kirto
