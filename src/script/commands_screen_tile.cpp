// A placeholder until the screen-tile effect is built: the screen-tile command moves on past its
// operands, which the dispatcher has already read and decoded (so a bad operand still ends the
// scenario).
#include "script/commands.h"

namespace kirto {

uint32_t ScreenTileCommand(Command& c) { return c.next; }

}  // namespace kirto
