// The commands of families 0x0200 to 0x0202 that are not plain operations (those are in
// commands.h): clearing a table and the snapshots.
#include "script/commands.h"

namespace kirto {

uint32_t ClearTableCommand(Command& c) {
  // The table number is a raw word; any number but 1-3 leaves everything as it is.
  VariableTable* table = GetVariableTable(c.args[0]);
  if (table != nullptr) table->fill(0);
  return c.next;
}

// The snapshot commands do nothing when the push or pop cannot be done: only a bad operand
// fails them, and that has already ended the scenario in the dispatcher.
uint32_t PushSnapshotCommand(Command& c) {
  PushVariableSnapshot(c.args[0]);
  return c.next;
}

uint32_t PopSnapshotCommand(Command& c) {
  PopVariableSnapshot(c.args[0]);
  return c.next;
}

}  // namespace kirto
