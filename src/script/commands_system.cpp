// System values and clock queries (families 0x0010 to 0x0050) and the script lists and
// auto-release entries (families 0x0600 and 0x0601). c.opcode tells the commands of a
// family apart; c.args holds the decoded operands (the raw ones as the command index
// marks them).
#include "script/commands.h"
#include "script/scenario.h"
#include "script/script_lists.h"
#include "script/system_values.h"

namespace kirto {
namespace {

// The byte of the opcode word that numbers the command within its family.
uint32_t CommandNumber(uint32_t opcode) { return (opcode >> 8) & 0xFF; }

uint32_t Family(uint32_t opcode) { return opcode >> 16; }

}  // namespace

uint32_t SystemValueCommand(Command& c) {
  uint32_t n = CommandNumber(c.opcode);
  switch (Family(c.opcode)) {
    case 0x0010:
      SetSystemValue(n, c.args[0]);
      break;
    case 0x0020:
      ResultRegister = GetSystemValue(n);
      break;
    case 0x0030:
      switch (n) {
        case 0: ResultRegister = IsSkipping(); break;
        case 1: ResultRegister = IsAutoMode(); break;
        case 2: StartAutoMode(); break;
        case 3: StopAutoMode(); break;
        default: break;
      }
      break;
    case 0x0040:
      ResultRegister = QueryLocalTime(n);
      break;
    case 0x0041:
      if (n == 0) {
        SetPlayTimeDigits(c.args[0]);
      } else {
        QueryPlayTime(c.args[0], c.args[1], &ResultRegister);
      }
      break;
    case 0x0050:
      switch (n) {
        case 0: MinimiseMainWindow(); break;
        case 1: BringMainWindowForward(c.args[0]); break;
        case 2: ShowMainWindow(c.args[0]); break;
        case 3: SetMainWindowCaption(GetPoolText(c.args[0])); break;
        default: break;
      }
      break;
    default:
      break;
  }
  return c.next;
}

uint32_t ScriptListCommand(Command& c) {
  switch (c.opcode) {
    case 0x06000003:
    case 0x06010003:
      ResultRegister = AddKeyValue(c.args[1], c.args[0]);
      break;
    case 0x06000104: {
      int32_t file = LookupKeyValue(c.args[1]);
      if (file == 0) break;
      // Exactly the object command's add, with the file the key chose.
      Command add = c;
      add.opcode = 0x04000004;
      add.args[0] = c.args[0];
      add.args[1] = file;
      add.args[2] = c.args[2];
      if (ObjectCommand(add) == 0) return 0;
      break;
    }
    case 0x06010001:
      RemoveNamedEntry(nullptr);
      break;
    case 0x06010103:
      AddNamedEntry(GetPoolText(c.args[0]), c.args[1], 0);
      break;
    case 0x06010104:
      AddNamedEntry(GetPoolText(c.args[0]), c.args[1], c.args[2]);
      break;
    case 0x06010106:
      AddNamedEntry4(GetPoolText(c.args[0]), c.args[1], c.args[2], c.args[3], c.args[4]);
      break;
    case 0x06010202:
      // Offset 0 names no text, which empties the whole list.
      RemoveNamedEntry(GetPoolText(c.args[0]));
      break;
    default:
      break;
  }
  return c.next;
}

}  // namespace kirto
