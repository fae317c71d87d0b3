// System values and clock queries (families 0x0010 to 0x0050) and the script lists and
// auto-release entries (families 0x0600 and 0x0601). Their bodies are built with the
// system file; until then each is a known command that moves on past its operands.
// c.opcode tells the commands of a family apart; c.args holds the decoded operands (the
// raw ones as the command index marks them).
#include "script/commands.h"

namespace kirto {

uint32_t SystemValueCommand(Command& c) { return c.next; }
uint32_t ScriptListCommand(Command& c) { return c.next; }

}  // namespace kirto
