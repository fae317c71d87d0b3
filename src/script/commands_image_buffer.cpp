// A placeholder until the image buffers are built: the image-buffer commands (family 0x0404) move
// on past their operands, which the dispatcher has already read and decoded (so a bad operand
// still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t ImageBufferCommand(Command& c) { return c.next; }

}  // namespace kirto
