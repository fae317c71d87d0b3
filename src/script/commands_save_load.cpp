// A placeholder until saving and loading are built: the save, load, slot and thumbnail commands
// (family 0x0103) move on past their operands, which the dispatcher has already read and decoded
// (so a bad operand still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t SaveLoadCommand(Command& c) { return c.next; }

}  // namespace kirto
