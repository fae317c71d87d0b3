// A placeholder until the sliders are built: the slider commands (family 0x0104) move on past
// their operands, which the dispatcher has already read and decoded (so a bad operand still ends
// the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t SliderCommand(Command& c) { return c.next; }

}  // namespace kirto
