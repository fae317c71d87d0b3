// The name-entry command on real text boxes, with the dialog answered by the scripted form:
// accepted names are cut to 8 bytes at a character boundary, cancelled ones change nothing,
// and characters the edit line refuses never reach the box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/encoding.h"
#include "script/script_harness.h"
#include "text/atlas_fixture.h"
#include "text/text_box.h"
#include "ui/name_entry.h"

namespace kirto {
namespace {

namespace fs = std::filesystem;
using testing::LoadSource;
using testing::RunToWait;

std::string Sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(platform::Utf8ToCp932(utf8, out)) << utf8;
  return out;
}

class NameEntryCommand : public testtext::AtlasTest {
 protected:
  void SetUp() override {
    AtlasTest::SetUp();
    support::ResetPlayerState();
    InitTextSystem();
    answers_ = fs::temp_directory_path() / ("kirto_names_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    ::unsetenv("KIRTO_TEST_NAME_ENTRY");
    fs::remove(answers_);
    ShutdownTextSystem();
    support::ResetPlayerState();
    FreeScenario();
    AtlasTest::TearDown();
  }
  void Answer(const std::string& lines) {
    std::ofstream(answers_, std::ios::binary) << lines;
    ::setenv("KIRTO_TEST_NAME_ENTRY", answers_.c_str(), 1);
  }
  static void MakeBox(int32_t id) {
    TextBoxDefinition d;
    d.id = id;
    d.width = 400;
    d.height = 100;
    d.pitch = d.linePitch = d.size = 28;
    for (uint32_t& c : d.textColours) c = 0xFFFFFF;
    ASSERT_GE(AddTextBox(d, 0), 0);
  }
  static std::string BoxText(int32_t id) {
    const TextBox* box = FindTextBox(id);
    if (box == nullptr) return "<none>";
    std::string s(box->text.begin(), box->text.end());
    return s.substr(0, s.find('\0'));
  }
  fs::path answers_;
};

TEST_F(NameEntryCommand, NamesAreCutToEightBytesAndCancelKeepsTheBox) {
  MakeBox(30);
  const struct {
    const char* answer;
    int32_t result;
    std::string text;
  } cases[] = {
      {"ok ＡＢＣＤ", 1, Sjis("ＡＢＣＤ")},
      {"ok ＡＢＣＤＥ", 1, Sjis("ＡＢＣＤ")},
      {"ok aＡＢＣＤ", 1, Sjis("aＡＢＣ")},  // 7 bytes: never half of the fourth
      {"cancel", 0, Sjis("aＡＢＣ")},
      {"ok x\x01y😀z", 1, "xyz"},  // a control character and one without Shift-JIS form
      {"ok \xFF\xFEq", 1, "q"},     // broken UTF-8
      {"ok ", 1, ""},               // an empty entry clears the box
  };
  std::string answers;
  for (const auto& c : cases) answers += std::string(c.answer) + "\n";
  Answer(answers);
  ASSERT_TRUE(LoadSource("0x03010202 30\nhalt\n"));
  for (const auto& c : cases) {
    ProgramCounter = GetScriptStart();
    WaitState = kWaitNone;
    ResultRegister = 77;
    EXPECT_FALSE(RunToWait());
    EXPECT_EQ(ResultRegister, c.result) << c.answer;
    EXPECT_EQ(BoxText(30), c.text) << c.answer;
  }
  // Past the last answer the dialog is closed: nothing changes.
  ProgramCounter = GetScriptStart();
  WaitState = kWaitNone;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(ResultRegister, 0);
}

TEST_F(NameEntryCommand, EscapesAreReadAsScenarioTextAndAMissingBoxStillConfirms) {
  MakeBox(30);
  Answer("ok A\\nB\nok ＡＢ\n");
  ASSERT_TRUE(LoadSource("0x03010202 30\n0x03010202 31\nhalt\n"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(ResultRegister, 1);
  // The escape made a new line: the box holds the two letters, each on its row, and no
  // backslash.
  const TextBox* box = FindTextBox(30);
  ASSERT_NE(box, nullptr);
  std::string cells(box->text.begin(), box->text.end());
  EXPECT_EQ(cells.find('\\'), std::string::npos);
  EXPECT_EQ(cells.find('A'), 0u);
  EXPECT_NE(cells.find('B'), std::string::npos);
  EXPECT_EQ(BoxText(30), "A");
  EXPECT_EQ(BoxText(31), "<none>");
}

}  // namespace
}  // namespace kirto
