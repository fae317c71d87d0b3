// A placeholder until the script menus are built: the script-menu commands (family 0x0106) move on
// past their operands, which the dispatcher has already read and decoded (so a bad operand still
// ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t ScriptMenuCommand(Command& c) { return c.next; }

}  // namespace kirto
