// The scenario assembler of the fixture tools, checked against the player's own reading.
#include "fixture/scenario_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/scenario.h"
#include "script/scenario_format.h"
#include "script/script_harness.h"

namespace kirto {
namespace {

using fixture::Label;
using fixture::Num;
using fixture::Res;
using fixture::ScenarioAssembler;
using fixture::ScenarioFiles;
using fixture::Str;
using fixture::V1;
using fixture::V2;

// Reads a little-endian word; the caller must leave four bytes from at. The casts come before the
// shifts because a byte of 0x80 or more, promoted to int, would not fit when shifted by 24.
uint32_t WordAt(const std::vector<uint8_t>& v, size_t at) {
  return static_cast<uint32_t>(v[at]) | static_cast<uint32_t>(v[at + 1]) << 8 | static_cast<uint32_t>(v[at + 2]) << 16 |
         static_cast<uint32_t>(v[at + 3]) << 24;
}

// Index k of the result is the word at byte kScenarioHeaderSize + 4 * k, which is how the tests
// below find operands. A tail shorter than four bytes is dropped.
std::vector<uint32_t> Stream(const ScenarioFiles& f) {
  std::vector<uint32_t> words;
  for (size_t at = kScenarioHeaderSize; at + 4 <= f.scenario.size(); at += 4) words.push_back(WordAt(f.scenario, at));
  return words;
}

TEST(Assembler, EncodesOperandsByTheirSlots) {
  ScenarioAssembler a;
  ScenarioFiles f;
  ASSERT_TRUE(a.Assemble(R"(
    start: set v1[3], -1          ; a destination and an immediate
    add v2[1999] res
    jz v3[-1] start               ; a raw offset from a label
    jrel start                    ; a raw word count back to it
    levelcall end                 ; a decoded offset: an immediate
    setres !0x50000000            ; a raw operand word
    end: quit
  )")) << a.error();
  ASSERT_TRUE(a.Build(&f)) << a.error();
  // The top four bits of a decoded operand give its kind: 0 immediate, 1 to 3 for v1 to v3, 4 for
  // res. The low 28 bits hold a signed value, so -1 becomes 0x0FFFFFFF and v3[-1] becomes
  // 0x3FFFFFFF. Raw slots take the full word instead, as the -11 of jrel does. The low byte of
  // these command words is the instruction's length in words, itself included.
  std::vector<uint32_t> expected = {
      0x02000103, 0x10000003, 0x0FFFFFFF,  // 32
      0x02000203, 0x200007CF, 0x40000000,  // 44
      0x01000703, 0x3FFFFFFF, 32,          // 56
      0x01008002, static_cast<uint32_t>(-11),  // 68: 68 + 8 - 44 = 32
      0x01001302, 92,                      // 76
      0x01000B02, 0x50000000,              // 84
      0x01000001,                          // 92: end
  };
  EXPECT_EQ(a.LabelOffset("end"), 92u);
  EXPECT_EQ(Stream(f), expected);
}

TEST(Assembler, TextsAndFileNamesGoToTheirFiles) {
  ScenarioAssembler a;
  ScenarioFiles f;
  ASSERT_TRUE(a.Assemble(R"(
    strset "日本語"
    strset "日本語"               ; the same text once
    0x80000307 "voice/v001.ogg" "名" "本文" 12 0 0
    strcmp 0x1000D "abc"          ; a decoded text offset: an immediate
  )")) << a.error();
  ASSERT_TRUE(a.Build(&f)) << a.error();
  std::vector<uint32_t> w = Stream(f);
  // Offset 0 of the pool holds a lone zero byte, so the first text starts at 1. Both strset
  // operands point there because equal texts are stored once.
  EXPECT_EQ(w[1], 1u);
  EXPECT_EQ(w[3], 1u);
  EXPECT_EQ(w[5], 1u) << "the first file name";
  EXPECT_EQ(w[6], 8u) << "after the first text (6 bytes and its zero)";
  EXPECT_EQ(w[8], 12u) << "the raw text id";
  EXPECT_EQ(WordAt(f.scenario, kScenarioTextIdCountOffset), 12u) << "the highest text id by default";
  EXPECT_EQ(WordAt(f.fileNames, kFileNameCountOffset), 1u);
  // A 16-byte header, then one 32-byte entry for each name.
  EXPECT_EQ(f.fileNames.size(), 16u + 32u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.fileNames.data() + 16)), "voice/v001.ogg");
  std::vector<uint8_t> plain = f.textData;
  UnscrambleTextPool(plain.data(), plain.size(), kTextPoolSeed);
  // The texts are stored as Shift-JIS. The length 20 is given because the literal contains zeros,
  // at the first of which the string would otherwise end.
  EXPECT_EQ(std::string(plain.begin(), plain.end()),
            std::string("\0\x93\xfa\x96\x7b\x8c\xea\0\x96\xbc\0\x96\x7b\x95\xb6\0abc\0", 20));
}

TEST(Assembler, TextBoxesMessageLinesAndThePlayersEscapes) {
  ScenarioAssembler a;
  ScenarioFiles f;
  ASSERT_TRUE(a.Assemble(R"(
    textbox 1 100 400 800 120 28 28 40 0xFFFFFF 1
    ruby 1 14 16
    msgboxes 0 -1 1
    setname `\y`
    msg 0 "" `a` 7 0x30000 0
    line 0 "" `\C00FF0000\F12\f3\G5\S300\N\r\Y\\\{表|ひょう}` 0x30000 0
    line 0 "名" "plain\\y" 0 0          ; in "..." the assembler's own escapes
    print 1 `\`
  )")) << a.error();
  ASSERT_TRUE(a.Build(&f)) << a.error();
  std::vector<uint32_t> w = Stream(f);
  // The indices follow from the instruction lengths: 11 words for textbox, 4 for ruby, 4 for
  // msgboxes and 2 for setname put msg at 21. Its text id is the fourth operand, hence 25.
  EXPECT_EQ(w[0], 0x0300000Bu);
  EXPECT_EQ(w[11], 0x03001804u);
  EXPECT_EQ(w[15], 0x80000104u);
  EXPECT_EQ(w[21], 0x80000307u);
  EXPECT_EQ(w[25], 7u) << "the given text id";
  // line emits the same command word as msg but takes one operand less, as the assembler fills in
  // the text id.
  EXPECT_EQ(w[28], 0x80000307u);
  EXPECT_EQ(w[32], 8u) << "the next unused text id";
  EXPECT_EQ(w[39], 9u);
  EXPECT_EQ(WordAt(f.scenario, kScenarioTextIdCountOffset), 9u);
  std::vector<uint8_t> plain = f.textData;
  UnscrambleTextPool(plain.data(), plain.size(), kTextPoolSeed);
  auto text_at = [&](uint32_t offset) { return std::string(reinterpret_cast<const char*>(plain.data() + offset)); };
  EXPECT_EQ(text_at(w[20]), "\\y");
  // Every backslash stands; "表" keeps its second byte 0x5C.
  EXPECT_EQ(text_at(w[31]), "\\C00FF0000\\F12\\f3\\G5\\S300\\N\\r\\Y\\\\\\{\x95\\|\x82\xd0\x82\xe5\x82\xa4}");
  EXPECT_EQ(text_at(w[38]), "plain\\y");
  EXPECT_EQ(text_at(w[44]), "\\");

  struct Case {
    const char* source;
    const char* error;
  } refused[] = {
      {"msg 0 0 0 3 0 0\nmsg 0 0 0 3 0 0", "text id 3 is used twice"},
      {"line 0 0 0 0 0\nmsg 0 0 0 1 0 0", "text id 1 is used twice"},
      {"line 0 0 0 0", "line takes 5 operands"},
      {"print 1 `open", "unterminated text"},
  };
  // The second case shows that an id handed out by line counts as used: the first line gets 1, and
  // the later msg asking for 1 is refused. These errors must come from Assemble itself, since
  // Build is not called.
  for (const auto& c : refused) {
    ScenarioAssembler b;
    EXPECT_FALSE(b.Assemble(c.source)) << c.source;
    EXPECT_NE(b.error().find(c.error), std::string::npos) << c.source << " -> " << b.error();
  }
}

TEST(Assembler, RefusesWhatDoesNotFit) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"set v1[0]", "takes 2 operands, not 1"},
      {"set v1[0] 1 2", "takes 2 operands, not 3"},
      {"0x02000104 v1[0] 1 2", "is not a command word"},
      {"0x01010902 5", "is not a command word"},
      {"frobnicate 1", "unknown mnemonic"},
      {"jump v1[0]", "cannot name a variable"},
      {"strset res", "cannot name a variable"},
      {"set v1[0] 134217728", "immediate out of range"},
      {"set v1[0] -134217729", "immediate out of range"},
      {"set v4[0] 1", "bad label name"},
      {"jump nowhere", "no label nowhere"},
      {"set v1[0] \"text\"", "takes no text"},
      {"a:\na: quit", "placed twice"},
      {"strset \"unterminated", "unterminated text"},
      {"0x01020603 0 \"a_name_that_is_far_too_long_for_the_field\"", "1 to 31 bytes"},
  };
  // The immediates tried lie one past each end of the signed 28-bit range, -134217728 to
  // 134217727. v4[0] is not a variable, so it is read as a label and fails on its name.
  for (const auto& c : cases) {
    ScenarioAssembler a;
    ScenarioFiles f;
    // An error may surface in either step; Build runs only if Assemble succeeded, so the message
    // checked belongs to the first failure.
    bool ok = a.Assemble(c.source) && a.Build(&f);
    EXPECT_FALSE(ok) << c.source;
    EXPECT_NE(a.error().find(c.error), std::string::npos) << c.source << " -> " << a.error();
    // rfind with position 0 can match only at the start, so this requires the message to begin
    // with "line ".
    EXPECT_EQ(a.error().rfind("line ", 0), 0u) << a.error();
  }
}

