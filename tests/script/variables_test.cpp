/*
 * Checks the script's variable operations, from decoding an operand word to saving the snapshot
 * stack. Most tests assemble a short script with LoadSource, run it with RunToWait and then read
 * the three variable tables and ResultRegister; others call the operation functions directly with
 * encoded operands. RunToWait gives false for a script that reaches quit and true for one cut
 * short by a failed operation. The tables and the snapshot stack are global state shared by script
 * and test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "script/command_list.h"
#include "script/script_harness.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;
using testing::ScriptTest;

class Variables : public ScriptTest {};

// The top four bits of a word are its type and the low 28 a signed number. Type 0 is that number
// itself, so 0x08000000, with bit 27 set, is -134217728. Types 1 to 3 use it as an index into a
// table of 2000 values: 0x300007CF is entry 1999 of table 3. Type 4 is the result register and
// ignores the number, as 0x4ABCDEF0 shows.
TEST_F(Variables, OperandWordsDecodeByType) {
  ResultRegister = 77;
  Sys(5) = 55;
  (*GetVariableTable(3))[1999] = 1999;
  struct Case {
    uint32_t word;
    int ok;
    int32_t value;
  } cases[] = {
      {0x08000000, 1, -134217728}, {0x07FFFFFF, 1, 134217727}, {0x0FFFFFFF, 1, -1},
      {0x40000000, 1, 77},         {0x4ABCDEF0, 1, 77},        {0x20000005, 1, 55},
      {0x300007CF, 1, 1999},       {0x50000000, 0, 0},         {0xF0000000, 0, 0},
      {0x100007D0, 0, 0},  // index 2000: outside the table
      {0x1FFFFFFF, 0, 0},  // index -1
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(DecodeOperand(c.word, value), c.ok) << std::hex << c.word;
    // A refused word has no defined value to compare, so only the return code counts for it.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << std::hex << c.word;
    }
  }
}

// Each case: v1[0] := a, then the operation with b, computed by the dispatcher.
TEST_F(Variables, ArithmeticAndComparisonTable) {
  // Division truncates toward zero and the remainder takes the sign of the dividend: -7 / 2 is -3
  // with -1 left over. The logical operations give 0 or 1, so land of 2 and 3 is 1 where a bitwise
  // and would give 2. The last row reads v1[0] as source and destination at once, doubling
  // 134217727 to a result too large for an immediate.
  struct Case {
    const char* op;
    const char* a;
    const char* b;
    int32_t expected;
  } cases[] = {
      {"set", "3", "-9", -9},       {"add", "3", "-9", -6},
      {"sub", "3", "-9", 12},       {"mul", "-7", "6", -42},
      {"div", "-7", "2", -3},       {"mod", "-7", "2", -1},
      {"div", "7", "-2", -3},       {"mod", "7", "-2", 1},
      {"div", "5", "0", 0},         {"mod", "5", "0", 0},  // a zero divisor gives 0 rather than a fault
      {"and", "12", "10", 8},       {"or", "12", "10", 14},
      {"inc", "41", nullptr, 42},   {"dec", "0", nullptr, -1},
      {"not", "0", nullptr, -1},    {"eq", "4", "4", 1},
      {"eq", "4", "5", 0},          {"lt", "4", "4", 0},
      {"lt", "-5", "4", 1},         {"gt", "5", "4", 1},
      {"gt", "4", "4", 0},          {"le", "4", "4", 1},
      {"le", "5", "4", 0},          {"ge", "4", "4", 1},
      {"ge", "3", "4", 0},          {"land", "2", "3", 1},
      {"land", "2", "0", 0},        {"lor", "0", "0", 0},
      {"lor", "0", "-1", 1},        {"ne", "4", "4", 0},
      {"ne", "4", "-4", 1},         {"add", "134217727", "v1[0]", 268435454},
  };
  for (const auto& c : cases) {
    // A null b marks a unary operation, whose line carries the destination alone.
    std::string source = std::string("set v1[0] ") + c.a + "\n" + c.op + " v1[0]" + (c.b ? std::string(" ") + c.b : "") +
                         "\nquit\n";
    ASSERT_TRUE(LoadSource(source)) << source;
    EXPECT_FALSE(RunToWait()) << source;
    EXPECT_EQ(Game(0), c.expected) << source;
  }
}

// An immediate has only 28 bits, so INT32_MIN has to be built by multiplying. Dividing it by -1
// has no 32-bit result and is undefined in C++, as is the remainder, so the operations need fixed
// answers: INT32_MIN and 0.
TEST_F(Variables, ArithmeticWrapsAroundAtThirtyTwoBits) {
  ASSERT_TRUE(LoadSource(R"(
    set v1[0] -134217728
    mul v1[0] 16          ; -2147483648
    set v1[1] v1[0]
    div v1[1] -1          ; overflows: stays -2147483648
    set v1[2] v1[0]
    mod v1[2] -1
    set v1[3] v1[0]
    dec v1[3]             ; wraps to 2147483647
    set v1[4] 134217727
    mul v1[4] 134217727
    quit
  )"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), INT32_MIN);
  EXPECT_EQ(Game(1), INT32_MIN);
  EXPECT_EQ(Game(2), 0);
  EXPECT_EQ(Game(3), INT32_MAX);
  // Multiplied as unsigned because signed overflow is undefined in C++; the low 32 bits read back
  // as -268435455.
  EXPECT_EQ(Game(4), static_cast<int32_t>(134217727u * 134217727u));
}

TEST_F(Variables, ResultRegisterIsADestinationAndASource) {
  ASSERT_TRUE(LoadSource("set res 5\nadd res res\nset v3[7] res\nquit\n"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(ResultRegister, 10);
  EXPECT_EQ((*GetVariableTable(3))[7], 10);
}

// The operands are destination selector, destination index, source selector and source index, and
// the indices are themselves decoded. v2[3] goes from 40 to 42 by iadd, res copies 42, and isub
// then leaves 41, so the two differing results also prove the order.
TEST_F(Variables, IndexedForms) {
  ASSERT_TRUE(LoadSource(R"(
    set v1[10] 3
    set v2[3] 40
    iset v1[0] 5 0 v1[10]      ; a selector of type 0 copies the decoded source index: v1[5] := 3
    iset v2[0] v1[10] v2[0] v1[10]  ; v2[3] := v2[3]
    iadd v2[0] v1[10] 0 2      ; v2[3] += 2
    iset res 0 v2[0] 3         ; res := v2[3]
    iinc v1[0] 6
    inot v3[0] 1
    isub v2[999] 3 0 1         ; the selector's own index is ignored: v2[3] -= 1
    quit
  )"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(5), 3);
  EXPECT_EQ(Sys(3), 41);
  EXPECT_EQ(ResultRegister, 42);
  EXPECT_EQ(Game(6), 1);
  EXPECT_EQ((*GetVariableTable(3))[1], -1);
}

// A failed operation ends the scenario (program counter 0); what came before stays done.
TEST_F(Variables, FailedOperationsEndTheScenario) {
  struct Case {
    const char* line;
    const char* why;
  } cases[] = {
      {"set 5 1", "an immediate destination"},
      {"set !0x50000000 1", "a destination of type 5"},
      {"set v1[1] !0x60000000", "a source of type 6"},
      {"set v1[2000] 1", "a destination index past the table"},
      {"set v1[-1] 1", "a negative destination index"},
      {"add v1[0] v2[2000]", "a source index past the table"},
      {"inc 3", "an immediate unary destination"},
      {"iset 0 1 0 1", "an indexed destination selector of type 0"},
      {"iset v1[0] 2000 0 1", "an indexed destination index past the table"},
      {"iset v1[0] 1 v1[0] -1", "an indexed source index below the table"},
      {"iinc !0x70000000 1", "an indexed destination selector of type 7"},
      {"eq 1 1", "a comparison into an immediate"},
      {"vpush !0x50000000", "a snapshot operand that does not decode"},
  };
  for (const auto& c : cases) {
    // The 9 written before the failing line must survive, and the 10 after it must not be reached;
    // either going wrong changes v1[9].
    std::string source = std::string("set v1[9] 9\n") + c.line + "\nset v1[9] 10\nquit\n";
    ASSERT_TRUE(LoadSource(source)) << c.line;
    EXPECT_TRUE(RunToWait()) << c.why;
    EXPECT_EQ(ProgramCounter, 0u) << c.why;
    EXPECT_EQ(Game(9), 9) << c.why;
  }
}

// The number is taken as it stands, not decoded as an operand. One outside 1 to 3 clears nothing
// and, unlike a bad operand, does not end the script.
TEST_F(Variables, ClearTableTakesARawTableNumber) {
  ASSERT_TRUE(LoadSource("set v1[1] 1\nset v2[2] 2\nset v3[3] 3\nclear 4\nclear 0\nclear -1\nquit\n"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(1), 1);
  EXPECT_EQ(Sys(2), 2);
  ASSERT_TRUE(LoadSource("set v1[1] 1\nset v2[2] 2\nset v3[3] 3\nclear 2\nquit\n"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(1), 1);
  EXPECT_EQ(Sys(2), 0);
  EXPECT_EQ((*GetVariableTable(3))[3], 3);
}

// The operands are encoded words: 0x10000004 is v1[4] and 0x0FFFFFFF is -1, which takes 9 to 8.
// The three refused calls return 0 and must leave that 8 alone, since the increment after them is
// expected to give 9.
TEST_F(Variables, OperationsOutsideTheDispatcher) {
  EXPECT_EQ(ApplyBinaryVariableOperation(kOpAssign, 0x10000004, 0x00000009), 1);
  EXPECT_EQ(Game(4), 9);
  EXPECT_EQ(ApplyBinaryVariableOperation(kOpAdd, 0x10000004, 0x0FFFFFFF), 1);
  EXPECT_EQ(Game(4), 8);
  EXPECT_EQ(ApplyBinaryVariableOperation(kOpIncrement, 0x10000004, 0), 0) << "a unary opcode";
  EXPECT_EQ(ApplyBinaryVariableOperation(0x02000104, 0x10000004, 1), 0) << "not an opcode";
  EXPECT_EQ(ApplyBinaryVariableOperation(kOpAssign, 0x00000004, 1), 0) << "an immediate destination";
  EXPECT_EQ(ApplyUnaryVariableOperation(kOpIncrement, 0x10000004), 1);
  EXPECT_EQ(Game(4), 9);
  EXPECT_EQ(ApplyIndexedBinaryOperation(kOpIndexedAdd, 0x10000000, 4, 0, 1), 1);
  EXPECT_EQ(Game(4), 10);
  EXPECT_EQ(ApplyIndexedBinaryOperation(0x02001105, 0x10000000, 5, 0, 42), 1) << "the first indexed opcode";
  EXPECT_EQ(Game(5), 42);
  EXPECT_EQ(ApplyIndexedUnaryOperation(kOpIndexedComplement, 0x40000000, 0), 1);
  EXPECT_EQ(ResultRegister, -1);
}

// Each push saves table 1 with v1[0] one higher, so the stack holds 1 to 255 from bottom to top.
// Popping them all must end on 1; had the refused push displaced an entry, the order would show
// it.
TEST_F(Variables, SnapshotStackHolds255) {
  Game(0) = 1;
  for (int i = 0; i < kMaxVariableSnapshots; ++i) {
    ASSERT_EQ(PushVariableSnapshot(1), 1) << i;
    Game(0) += 1;
  }
  EXPECT_EQ(PushVariableSnapshot(1), 0) << "the 256th push is ignored";
  EXPECT_EQ(GetVariableSnapshotCount(), kMaxVariableSnapshots);
  for (int i = 0; i < kMaxVariableSnapshots; ++i) ASSERT_EQ(PopVariableSnapshot(1), 1);
  EXPECT_EQ(Game(0), 1) << "the first table copied is back";
  EXPECT_EQ(PopVariableSnapshot(1), 0) << "an empty stack";
  EXPECT_EQ(PushVariableSnapshot(0), 0);
  EXPECT_EQ(PushVariableSnapshot(4), 0);
}

// A snapshot does not remember its table: the 11 saved from table 1 lands in table 3. None of the
// commands with a bad table number or an empty stack ends the script.
TEST_F(Variables, SnapshotCommands) {
  ASSERT_TRUE(LoadSource(R"(
    set v1[0] 11
    vpush 1
    set v1[0] 12
    vpop 3         ; the snapshot of table 1 goes into table 3
    vpush 1
    vpop 9         ; dropped, nothing restored
    vpop 1         ; empty: nothing
    vpush 4        ; not a table: nothing
    quit
  )"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ((*GetVariableTable(3))[0], 11);
  EXPECT_EQ(Game(0), 12);
  EXPECT_EQ(GetVariableSnapshotCount(), 0);
}

TEST_F(Variables, SnapshotBlockRoundTrip) {
  // Called with null, SaveVariableSnapshots only returns the size the block needs; a second call
  // fills a buffer of that size. An empty stack still takes the four-byte count.
  std::vector<uint8_t> empty(SaveVariableSnapshots(nullptr));
  ASSERT_EQ(empty.size(), 4u);
  SaveVariableSnapshots(empty.data());
  EXPECT_EQ(empty, (std::vector<uint8_t>{0, 0, 0, 0}));

  Game(0) = -5;
  PushVariableSnapshot(1);
  Sys(1999) = 0x12345678;
  PushVariableSnapshot(2);
  std::vector<uint8_t> block(SaveVariableSnapshots(nullptr));
  // Each snapshot is a whole table, 2000 values of four bytes, so two of them make 16004 bytes
  // with the count.
  ASSERT_EQ(block.size(), 4u + 2 * 8000u);
  SaveVariableSnapshots(block.data());
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[4], 0xFB) << "the oldest snapshot first, little-endian";

  // Both the stack and the tables are emptied, so the values found below can only come from the
  // block.
  ReleaseVariableSnapshots();
  ClearVariables();
  EXPECT_EQ(LoadVariableSnapshots(block.data(), block.size()), block.size());
  EXPECT_EQ(GetVariableSnapshotCount(), 2);
  // The last snapshot pushed comes off first, so table 2's copy is restored before table 1's.
  PopVariableSnapshot(3);
  EXPECT_EQ((*GetVariableTable(3))[1999], 0x12345678);
  PopVariableSnapshot(3);
  EXPECT_EQ((*GetVariableTable(3))[0], -5);
}

TEST_F(Variables, BadSnapshotBlocksAreRefused) {
  PushVariableSnapshot(1);
  std::vector<uint8_t> too_many = {0, 1, 0, 0};  // 256
  EXPECT_EQ(LoadVariableSnapshots(too_many.data(), too_many.size()), 0u);
  // A count of 1 calls for 8004 bytes and this block has 8003. The second call passes 3 bytes, too
  // few even for the count.
  std::vector<uint8_t> short_block(4 + 8000 - 1, 0);
  short_block[0] = 1;
  EXPECT_EQ(LoadVariableSnapshots(short_block.data(), short_block.size()), 0u);
  EXPECT_EQ(LoadVariableSnapshots(short_block.data(), 3), 0u);
  EXPECT_EQ(GetVariableSnapshotCount(), 1) << "a refused block leaves the stack as it was";
}

}  // namespace
}  // namespace kirto
