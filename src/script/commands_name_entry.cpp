// A placeholder until the name-entry dialog is built: the name-entry command moves on past its
// operands, which the dispatcher has already read and decoded (so a bad operand still ends the
// scenario).
#include "script/commands.h"

namespace kirto {

uint32_t NameEntryCommand(Command& c) { return c.next; }

}  // namespace kirto
