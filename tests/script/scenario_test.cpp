/*
 * Checks what the script code derives from a loaded scenario: its version, the system-file
 * dimensions, bounded file names and texts, and the offsets of instructions. Tests assemble a
 * small source in memory, some damage its bytes, and then the three files are installed and
 * queried. The last fixture goes through LoadScenario instead, reading from a game folder or a
 * pack. The loaded scenario is shared state, so a query answers for the latest successful install,
 * and a refused install has to leave the earlier one in place.
 */
#include "script/scenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture/game_folder.h"
#include "fixture/pack_writer.h"
#include "script/scenario_format.h"
#include "script/script_harness.h"

namespace kirto {
namespace {

using fixture::ScenarioAssembler;
using fixture::ScenarioFiles;
using testing::InstallFiles;
using testing::LoadSource;
using testing::ScriptTest;

// Build runs only if Assemble succeeded. A function that returns a value cannot use ASSERT_TRUE,
// so on an error the test is marked as failed but carries on with whatever the files hold.
ScenarioFiles Build(std::string_view source) {
  ScenarioAssembler a;
  ScenarioFiles files;
  EXPECT_TRUE(a.Assemble(source) && a.Build(&files)) << a.error();
  return files;
}

// Overwrites four bytes in place, lowest byte first: 0x7FFFFFFE is stored as FE FF FF 7F. The
// vector is not grown, so at + 4 must not exceed its size.
void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

class Scenario : public ScriptTest {};

// The bare marker version990 counts wherever it stands and gives 990, but a declaration with a
// number beats it even when it comes later. Of two numbered declarations the first wins, so 1200
// then 1300 gives 1200. With neither, the version is 1000.
TEST_F(Scenario, VersionFromTheDeclarations) {
  struct Case {
    const char* source;
    int32_t version;
  } cases[] = {
      {"quit", 1000},
      {"version990\nquit", 990},
      {"quit\nversion990", 990},
      {"version990\nversion 1200\nquit", 1200},
      {"version 1200\nversion 1300", 1200},
      {"version -5", -5},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadSource(c.source)) << c.source;
    EXPECT_EQ(ComputeScenarioVersion(), c.version) << c.source;
  }
}

// Without a declaration the size is the highest plain flag number plus one, but at least 1024:
// flag 1023 still fits, 1024 needs 1025 bits and 2000 needs 2001. A choiceflags declaration
// replaces both the scan and the minimum, wherever it stands, so 5 gives 6 bits although a command
// uses flag 4000.
TEST_F(Scenario, ChoiceBitmapDimension) {
  // The add-choice command: text, value, choice flag.
  struct Case {
    const char* source;
    int32_t bits;
  } cases[] = {
      {"quit", 1024},
      {"0x01010804 \"a\" 1 1023", 1024},
      {"0x01010804 \"a\" 1 1024", 1025},
      {"0x01010804 \"a\" 1 2000\n0x01010804 \"b\" 1 5", 2001},
      {"0x01010804 \"a\" 1 v1[5000]", 1024},  // a variable, not a plain number
      {"0x01010804 \"a\" 1 -1", 1024},        // a negative immediate has top bits set
      {"0x01010804 3000 1 7", 1024},           // the text offset is not the choice flag
      {"choiceflags 5\n0x01010804 \"a\" 1 4000", 6},
      {"0x01010804 \"a\" 1 4000\nchoiceflags 0", 1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadSource(c.source)) << c.source;
    EXPECT_EQ(GetSystemFileDimensions().choiceBits, c.bits) << c.source;
  }
}

TEST_F(Scenario, DimensionsFromTheCounts) {
  ASSERT_TRUE(LoadSource(R"(
    0x80000307 "voice.ogg" "name" "text" 41 0 0
    0x80000307 0 0 0 7 0 0
    0x01020603 0 "other.png"
    quit
  )"));
  const SystemFileDimensions& d = GetSystemFileDimensions();
  EXPECT_EQ(d.variableCount, 2000);
  // The commands carry the text ids 41 and 7, and the higher one counts although it comes first:
  // 41 + 1 = 42.
  EXPECT_EQ(d.readTextBits, 42) << "the highest text id + 1";
  EXPECT_EQ(d.filesUsedBits, 3) << "two file names + 1";
  // A declared count of 0 still leaves one bit, and a scenario without file names likewise gets 0
  // + 1.
  ASSERT_TRUE(LoadSource("textids 0\nquit"));
  EXPECT_EQ(GetSystemFileDimensions().readTextBits, 1);
  EXPECT_EQ(GetSystemFileDimensions().filesUsedBits, 1);
}

TEST_F(Scenario, FileNamesAndTextsAreBounded) {
  ASSERT_TRUE(LoadSource("0x80000307 \"bg01.png\" \"名前\" \"本文\" 1 0 0\n0x01020603 0 \"se.ogg\"\n"));
  EXPECT_STREQ(GetFileNameEntry(1), "bg01.png");
  EXPECT_STREQ(GetFileNameEntry(2), "se.ogg");
  // File names are numbered from 1, so 0 and negative numbers mean no file and give a null pointer
  // instead of reading in front of the table.
  EXPECT_EQ(GetFileNameEntry(0), nullptr);
  EXPECT_EQ(GetFileNameEntry(-1), nullptr);
  EXPECT_EQ(GetFileNameEntry(3), nullptr) << "past the record count";
  EXPECT_EQ(GetPoolText(0), nullptr);
  EXPECT_EQ(GetPoolText(-4), nullptr);
  EXPECT_STREQ(GetPoolText(1), "\x96\xbc\x91\x4f") << "CP932, unscrambled";
  // The pool size is the first offset outside, so the bound is exclusive.
  EXPECT_EQ(GetPoolText(static_cast<int32_t>(GetTextPoolSize())), nullptr);
  // The first text starts at offset 1 and each of its characters takes two bytes in CP932, so
  // offset 3 is its second character.
  EXPECT_STREQ(GetPoolText(3), "\x91\x4f") << "any offset inside the pool names the text from there";
}

TEST_F(Scenario, RecordsAndTextsWithoutTerminatorsStillEnd) {
  ScenarioFiles files = Build("quit");
  // The table becomes its 16-byte header and one 32-byte record filled to the last byte, leaving
  // no room for a terminator inside the record.
  files.fileNames.resize(16 + 32, 'A');
  PutLe32(files.fileNames, 12, 1);
  std::vector<uint8_t> pool = {0, 'a', 'b', 'c'};  // the last text runs to the end
  // The pool is scrambled and unscrambled by the same operation, so this call turns the plain
  // bytes into the stored form that InstallFiles expects.
  UnscrambleTextPool(pool.data(), pool.size(), kTextPoolSeed);
  files.textData = pool;
  ASSERT_TRUE(InstallFiles(files));
  // A length of exactly 32 means the name ends with its record, even though the record itself has
  // no zero byte.
  EXPECT_EQ(std::strlen(GetFileNameEntry(1)), 32u);
  EXPECT_STREQ(GetPoolText(1), "abc");
}

TEST_F(Scenario, TheTextPoolIsStoredScrambled) {
  ScenarioFiles files = Build("strset \"hello\"\nquit");
  std::string stored(files.textData.begin(), files.textData.end());
  // The seven bytes are a leading byte, the five letters and the terminator; the leading byte is
  // why the first text has offset 1.
  EXPECT_EQ(stored.size(), 7u);
  EXPECT_EQ(stored.find("hello"), std::string::npos);
  std::vector<uint8_t> twice = files.textData;
  UnscrambleTextPool(twice.data(), twice.size(), kTextPoolSeed);
  EXPECT_EQ(std::string(twice.begin() + 1, twice.end() - 1), "hello");
  UnscrambleTextPool(twice.data(), twice.size(), kTextPoolSeed);
  EXPECT_EQ(twice, files.textData) << "unscrambling twice restores the scrambled bytes";
  UnscrambleTextPool(nullptr, 0, kTextPoolSeed);  // a length of 0 does nothing
}

// Offset 12 holds the text-id count in the scenario header and the record count in the file-name
// table. Offset 36 is the operand of choiceflags, since the header takes 32 bytes and the
// instruction word four more. The dimensions are a count plus one, so 0x7FFFFFFF would overflow a
// signed 32-bit number, and kMaxFlagBits itself is already one too many.
TEST_F(Scenario, MalformedFilesAreRefused) {
  struct Case {
    const char* why;
    void (*damage)(ScenarioFiles&);
  } cases[] = {
      {"a scenario shorter than its header", [](ScenarioFiles& f) { f.scenario.resize(31); }},
      {"a file-name table shorter than its header", [](ScenarioFiles& f) { f.fileNames.resize(15); }},
      {"more records than the table holds", [](ScenarioFiles& f) { PutLe32(f.fileNames, 12, 2); }},
      {"a negative record count", [](ScenarioFiles& f) { PutLe32(f.fileNames, 12, 0xFFFFFFFF); }},
      {"a negative text-id count", [](ScenarioFiles& f) { PutLe32(f.scenario, 12, 0x80000000); }},
      {"a text-id count that overflows", [](ScenarioFiles& f) { PutLe32(f.scenario, 12, 0x7FFFFFFF); }},
      {"a choice-flag count that overflows", [](ScenarioFiles& f) { PutLe32(f.scenario, 36, 0x7FFFFFFF); }},
      // Counts that would make a system file of hundreds of megabytes, too large to read back.
      {"a text-id count of 2,147,483,646", [](ScenarioFiles& f) { PutLe32(f.scenario, 12, 0x7FFFFFFE); }},
      {"a text-id count just above the bound", [](ScenarioFiles& f) { PutLe32(f.scenario, 12, kMaxFlagBits); }},
      {"a choice-flag declaration just above the bound",
       [](ScenarioFiles& f) { PutLe32(f.scenario, 36, kMaxFlagBits); }},
  };
  for (const auto& c : cases) {
    ScenarioFiles files = Build("choiceflags 3\n0x01020603 0 \"a.png\"\nquit");
    // The intact files go in first, so that there is a loaded scenario which the refused install
    // could disturb.
    ASSERT_TRUE(InstallFiles(files));
    uint32_t before = GetCodeSpace().size;
    c.damage(files);
    EXPECT_FALSE(InstallFiles(files)) << c.why;
    EXPECT_EQ(GetCodeSpace().size, before) << c.why << ": the loaded scenario stays";
    // The 4 comes from choiceflags 3 in the intact source; another value would mean that the
    // damaged files had been partly taken over.
    EXPECT_EQ(GetSystemFileDimensions().choiceBits, 4) << c.why;
  }
}

// The counterpart of the two cases just above the bound: kMaxFlagBits - 1 plus one gives exactly
// kMaxFlagBits, which is still allowed.
TEST_F(Scenario, TheLargestDeclaredCountsAreAccepted) {
  ScenarioFiles files = Build("choiceflags 3\nquit");
  PutLe32(files.scenario, 12, kMaxFlagBits - 1);
  PutLe32(files.scenario, 36, kMaxFlagBits - 1);
  ASSERT_TRUE(InstallFiles(files));
  EXPECT_EQ(GetSystemFileDimensions().readTextBits, kMaxFlagBits);
  EXPECT_EQ(GetSystemFileDimensions().choiceBits, kMaxFlagBits);
}

TEST_F(Scenario, ScansStopAtTheZeroWordBehindTheImage) {
  // The declaration at the very end of the file has lost its operand.
  ScenarioFiles files = Build("quit\nversion 1200");
  files.scenario.resize(files.scenario.size() - 4);
  ASSERT_TRUE(InstallFiles(files));
  uint32_t value = 1;
  // The missing operand must count as not found. If the zero behind the image were taken for it,
  // the version would come out as 0 instead of the default 1000.
  EXPECT_EQ(FindFirstOperand(kDeclareVersion, 0, &value), 0);
  EXPECT_EQ(ComputeScenarioVersion(), 1000);

  files = Build("quit\nversion990");
  ASSERT_TRUE(InstallFiles(files));
  EXPECT_EQ(HasVersionMarker(), 1) << "an instruction that ends the file is still found";
  EXPECT_EQ(FindFirstOperand(kOpQuit, 0, &value), 0) << "quit has no operand";
  // A stream cut inside a word: the rest of that word and the word after are zero.
  files.scenario.push_back(0x12);
  // The marker comes before the incomplete word, so the scan finds it without depending on what
  // the stray byte means.
  ASSERT_TRUE(InstallFiles(files));
  EXPECT_EQ(HasVersionMarker(), 1);
}

// The lowest byte of an instruction word is its length in words, but the scan must follow what a
// command really reads. For 0x80030E02 a length of 2 would land on the third word, which is still
// an operand. For 0x00200C02 the same length would jump over version990, which is the next
// instruction.
TEST_F(Scenario, ScansStepLikeTheDispatcher) {
  // The marker inside a command's operands is no instruction; after a command that reads
  // fewer words than its length byte, the next word is one.
  ASSERT_TRUE(LoadSource("0x80030E02 0 !0xFFFF0001\nquit"));
  EXPECT_EQ(HasVersionMarker(), 0);
  ASSERT_TRUE(LoadSource("0x00200C02\nversion990\nquit"));
  EXPECT_EQ(HasVersionMarker(), 1);
  ASSERT_TRUE(LoadSource("word 0x12345600\nversion990"));
  EXPECT_EQ(HasVersionMarker(), 0) << "a length byte of 0 stops the scan";
}

TEST_F(Scenario, FindInstructionById) {
  ScenarioAssembler a;
  ASSERT_TRUE(LoadSource(R"(
      set v1[0] 7
      0x80000307 0 0 0 41 7 0      ; the flags word 7 is no text id
    save_point:
      0x01030D02 7
    message:
      0x80000307 0 0 0 7 0 0
      0x80000307 0 0 0 -3 0 0
      quit
  )", &a));
  // The id 7 also belongs to the command at message, so this shows that the first match in code
  // order is returned.
  EXPECT_EQ(FindInstructionById(7), a.LabelOffset("save_point"));
  // A text command is seven words, or 28 bytes, long. The one with id 41 ends where save_point
  // begins, and the one with id -3 starts 28 bytes after message.
  EXPECT_EQ(FindInstructionById(41), a.LabelOffset("save_point") - 28);
  EXPECT_EQ(FindInstructionById(-3), a.LabelOffset("message") + 28);
  // An offset of 0 can stand for "not found" because code starts behind the 32-byte header.
  EXPECT_EQ(FindInstructionById(8), 0u);
}

// LoadScenario through the data-file layer, in a game folder.
class LoadScenarioFromFolder : public ScriptTest {
 protected:
  // LoadScenario is given no path, so the game folder is made the current directory; the old one
  // is noted before the change.
  void SetUp() override {
    ScriptTest::SetUp();
    saved_ = std::filesystem::current_path();
    std::filesystem::create_directories(game_.path() / "save");
    std::filesystem::current_path(game_.path());
    files_ = Build("version 1100\n0x01020603 0 \"a.png\"\nstrset \"text\"\nquit");
  }
  // The current directory belongs to the whole process, so it is put back before later tests run.
  void TearDown() override {
    std::filesystem::current_path(saved_);
    ScriptTest::TearDown();
  }
  std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

  std::filesystem::path saved_;
  fixture::GameFolder game_;
  ScenarioFiles files_;
};

TEST_F(LoadScenarioFromFolder, ReadsTheThreeFiles) {
  fixture::WriteScenarioFiles(game_, files_);
  ASSERT_EQ(LoadScenario(), 1);
  EXPECT_EQ(ComputeScenarioVersion(), 1100);
  EXPECT_STREQ(GetFileNameEntry(1), "a.png");
  EXPECT_STREQ(GetPoolText(1), "text");
  EXPECT_EQ(GetScriptStart(), 32u);
}

TEST_F(LoadScenarioFromFolder, ReadsThemFromThePack) {
  fixture::WritePack(game_, "archive.dat",
                     {{"scenario.dat", Bytes(files_.scenario)},
                      {"filename.dat", Bytes(files_.fileNames)},
                      {"textdata.bin", Bytes(files_.textData)}});
  // No loose scenario files were written to this folder, so a successful load has to come from the
  // pack.
  ASSERT_EQ(LoadScenario(), 1);
  EXPECT_EQ(ComputeScenarioVersion(), 1100);
  EXPECT_STREQ(GetPoolText(1), "text");
}

TEST_F(LoadScenarioFromFolder, AnyMissingFileFails) {
  for (const char* missing : {"scenario.dat", "filename.dat", "textdata.bin"}) {
    // All three files are written again in each round, which brings back the one removed before
    // and leaves exactly one missing.
    fixture::WriteScenarioFiles(game_, files_);
    std::filesystem::remove(game_.path() / missing);
    EXPECT_EQ(LoadScenario(), 0) << missing;
  }
}

}  // namespace
}  // namespace kirto
