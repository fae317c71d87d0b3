// A placeholder until the particle trails are built: the particle-trail command moves on past its
// operands, which the dispatcher has already read and decoded (so a bad operand still ends the
// scenario).
#include "script/commands.h"

namespace kirto {

uint32_t ParticleTrailCommand(Command& c) { return c.next; }

}  // namespace kirto
