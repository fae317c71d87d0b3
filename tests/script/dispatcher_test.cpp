/*
 * Checks the command table against a written index, and then how the dispatcher steps from one
 * instruction to the next. The upper 16 bits of a command word are its family, and its low byte is
 * normally its length in words, the command word included. The CommandIndex tests compare table,
 * lookup and step lengths without running a script. The Dispatcher tests load small scenarios, run
 * them with Step or RunToWait and read the v1 variables to see which instructions acted; a
 * position of 0 means that the scenario has ended.
 */
#include "script/dispatcher.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "script/command_list.h"
#include "script/script_harness.h"
#include "ui/button_set.h"

namespace kirto {
namespace {

using fixture::Num;
using fixture::RawWord;
using fixture::ScenarioAssembler;
using fixture::ScenarioFiles;
using testing::LoadSource;
using testing::RunToWait;
using testing::ScriptTest;

// The command index as the design lists it, family by family (low 16 bits).
constexpr const char* kIndex = R"(
0x0010: 0002, 0102, 0202, 0302, 0402, 0502, 0602, 0702, 0802, 0902, 0A02, 0B02, 0C02, 0D02, 0E02, 0F02, 1002, 1102, 1202, 1302, 1402, 1502, 1602, 1702, 1802, 1902, 1A02, 1B02, 1C02, 1D02, 1E02, 2002
0x0020: 0001, 0101, 0201, 0301, 0401, 0501, 0601, 0701, 0801, 0901, 0A01, 0B01, 0C02, 0D01, 0E01, 0F01, 1001, 1101, 1201, 1301, 1401, 1501, 1601, 1701, 1801, 1901, 1A01, 1B02, 1C01, 1D01, 1E01, 2001
0x0030: 0001, 0101, 0201, 0301
0x0040: 0001, 0101, 0201, 0301, 0401, 0501
0x0041: 0002, 0103
0x0050: 0001, 0102, 0202, 0302
0x0100: 0001, 0101, 0202, 0302, 0401, 0502, 0602, 0703, 0801, 0901, 0A02, 0B02, 0C03, 0D02, 0E04, 0F03, 1001, 1102, 1201, 1302, 1401, 1502, 1604, 1702, 1801, 1902, 1A04, 1B01, 1C01, 1D01, 1E01, 1F01, 2001, 2101, 2201, 2303, 2401, 2501, 2602, 2701, 2803, 8002, 8103, 9004, 9103
0x0101: 0005, 0006, 0009, 0101, 0203, 0301, 0401, 0505, 0606, 0709, 0804
0x0102: 0002, 0109, 010A, 0203, 0304, 0402, 0502, 0603, 0705, 0706, 0802, 0903, 0A05, 0B04, 0C03, 0D0B, 0E05, 0F05, 1006
0x0103: 0002, 0102, 0202, 0301, 0405, 0505, 0606, 0706, 0806, 0903, 0A02, 0B06, 0C06, 0D02, 0E08, 0F03, 1001, 1103, 1203, 1204, 1303, 1402, 1503, 1702, 2002, 2102, 2202, 2302, 2402, 2502, 2602, 3002, 3102, 3202, 3402, 3502, 3602, 3701, 3801
0x0104: 0002, 0107, 0118, 0204, 020A, 0302, 0402, 0503, 0602, 0704, 0805
0x0105: 0001, 0102, 0202, 0301, 0402, 0504, 1102
0x0106: 0002, 0107, 020B, 030C, 040A, 0502, 0602, 0703, 0804
0x0107: 0008, 0102, 0204
0x0200: 0002, 0103, 0203, 0303, 0403, 0503, 0603, 0702, 0802, 0903, 0A03, 0B02, 1105, 1205, 1305, 1405, 1505, 1605, 1703, 1803, 1905, 1A05, 1B03
0x0201: 0003, 0103, 0203, 0303, 0403, 0503, 0603, 0703
0x0202: 0002, 0102
0x0300: 000B, 0102, 0202, 0303, 0403, 0503, 0604, 0702, 0802, 0903, 1003, 1103, 1206, 1303, 1403, 1503, 1606, 1704, 1804, 1B02, 1C04
0x0301: 0002, 0101, 0202, 0302, 0401
0x0400: 0004, 0102, 0201, 0304, 0403, 0503, 0603, 0606, 0703, 0804, 0902, 0A0A, 0B03, 0C06, 0D04, 0E03, 0F03, 1003, 1105, 1204, 1306, 1405, 1504, 1604, 1704, 1705, 1803
0x0401: 0001, 0103, 0205, 0206, 0307, 0308, 0406, 0407, 0504, 0505, 0604, 0605, 0704, 0705, 0808, 0809, 0906, 0907, 0A07, 0A08, 0B03, 0C02, 0D04, 0D05, 0E07, 0E08, 0F08, 0F09, 1005, 1006, 1105, 1106, 1205, 1206, 1307, 1308, 1409, 140A, 1508, 1509, 1606, 1607, 1705, 1706, 1807, 1808, 2006, 2007, 2106, 2107, 2204, 2205, 8004
0x0402: 0005, 0101, 0204, 0305, 0405, 0406, 0408, 0507
0x0403: 000A, 010E, 0210, 0302, 0401, 0502, 0606, 1005, 1105, 1205, 1305, 1403, 1505, 1604
0x0404: 0004, 0103, 0207, 0302, 0404, 0504, 0603, 0703, 0803, 0905, 0A03, 0B05, 0C02, 0D0B, 0E02, 1003, 110B, 1206, 130C, 140B, 150C
0x0405: 0104, 0203, 0303
0x0406: 0103, 0203, 0304
0x0500: 0003, 0102, 0201, 0302, 0402, 0504
0x0501: 0004, 0101, 0102, 0103
0x0502: 0003, 0005, 0101, 0102, 0201, 0301, 0403, 0404, 0501, 0502, 0602
0x0503: 0002, 0003, 0101
0x0504: 0002, 0102
0x0505: 0004, 0102, 0204, 0303
0x0506: 0004, 0102, 0204, 0404
0x0600: 0003, 0104
0x0601: 0001, 0003, 0103, 0104, 0106, 0202
0x8000: 0104, 0202, 0307, 0406
0x8001: 0004, 0102, 0104, 0204, 0304, 0404, 0504, 0604, 0705, 0804, 0906, 0A04, 0B04, 0C04, 0D04
0x8002: 0002, 0003, 0101, 0102, 0201, 0302, 0402, 0501, 0602, 0701, 0802, 0901, 0A02, 0B02, 0C03, 0D01, 0E02, 1202, 1303, 1401
0x8003: 0005, 0006, 0007, 0101, 0201, 0301, 0401, 0501, 0602, 0701, 0801, 0901, 0A01, 0B14, 0B15, 0C05, 0D07, 0E02
0x8004: 0101, 0201, 0301
0x8005: 0005, 0102, 0202, 0302
0x8006: 0104, 0201, 0301, 0401, 0504
0xF000: 000A, 0101, 0201, 0301, 0308, 0408
0xF002: 000F, 0101, 0209, 0302, 0401, 0505
0xFF01: 0004
)";

// Builds whole command words from the index text: the number before the colon is the upper half,
// each number behind it a lower half. The line "0x0041: 0002, 0103" gives 0x00410002 and
// 0x00410103.
std::set<uint32_t> IndexWords() {
  std::set<uint32_t> words;
  std::istringstream in(kIndex);
  std::string line;
  while (std::getline(in, line)) {
    // The literal opens with a newline, so the first line read is empty, and stoul would throw on
    // it.
    if (line.empty()) continue;
    uint32_t family = std::stoul(line.substr(0, line.find(':')), nullptr, 16);
    std::istringstream rest(line.substr(line.find(':') + 1));
    // Each part but the last-line end still has a blank in front, which stoul skips, so no
    // trimming is needed.
    std::string low;
    while (std::getline(rest, low, ',')) words.insert(family << 16 | std::stoul(low, nullptr, 16));
  }
  return words;
}

TEST(CommandIndex, HoldsExactlyTheListedWords) {
  std::set<uint32_t> listed = IndexWords();
  // The set drops repeats, so an entry listed twice or lost from the text shows up here as a wrong
  // size.
  ASSERT_EQ(listed.size(), 536u);
  std::set<uint32_t> known;
  const CommandInfo* table = GetCommandTable();
  for (int i = 0; i < kCommandCount; ++i) known.insert(table[i].word);
  // Equality works both ways: it fails for a listed word the table lacks and for a table entry the
  // list lacks.
  EXPECT_EQ(known, listed);
  for (uint32_t word : listed) {
    const CommandInfo* info = FindCommand(word);
    ASSERT_NE(info, nullptr) << std::hex << word;
    EXPECT_EQ(info->word, word);
  }
}

TEST(CommandIndex, OperandCountsFollowTheLengthByteBarTheOddCommands) {
  // The commands that read another number of words than their length byte counts.
  const std::map<uint32_t, int> odd = {
      {kOpGetSystemValue0C, 0}, {kOpGetSystemValue1B, 0}, {kOpStepOneWord, 0},
      {kOpBacklogUnused, 2},    {kOpRainWithSpeed, 8},
  };
  const CommandInfo* table = GetCommandTable();
  for (int i = 0; i < kCommandCount; ++i) {
    auto it = odd.find(table[i].word);
    // The length byte counts the command word too, so 0x01040805 has 5 - 1 = 4 operands.
    int expected = it != odd.end() ? it->second : static_cast<int>(table[i].word & 0xFF) - 1;
    EXPECT_EQ(table[i].operandCount, expected) << std::hex << table[i].word;
    // The step follows the operands read, not the length byte. For 0x00200C02 the length byte is
    // 2, but it reads nothing and steps by 1.
    EXPECT_EQ(InstructionStep(table[i].word), static_cast<uint32_t>(expected + 1)) << std::hex << table[i].word;
  }
}

TEST(CommandIndex, WordsNextToCommandsAreUnknown) {
  // 0x04020407 lies between the commands 0x04020406 and 0x04020408, so the lookup must compare the
  // length byte as well as the rest of the word.
  for (uint32_t word : {0x04020407u, 0x05020004u, 0x06010002u, 0x06010105u, 0x80010103u, 0xFFFF0001u, 0xFFFF0102u,
                        0x01010902u, 0x02000104u, 0x02000102u, 0x00000000u, 0x01000000u}) {
    EXPECT_EQ(FindCommand(word), nullptr) << std::hex << word;
    // Without a table entry the length byte alone gives the step. For 0x00000000 and 0x01000000
    // that is 0, which cannot move the position on.
    EXPECT_EQ(InstructionStep(word), word & 0xFF) << std::hex << word;
  }
}

class Dispatcher : public ScriptTest {
 protected:
  // Runs only the instruction at pc and returns the offset of the next one, or 0 when the scenario
  // ends.
  uint32_t Step(uint32_t pc) { return ExecuteCommand(pc); }
};

TEST_F(Dispatcher, UnknownWordsAreSkippedByTheirLength) {
  ASSERT_TRUE(LoadSource(R"(
    word 0x12345603 !0x50000000 !0x60000000   ; unknown, length 3: 12 bytes, operands never read
    word 0x02000104 v1[0] 7 0                 ; the assignment with length byte 4 is another word
    word 0x04020407 0 0 0 0 0 0               ; a word in a known family that is no command
    word 0x80010103 0 0
    word 0xFFFF0102 1200                      ; declarations are skipped the same way
    version990
    choiceflags 5
    set v1[1] 1
    quit
  )"));
  // Three words from 32 end at 44, and four words from 44 end at 60. The operands of the first
  // word could not be decoded, so getting to 44 shows that they were not tried.
  EXPECT_EQ(Step(32), 44u);
  EXPECT_EQ(Step(44), 60u);
  EXPECT_FALSE(RunToWait());
  // The word with length byte 4 names v1[0] and 7, so a lookup that let it pass as an assignment
  // would leave 7 here.
  EXPECT_EQ(Game(0), 0);
  EXPECT_EQ(Game(1), 1);
  EXPECT_EQ(WaitState, kWaitQuit);
}

TEST_F(Dispatcher, WordsTheIndexLeavesUndecoded) {
  // The system button's last word is not read, so no operand type there ends the scenario.
  ASSERT_TRUE(LoadSource("word 0x01020D0B 0 0 0 0 0 0 1 0 0 !0x50000000\nset v1[0] 1\nquit\n"));
  // The tenth operand would end the scenario if it were decoded, so a run that gets to the set
  // shows it was left alone.
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 1);
  // A slider's target id is raw only for target kind 1: it arrives raw, marked so that the
  // body knows to decode it for the other kinds.
  for (uint32_t word : {0x01040107u, 0x01040118u}) {
    const CommandInfo* info = FindCommand(word);
    ASSERT_NE(info, nullptr);
    // Operands count from 0, so the last one has index operandCount - 1: 5 for length byte 0x07
    // and 22 for 0x18. The same index picks its kind letter and its mask bit.
    int last = info->operandCount - 1;
    EXPECT_EQ(info->kinds[last], 'k') << std::hex << word;
    // A clear bit means that the word is handed over undecoded.
    EXPECT_EQ(info->decodeMask >> last & 1u, 0u) << std::hex << word;
  }
  // The system button made set 0: later tests in this process start without it.
  DeleteButtonSet(0);
}

TEST_F(Dispatcher, LengthByteZeroEndsTheScenario) {
  ASSERT_TRUE(LoadSource("set v1[0] 1\nword 0x12345600\nset v1[0] 2\n"));
  // A step of 0 would stay on the same word for good, so the scenario ends there and the second
  // set never runs.
  EXPECT_TRUE(RunToWait());
  EXPECT_EQ(ProgramCounter, 0u);
  EXPECT_EQ(Game(0), 1);
  // The stream's end is a zero word, which ends it the same way.
  ASSERT_TRUE(LoadSource("set v1[0] 3\n"));
  // There is no quit here, so the run goes on into the zero word behind the last instruction.
  EXPECT_TRUE(RunToWait());
  EXPECT_EQ(Game(0), 3);
}

TEST_F(Dispatcher, AFailedDecodeStopsBeforeTheCommandActs) {
  ASSERT_TRUE(LoadSource("wait !0x50000000\n"));
  // Operands are decoded before the command's body runs, so a bad one gives position 0 with
  // neither the wait nor its length written.
  EXPECT_EQ(Step(32), 0u);
  EXPECT_EQ(WaitState, 0) << "the wait was never set";
  EXPECT_EQ(LevelWaitLength.Get(0), 0u);
  // A command of a family not built yet stops the same way.
  ASSERT_TRUE(LoadSource("0x04000304 1 !0x80000000 3\nset v1[0] 1\n"));
  // The bad operand ends the run; it is not stepped over, or the set behind it would have changed
  // v1[0].
  EXPECT_TRUE(RunToWait());
  EXPECT_EQ(Game(0), 0);
  // Raw operands are not decoded: a text offset with high bits set is just a number.
  ASSERT_TRUE(LoadSource("strset !0xF0000000\nset v1[0] 1\nquit\n"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 1);
}

// The odd commands are laid out as the dispatcher reads them: the words after those that
// read fewer than their length byte are instructions again.
TEST_F(Dispatcher, OddLengthCommandsAreSteppedByWhatTheyRead) {
  ASSERT_TRUE(LoadSource(R"(
    0x00200C02           ; reads nothing: the next word is an instruction
    inc v1[0]
    0x00201B02
    inc v1[0]
    step1                ; length byte 3, moves on by one word
    inc v1[0]
    inc v1[0]
    0x80030E02 0 0       ; reads two operand words
    inc v1[0]
    0x04020408 1 2 3 4 5 6 7 8
    inc v1[0]
    0x01040805 1 2 3 4   ; steps by its length byte
    inc v1[0]
    quit
  )"));
  EXPECT_FALSE(RunToWait());
  // Each of the seven incs counts only if the step before it was right. Stepping 0x80030E02 by its
  // length byte, 2 words, would land on its second 0, a zero word, and end the run early.
  EXPECT_EQ(Game(0), 7);
}

TEST_F(Dispatcher, InstructionsMustEndInsideTheirStream) {
  ScenarioAssembler a;
  ASSERT_TRUE(a.Assemble("set v1[0] 1\nset v1[1] 2\n"));
  ScenarioFiles files;
  ASSERT_TRUE(a.Build(&files));
  // The last set is three words: command, target and source. Cutting four bytes leaves the first
  // two, and the word behind them in the code space is zero.
  files.scenario.resize(files.scenario.size() - 4);  // the last instruction loses its source
  // LoadSource assembles from text, so a cut file has to be installed by hand: the state is reset
  // before the install, and the start position is set after it.
  support::ResetInterpreterState();
  ASSERT_TRUE(testing::InstallFiles(files));
  ProgramCounter = GetScriptStart();
  EXPECT_TRUE(RunToWait());
  EXPECT_EQ(Game(0), 1);
  EXPECT_EQ(Game(1), 0) << "the zero word behind the file is not read as its operand";

  // Positions that are no instruction position end the scenario.
  for (uint32_t pc : {0u, 2u, 33u, GetCodeSpace().size, GetCodeSpace().size - 2, 0xFFFFFFFCu}) {
    // 0 and 2 lie in the header, 33 is not on a word, and size and size - 2 leave no room for one.
    // 0xFFFFFFFC is on a word, but adding 4 to it wraps to 0, so a check of the word's end alone
    // would let it through.
    EXPECT_EQ(Step(pc), 0u) << pc;
  }
}

TEST_F(Dispatcher, TheIdleStreamRunsInTheSameCodeSpace) {
  ASSERT_TRUE(LoadSource("ret\n"));
  uint32_t idle = GetIdleStreamStart();
  EXPECT_EQ(idle % 4, 0u);
  // The image is 32 bytes of header and the one word of ret. With the zero word behind it, the
  // idle stream can begin at 40 at the earliest.
  EXPECT_GE(idle, 32u + 4u + 4u) << "after the image and its zero word";
  EXPECT_EQ(ReadCodeWord(idle), kOpTransition);
  // The transition command takes four words, 16 bytes. The jump behind it is relative, so the loop
  // holds wherever the image's length puts the idle stream.
  EXPECT_EQ(Step(idle), idle + 16);
  EXPECT_EQ(Step(idle + 16), idle) << "the relative jump goes back to the transition wait";
  // A frame pushed while the idle stream runs returns there like anywhere else.
  ASSERT_TRUE(PushCallFrame(static_cast<int32_t>(idle + 16), 0, 0, 0));
  // The ret at 32 belongs to the scenario and its target to the idle stream; one return offset
  // serves both because they share a code space.
  EXPECT_EQ(Step(32), idle + 16);
}

}  // namespace
}  // namespace kirto
