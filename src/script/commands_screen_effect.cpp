// Partly a placeholder until the weather and screen effects are built: of the weather and
// screen-effect commands (families 0x0402 and 0xF000) only the group motions (the shakes of
// 0x04020005 and 0x04020507) run; the others move on past their operands, which the
// dispatcher has already read and decoded (so a bad operand still ends the scenario).
#include "script/command_list.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

// An operand of 0x04020005 given as this raw word stands for the mode's default.
constexpr uint32_t kDefaultOperand = 0x40000001;

// The dispatcher hands decoded operands over, so the raw word is read from the instruction.
int32_t OrDefault(const Command& c, int i, int32_t fallback) {
  return ReadCodeWord(c.pc + 4 + 4 * static_cast<uint32_t>(i)) == kDefaultOperand ? fallback : c.args[i];
}

}  // namespace

uint32_t ScreenEffectCommand(Command& c) {
  switch (c.opcode) {
    case kOpScreenEffect: {
      // Modes 0, 1, 2 and 5 are the four kinds of group motion.
      int32_t mode = 0;
      switch (c.args[0]) {
        case 0: mode = static_cast<int32_t>(0x80010000u); break;
        case 1: mode = static_cast<int32_t>(0x80020000u); break;
        case 2: mode = static_cast<int32_t>(0x80030000u); break;
        case 5: mode = static_cast<int32_t>(0x80040000u); break;
        default: return c.next;
      }
      StartGroupMotion(mode, OrDefault(c, 1, 7), OrDefault(c, 2, 20), OrDefault(c, 3, 1000), 0, WaitState,
                       EffectFlags);
      return c.next;
    }
    case kOpGroupMotion: {
      const uint32_t mode = (0x8000u | static_cast<uint32_t>(c.args[0])) << 16 | static_cast<uint32_t>(c.args[1]);
      StartGroupMotion(static_cast<int32_t>(mode), c.args[2], c.args[3], c.args[4], c.args[5], WaitState,
                       EffectFlags);
      return c.next;
    }
    default: return c.next;
  }
}

}  // namespace kirto
