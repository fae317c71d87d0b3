// A placeholder until the effect plug-in host is built: the effect plug-in command moves on past
// its operands, which the dispatcher has already read and decoded (so a bad operand still ends the
// scenario).
#include "script/commands.h"

namespace kirto {

uint32_t EffectPluginCommand(Command& c) { return c.next; }

}  // namespace kirto
