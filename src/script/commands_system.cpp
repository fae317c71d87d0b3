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
constexpr uint32_t CommandNumber(uint32_t opcode) { return (opcode >> 8) & 0xFF; }

constexpr uint32_t Family(uint32_t opcode) { return opcode >> 16; }

}  // namespace

uint32_t SystemValueCommand(Command& c) {
  switch (c.opcode) {
    case kOpIsSkipping: ResultRegister = IsSkipping(); return c.next;
    case kOpIsAutoMode: ResultRegister = IsAutoMode(); return c.next;
    case kOpStartAutoMode: StartAutoMode(); return c.next;
    case kOpStopAutoMode: StopAutoMode(); return c.next;
    case kOpSetPlayTime: SetPlayTimeDigits(c.args[0]); return c.next;
    case kOpQueryPlayTime: QueryPlayTime(c.args[0], c.args[1], &ResultRegister); return c.next;
    case kOpMinimiseWindow: MinimiseMainWindow(); return c.next;
    case kOpBringWindowForward: BringMainWindowForward(c.args[0]); return c.next;
    case kOpShowWindow: ShowMainWindow(c.args[0]); return c.next;
    case kOpSetWindowCaption: SetMainWindowCaption(GetPoolText(c.args[0])); return c.next;
    default: break;
  }
  // The set, get and local-time families number their value (the system value id, the
  // date or time field) in the command byte of the word.
  uint32_t n = CommandNumber(c.opcode);
  switch (Family(c.opcode)) {
    case Family(kOpSetSystemValue00): SetSystemValue(n, c.args[0]); break;
    case Family(kOpGetSystemValue00): ResultRegister = GetSystemValue(n); break;
    case Family(kOpLocalYear): ResultRegister = QueryLocalTime(n); break;
    default: break;
  }
  return c.next;
}

uint32_t ScriptListCommand(Command& c) {
  switch (c.opcode) {
    case kOpAddKeyValue:
    case kOpAddKeyValue2:
      ResultRegister = AddKeyValue(c.args[1], c.args[0]);
      break;
    case kOpAddObjectByKey: {
      int32_t file = LookupKeyValue(c.args[1]);
      if (file == 0) break;
      // Exactly the object command's add, with the file the key chose.
      Command add = c;
      add.opcode = kOpAddObject;
      add.args[0] = c.args[0];
      add.args[1] = file;
      add.args[2] = c.args[2];
      if (ObjectCommand(add) == 0) return 0;
      break;
    }
    case kOpClearNamedEntries:
      RemoveNamedEntry(nullptr);
      break;
    case kOpAddNamedEntry:
      AddNamedEntry(GetPoolText(c.args[0]), c.args[1], 0);
      break;
    case kOpAddNamedEntry2:
      AddNamedEntry(GetPoolText(c.args[0]), c.args[1], c.args[2]);
      break;
    case kOpAddNamedEntry4:
      AddNamedEntry4(GetPoolText(c.args[0]), c.args[1], c.args[2], c.args[3], c.args[4]);
      break;
    case kOpRemoveNamedEntry:
      // Offset 0 names no text, which empties the whole list.
      RemoveNamedEntry(GetPoolText(c.args[0]));
      break;
    default:
      break;
  }
  return c.next;
}

}  // namespace kirto