TEST(Assembler, TheApiFormMatchesTheSourceForm) {
  ScenarioAssembler api;
  ASSERT_TRUE(api.Place("top"));
  ASSERT_TRUE(api.Emit("set", {V1(0), Num(5)}));
  ASSERT_TRUE(api.Emit(0x02000203, {V2(4), Res()}));
  ASSERT_TRUE(api.Emit("strset", {Str("abc")}));
  ASSERT_TRUE(api.Emit("jump", {Label("top")}));
  ASSERT_TRUE(api.Words({fixture::RawWord(0x12345601)}));
  api.DeclareVersion(1200);
  // Refused for its missing operand. As Build must still succeed and match the text form, a
  // refused Emit may leave no words behind and may not spoil the assembler.
  EXPECT_FALSE(api.Emit("set", {V1(0)}));
  ScenarioAssembler text;
  ASSERT_TRUE(text.Assemble("top: set v1[0] 5\nadd v2[4] res\nstrset \"abc\"\njump top\nword 0x12345601\nversion 1200"));
  ScenarioFiles a, b;
  ASSERT_TRUE(api.Build(&a));
  ASSERT_TRUE(text.Build(&b));
  EXPECT_EQ(a.scenario, b.scenario);
  EXPECT_EQ(a.textData, b.textData);
}

