// Operand words, the three variable tables, the result register, the variable operations
// and the variable snapshots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kirto {

constexpr int32_t kVariableCount = 2000;
using VariableTable = std::array<int32_t, kVariableCount>;

namespace detail {
extern VariableTable variable_tables[3];
}
// The query commands' answer; scenario code reads and assigns it like a variable.
extern int32_t ResultRegister;

// Table 1, 2 or 3 (table 2 holds the system variables); null for any other number.
inline VariableTable* GetVariableTable(int32_t number) {
  return number >= 1 && number <= 3 ? &detail::variable_tables[number - 1] : nullptr;
}

// Operand word: bits 31-28 the type (0 immediate, 1-3 a variable table, 4 the result
// register, 5-15 invalid), bits 27-0 a signed value or index.
inline uint32_t OperandType(uint32_t word) { return word >> 28; }
inline int32_t OperandValue(uint32_t word) { return static_cast<int32_t>(word << 4) >> 4; }

// The place an operand word names: a variable (types 1-3, index 0-1999) or the result
// register (type 4); null for an immediate, an invalid type or an index out of range.
inline int32_t* ResolveOperandPlace(uint32_t word) {
  uint32_t type = OperandType(word);
  if (type - 1 < 3) {
    uint32_t index = static_cast<uint32_t>(OperandValue(word));
    return index < static_cast<uint32_t>(kVariableCount) ? &detail::variable_tables[type - 1][index] : nullptr;
  }
  return type == 4 ? &ResultRegister : nullptr;
}

// 1 and the value; 0 for an invalid type or a variable index outside the table (which
// would otherwise read outside it).
inline int DecodeOperand(uint32_t word, int32_t& out) {
  if (OperandType(word) == 0) {
    out = OperandValue(word);
    return 1;
  }
  const int32_t* place = ResolveOperandPlace(word);
  if (place == nullptr) return 0;
  out = *place;
  return 1;
}

// Selector and index: the index operand decoded, then by the selector's type alone: 0 the
// index itself, 1-3 that table at the index, 4 the result register. 0 on failure.
int ReadIndexedOperand(uint32_t selector, uint32_t index_word, int32_t& out);
// The place a selector and its decoded index name: types 1-3 the variable, 4 the result
// register; null for type 0, an invalid type or an index out of range.
int32_t* ResolveIndexedPlace(uint32_t selector, int32_t index);

enum class VariableOp : uint8_t {
  kAssign,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kRemainder,
  kAnd,
  kOr,
  kIncrement,
  kDecrement,
  kComplement,
  kEqual,
  kLess,
  kGreater,
  kLessOrEqual,
  kGreaterOrEqual,
  kLogicalAnd,
  kLogicalOr,
  kNotEqual,
};

// dst op src with 32-bit wrap-around. A zero divisor gives 0 for both division and
// remainder, and the one overflowing division (-2147483648 / -1) gives -2147483648 with
// remainder 0, so neither can fault.
constexpr int32_t ApplyVariableOp(VariableOp op, int32_t dst, int32_t src) {
  auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  switch (op) {
    case VariableOp::kAssign: return src;
    case VariableOp::kAdd: return static_cast<int32_t>(u(dst) + u(src));
    case VariableOp::kSubtract: return static_cast<int32_t>(u(dst) - u(src));
    case VariableOp::kMultiply: return static_cast<int32_t>(u(dst) * u(src));
    case VariableOp::kDivide:
      if (src == 0) return 0;
      if (src == -1) return static_cast<int32_t>(0u - u(dst));
      return dst / src;
    case VariableOp::kRemainder:
      if (src == 0 || src == -1) return 0;
      return dst % src;
    case VariableOp::kAnd: return dst & src;
    case VariableOp::kOr: return dst | src;
    case VariableOp::kIncrement: return static_cast<int32_t>(u(dst) + 1u);
    case VariableOp::kDecrement: return static_cast<int32_t>(u(dst) - 1u);
    case VariableOp::kComplement: return ~dst;
    case VariableOp::kEqual: return dst == src;
    case VariableOp::kLess: return dst < src;
    case VariableOp::kGreater: return dst > src;
    case VariableOp::kLessOrEqual: return dst <= src;
    case VariableOp::kGreaterOrEqual: return dst >= src;
    case VariableOp::kLogicalAnd: return dst != 0 && src != 0;
    case VariableOp::kLogicalOr: return dst != 0 || src != 0;
    case VariableOp::kNotEqual: return dst != src;
  }
  return dst;
}

// The operation of a variable command's opcode word (families 0x0200 and 0x0201); false
// for any other word.
bool VariableOpOfOpcode(uint32_t opcode, VariableOp& op);

// The variable commands' operations, also used outside the dispatcher (the slider's value
// assignment uses kOpAssign). 1 on success; 0 on a bad destination, a failed decode or an
// opcode that is not of that form.
int ApplyUnaryVariableOperation(uint32_t opcode, uint32_t destination);
int ApplyBinaryVariableOperation(uint32_t opcode, uint32_t destination, uint32_t source);
int ApplyIndexedUnaryOperation(uint32_t opcode, uint32_t destination_selector, uint32_t destination_index);
int ApplyIndexedBinaryOperation(uint32_t opcode, uint32_t destination_selector, uint32_t destination_index,
                                uint32_t source_selector, uint32_t source_index);

// Every variable and the result register back to 0.
void ClearVariables();

// The snapshot stack: at most 255 copies of whole tables.
constexpr int32_t kMaxVariableSnapshots = 255;
// 1 pushed; 0 when 255 snapshots exist, the number is not 1-3 or memory runs out.
int PushVariableSnapshot(int32_t table);
// 1 restored into that table; 0 when the stack is empty or the number is not 1-3 (the
// newest snapshot is dropped all the same when the stack was not empty).
int PopVariableSnapshot(int32_t table);
int32_t GetVariableSnapshotCount();
// Releases every snapshot.
void ReleaseVariableSnapshots();
// The block's size (4 + 8000 x n); writes it when target is not null.
size_t SaveVariableSnapshots(uint8_t* target);
// Replaces the stack with the block's snapshots; the bytes consumed, or 0 when the block is
// shorter than its count says, its count is above 255 or memory runs out.
size_t LoadVariableSnapshots(const uint8_t* block, size_t length);

}  // namespace kirto
