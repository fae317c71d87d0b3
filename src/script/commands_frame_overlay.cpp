// A placeholder until the window-frame overlay is built: the window-frame overlay commands (family
// 0x8005) move on past their operands, which the dispatcher has already read and decoded (so a bad
// operand still ends the scenario).
#include "script/commands.h"

namespace kirto {

uint32_t FrameOverlayCommand(Command& c) { return c.next; }

}  // namespace kirto
