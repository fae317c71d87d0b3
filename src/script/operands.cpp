/*
 * Carries out the variable commands on three tables of 2000 integers and one result register, and
 * keeps a stack of whole-table copies. An opcode word is mapped to an operation, the destination
 * word to a place in memory, and the source word to a value; ApplyVariableOp then computes what is
 * stored there. Everything that can fail comes before that store, so a failed operation changes no
 * variable. The snapshot functions share one array and one count, and can write the stack to a
 * block and rebuild it from one.
 */
#include "script/operands.h"

#include <memory>
#include <new>

#include "common/byte_io.h"
#include "script/command_list.h"

namespace kirto {

namespace detail {
// Table numbers in scripts start at 1, so table n is element n - 1.
VariableTable variable_tables[3] = {};
}
int32_t ResultRegister = 0;

namespace {

// Slots below snapshot_count own a table and the others are null. Save and pop dereference slots
// on the strength of that, so the count must change together with its slot.
std::array<std::unique_ptr<VariableTable>, kMaxVariableSnapshots> snapshots;
int32_t snapshot_count = 0;

constexpr size_t kSnapshotBytes = 4 * static_cast<size_t>(kVariableCount);

// These operations ignore the source value, which is why their callers pass 0.
bool IsUnaryOp(VariableOp op) {
  return op == VariableOp::kIncrement || op == VariableOp::kDecrement || op == VariableOp::kComplement;
}

}  // namespace

int ReadIndexedOperand(uint32_t selector, uint32_t index_word, int32_t& out) {
  int32_t index = 0;
  // The index word is decoded whatever the selector's type, so a bad one fails even a read of the
  // result register. With selector 0x20000000, index word 0x10000005 and 7 in variable 5 of table
  // 1, the result is variable 7 of table 2.
  if (!DecodeOperand(index_word, index)) return 0;
  if (OperandType(selector) == 0) {
    out = index;
    return 1;
  }
  const int32_t* place = ResolveIndexedPlace(selector, index);
  if (place == nullptr) return 0;
  out = *place;
  return 1;
}

int32_t* ResolveIndexedPlace(uint32_t selector, int32_t index) {
  uint32_t type = OperandType(selector);
  // The subtraction is unsigned: type 0 wraps to 4294967295 and fails the test, so one comparison
  // admits exactly 1 to 3.
  if (type - 1 < 3) {
    // The cast turns a negative index into a huge one, -1 into 4294967295, so this single test
    // rejects both ends.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kVariableCount)) return nullptr;
    return &detail::variable_tables[type - 1][static_cast<size_t>(index)];
  }
  return type == 4 ? &ResultRegister : nullptr;
}

// Plain and indexed words give the same operation, so callers must check the form themselves. The
// comparisons and logical operations have no indexed word. When the result is false, op is left
// unset.
bool VariableOpOfOpcode(uint32_t opcode, VariableOp& op) {
  switch (opcode) {
    case kOpAssign: case kOpIndexedAssign: op = VariableOp::kAssign; return true;
    case kOpAdd: case kOpIndexedAdd: op = VariableOp::kAdd; return true;
    case kOpSubtract: case kOpIndexedSubtract: op = VariableOp::kSubtract; return true;
    case kOpMultiply: case kOpIndexedMultiply: op = VariableOp::kMultiply; return true;
    case kOpDivide: case kOpIndexedDivide: op = VariableOp::kDivide; return true;
    case kOpRemainder: case kOpIndexedRemainder: op = VariableOp::kRemainder; return true;
    case kOpAnd: case kOpIndexedAnd: op = VariableOp::kAnd; return true;
    case kOpOr: case kOpIndexedOr: op = VariableOp::kOr; return true;
    case kOpIncrement: case kOpIndexedIncrement: op = VariableOp::kIncrement; return true;
    case kOpDecrement: case kOpIndexedDecrement: op = VariableOp::kDecrement; return true;
    case kOpComplement: case kOpIndexedComplement: op = VariableOp::kComplement; return true;
    case kOpEqual: op = VariableOp::kEqual; return true;
    case kOpLess: op = VariableOp::kLess; return true;
    case kOpGreater: op = VariableOp::kGreater; return true;
    case kOpLessOrEqual: op = VariableOp::kLessOrEqual; return true;
    case kOpGreaterOrEqual: op = VariableOp::kGreaterOrEqual; return true;
    case kOpLogicalAnd: op = VariableOp::kLogicalAnd; return true;
    case kOpLogicalOr: op = VariableOp::kLogicalOr; return true;
    case kOpNotEqual: op = VariableOp::kNotEqual; return true;
    default: return false;
  }
}

namespace {

// The indexed forms follow the plain ones in the index, from assignment to complement.
bool IsIndexedOpcode(uint32_t opcode) { return opcode >= kOpIndexedAssign && opcode <= kOpIndexedComplement; }

}  // namespace

int ApplyUnaryVariableOperation(uint32_t opcode, uint32_t destination) {
  VariableOp op;
  // The lookup has to stand first: op holds a value for the later tests only once it has
  // succeeded.
  if (!VariableOpOfOpcode(opcode, op) || !IsUnaryOp(op) || IsIndexedOpcode(opcode)) return 0;
  int32_t* place = ResolveOperandPlace(destination);
  if (place == nullptr) return 0;
  *place = ApplyVariableOp(op, *place, 0);
  return 1;
}

int ApplyBinaryVariableOperation(uint32_t opcode, uint32_t destination, uint32_t source) {
  VariableOp op;
  if (!VariableOpOfOpcode(opcode, op) || IsUnaryOp(op) || IsIndexedOpcode(opcode)) return 0;
  int32_t* place = ResolveOperandPlace(destination);
  if (place == nullptr) return 0;
  int32_t value = 0;
  // The source may name the destination's own variable; its old value is copied out before the
  // store.
  if (!DecodeOperand(source, value)) return 0;
  *place = ApplyVariableOp(op, *place, value);
  return 1;
}

int ApplyIndexedUnaryOperation(uint32_t opcode, uint32_t destination_selector, uint32_t destination_index) {
  VariableOp op;
  if (!VariableOpOfOpcode(opcode, op) || !IsUnaryOp(op) || !IsIndexedOpcode(opcode)) return 0;
  int32_t index = 0;
  if (!DecodeOperand(destination_index, index)) return 0;
  int32_t* place = ResolveIndexedPlace(destination_selector, index);
  if (place == nullptr) return 0;
  *place = ApplyVariableOp(op, *place, 0);
  return 1;
}

int ApplyIndexedBinaryOperation(uint32_t opcode, uint32_t destination_selector, uint32_t destination_index,
                                uint32_t source_selector, uint32_t source_index) {
  VariableOp op;
  if (!VariableOpOfOpcode(opcode, op) || IsUnaryOp(op) || !IsIndexedOpcode(opcode)) return 0;
  // The source is read before the destination index is decoded.
  int32_t value = 0;
  if (!ReadIndexedOperand(source_selector, source_index, value)) return 0;
  int32_t index = 0;
  if (!DecodeOperand(destination_index, index)) return 0;
  int32_t* place = ResolveIndexedPlace(destination_selector, index);
  if (place == nullptr) return 0;
  *place = ApplyVariableOp(op, *place, value);
  return 1;
}

// The snapshot stack is left as it is; ReleaseVariableSnapshots empties that.
void ClearVariables() {
  for (auto& table : detail::variable_tables) table.fill(0);
  ResultRegister = 0;
}

int PushVariableSnapshot(int32_t table) {
  const VariableTable* source = GetVariableTable(table);
  if (source == nullptr || snapshot_count >= kMaxVariableSnapshots) return 0;
  auto& slot = snapshots[static_cast<size_t>(snapshot_count)];
  if (!slot) {
    slot.reset(new (std::nothrow) VariableTable);
    // The count has not moved yet, so running out of memory leaves the stack as it was.
    if (!slot) return 0;
  }
  *slot = *source;
  snapshot_count += 1;
  return 1;
}

// A snapshot does not record which table it came from: one pushed from table 1 can be popped into
// table 3.
int PopVariableSnapshot(int32_t table) {
  if (snapshot_count == 0) return 0;
  snapshot_count -= 1;
  auto& slot = snapshots[static_cast<size_t>(snapshot_count)];
  VariableTable* target = GetVariableTable(table);
  int restored = 0;
  if (target != nullptr) {
    *target = *slot;
    restored = 1;
  }
  slot.reset();
  return restored;
}

int32_t GetVariableSnapshotCount() { return snapshot_count; }

void ReleaseVariableSnapshots() {
  for (auto& slot : snapshots) slot.reset();
  snapshot_count = 0;
}

size_t SaveVariableSnapshots(uint8_t* target) {
  size_t size = 4 + kSnapshotBytes * static_cast<size_t>(snapshot_count);
  // A null target asks for the size alone, so a caller can allocate first. Three snapshots need 4
  // + 3 x 8000 = 24004 bytes.
  if (target == nullptr) return size;
  StoreLe32(target, static_cast<uint32_t>(snapshot_count));
  uint8_t* p = target + 4;
  for (int32_t i = 0; i < snapshot_count; ++i) {
    for (int32_t v : *snapshots[static_cast<size_t>(i)]) {
      StoreLe32(p, static_cast<uint32_t>(v));
      p += 4;
    }
  }
  return size;
}

size_t LoadVariableSnapshots(const uint8_t* block, size_t length) {
  ByteReader in(block, length);
  uint32_t count = in.U32();
  // Limiting the count first also bounds the size computed from it, to 2040004 bytes at most.
  if (!in.ok() || count > static_cast<uint32_t>(kMaxVariableSnapshots)) return 0;
  size_t size = 4 + kSnapshotBytes * count;
  if (!in.Has(size - 4)) return 0;
  // The old stack is given up only after the count and length have passed, so a rejected block
  // leaves it intact. A failed allocation further down does not: the old snapshots are gone and
  // those already rebuilt stay.
  ReleaseVariableSnapshots();
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<VariableTable> snapshot(new (std::nothrow) VariableTable);
    // The count stays that of the snapshots actually made, so nothing ever reads a
    // snapshot that is not there.
    if (!snapshot) return 0;
    for (int32_t& v : *snapshot) v = in.I32();
    snapshots[i] = std::move(snapshot);
    snapshot_count += 1;
  }
  return size;
}

}  // namespace kirto
