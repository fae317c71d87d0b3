// A placeholder until the 3D particles are built: the particle commands (family 0x0403) move on
// past their operands, which the dispatcher has already read and decoded (so a bad operand still
// ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t ParticleCommand(Command& c) { return c.next; }

}  // namespace kirto
