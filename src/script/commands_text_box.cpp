// A placeholder until the text boxes are built: the text-box, name and text-box flag commands
// (families 0x0300, 0x0301 and 0x8004) move on past their operands, which the dispatcher has
// already read and decoded (so a bad operand still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t TextBoxCommand(Command& c) { return c.next; }

}  // namespace kirto
