// A placeholder until the sound commands are built: the music, sound-effect, voice and
// named-volume commands (families 0x0500 to 0x0506 other than the movies) move on past their
// operands, which the dispatcher has already read and decoded (so a bad operand still ends the
// scenario).
#include "script/commands.h"

namespace kirto {

uint32_t SoundCommand(Command& c) { return c.next; }

}  // namespace kirto