TEST(Assembler, EveryCommandOfTheIndexAssembles) {
  // One instruction of each word with zeros for its operands: the assembler takes exactly
  // the operand count the dispatcher reads, and the dispatcher steps over what it wrote.
  ScenarioAssembler a;
  const CommandInfo* table = GetCommandTable();
  for (int i = 0; i < kCommandCount; ++i) {
    std::vector<fixture::Operand> zeros(table[i].operandCount, Num(0));
    ASSERT_TRUE(a.Emit(table[i].word, zeros)) << a.error();
  }
  ScenarioFiles f;
  ASSERT_TRUE(a.Build(&f)) << a.error();
  // The reading functions below take no scenario argument, so the files must be installed before
  // the walk starts and are released after it.
  ASSERT_TRUE(testing::InstallFiles(f));
  uint32_t p = GetScriptStart();
  for (int i = 0; i < kCommandCount; ++i) {
    ASSERT_EQ(ReadCodeWord(p), table[i].word) << i;
    // InstructionStep counts words and p counts bytes, hence the 4. A wrong step would make the
    // next read land on an operand, so the loop stops at the first mismatch.
    p += 4 * InstructionStep(table[i].word);
  }
  // After the last instruction the walk must stand exactly at the end of the code, where the word
  // read is 0.
  EXPECT_EQ(ReadCodeWord(p), 0u);
  FreeScenario();
}

}  // namespace
}  // namespace kirto
