// A placeholder until the backlog voices are built: the backlog-voice commands move on past their
// operands, which the dispatcher has already read and decoded (so a bad operand still ends the
// scenario).
#include "script/commands.h"

namespace kirto {

uint32_t BacklogVoiceCommand(Command& c) { return c.next; }

}  // namespace kirto
