// The message commands on real text boxes: the wait each line's flags choose against
// instant and revealed text, backlog-only lines, continuation mode, the window index and
// the name commands' 32-byte fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "save/system_settings.h"
#include "script/script_harness.h"
#include "script/system_values.h"
#include "text/atlas_fixture.h"
#include "text/text_box.h"
#include "ui/message_window.h"

namespace kirto {
namespace {

// Each test loads a scenario whose first lines make the boxes, runs it to its first wait, and
// reads the wait state and the boxes' cells. Scenario ends with a quit, so kWaitQuit means that no
// line before it held the scenario. The system settings and the player names are shared by the
// whole process and changed by the tests, so SetUp copies them and TearDown puts them back.
class MessageTest : public testtext::AtlasTest {
 protected:
  void SetUp() override {
    AtlasTest::SetUp();
    support::ResetPlayerState();
    InitTextSystem();
    saved_ = GetSystemSettings();
    saved_names_ = GetPlayerNameBlock();
  }
  void TearDown() override {
    ShutdownTextSystem();
    GetSystemSettings() = saved_;
    GetPlayerNameBlock() = saved_names_;
    support::ResetPlayerState();
    FreeScenario();
    AtlasTest::TearDown();
  }
  // Two boxes (name 2, text 1) named by window 0, then the body.
  static std::string Scenario(const std::string& body) {
    return "0x0300000B 1 100 400 800 120 28 28 40 0xFFFFFF 1\n"
           "0x0300000B 2 100 360 300 28 28 28 40 0xFFFFFF 1\n"
           "0x80000104 0 2 1\n" +
           body + "\nquit\n";
  }
  // Speed 0 shows a line at once and 50 reveals it over time. The config flags are cleared so that
  // both modes start from the same settings.
  static void SetTextMode(bool instant) {
    GetSystemSettings().configFlags = 0;
    GetSystemSettings().revealSpeed = instant ? 0 : 50;
  }
  SystemSettings saved_;
  PlayerNameBlock saved_names_;
};

// Waits 0 and 1 give the same state in both text modes. Wait 2 becomes a wait for the reveal's end
// when the text is revealed, and wait 3 keeps its state but starts a reveal. Wait 5 lets the
// scenario run on.
TEST_F(MessageTest, TheLineFlagsChooseTheWaitByTheTextMode) {
  struct Case {
    uint32_t wait;
    bool instant;
    int32_t state;  // -1: no wait, the scenario ran on to its quit
    bool revealing;
  } cases[] = {
      {0, true, kWaitRedrawThenRun, false},  {0, false, kWaitRedrawThenRun, false},
      {1, true, kWaitRevealThenClick, false}, {1, false, kWaitRevealThenClick, false},
      {2, true, kWaitRedrawThenRun, false},  {2, false, kWaitRevealEnd, true},
      {3, true, kWaitRevealThenClick, false}, {3, false, kWaitRevealThenClick, true},
      {5, true, -1, false},                   {5, false, -1, false},  // no wait
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "wait " << k.wait << (k.instant ? " instant" : " revealed"));
    SetTextMode(k.instant);
    // The wait number sits in the line's flags from bit 16 up, so wait 3 is passed as 196608.
    ASSERT_TRUE(testing::LoadSource(
        Scenario("0x80000307 0 \"名前\" \"こんにちは\" 1 " + std::to_string(k.wait << 16) + " 0")));
    testing::RunToWait();
    EXPECT_EQ(WaitState, k.state == -1 ? kWaitQuit : k.state);
    EXPECT_EQ(IsTextRevealRunning() == 1, k.revealing);
    TextBox* text = FindTextBox(1);
    ASSERT_NE(text, nullptr);
    // Five two-byte characters make 10, and the name's two make 4 in the other box. The cursor
    // counts the text written, so it is already 10 while a reveal is still running.
    EXPECT_EQ(text->cursor, 10);
    EXPECT_EQ(text->visible, 1);
    EXPECT_EQ(FindTextBox(2)->cursor, 4);
    // The next case creates boxes 1 and 2 again, so it needs a text system without this case's
    // boxes and cursors.
    ShutdownTextSystem();
    InitTextSystem();
  }
}

TEST_F(MessageTest, ABacklogOnlyLineWritesHiddenBoxesWithoutSpritesAndDoesNotWait) {
  SetTextMode(false);
  // Bit 25 marks the line as backlog-only. Bit 16 asks for wait 1, which would otherwise hold the
  // scenario for a click, so reaching the quit shows that bit 25 wins.
  ASSERT_TRUE(testing::LoadSource(Scenario("0x03001804 1 12 14\n0x80000307 0 \"名前\" \"\\\\{漢字|かんじ}\" 1 " +
                                           std::to_string((1u << 25) | (1u << 16)) + " 0")));
  testing::RunToWait();
  EXPECT_EQ(WaitState, kWaitQuit) << "no wait";
  TextBox* box = FindTextBox(1);
  EXPECT_EQ(box->visible, 0);
  // Two base characters of two bytes each; the reading after the bar doesn't move the cursor.
  EXPECT_EQ(box->cursor, 4);
  for (GlyphSprite* s : box->glyphs) EXPECT_EQ(s, nullptr);
  for (GlyphSprite* s : box->ruby) EXPECT_EQ(s, nullptr) << "no base glyph, so no ruby";
  EXPECT_EQ(box->flags & kTextBoxNoSprites, 0u);
}

TEST_F(MessageTest, ContinuationModeAddsRowsAndAWindowOutsideTheFiveDoesNothing) {
  SetTextMode(true);
  ASSERT_TRUE(testing::LoadSource(Scenario(
      "0x80040101\n"
      "0x80000307 0 \"\" \"あ\" 1 0 0\n"
      "0x80000307 0 \"名\" \"い\" 2 0 0\n"
      "0x80000104 7 5 5\n"
      "0x80000307 0 \"\" \"う\" 3 0 9\n"
      "0x80040201")));
  while (testing::RunToWait(), WaitState != kWaitQuit) WaitState = kWaitNone;
  TextBox* box = FindTextBox(1);
  // A row is 800 / 28 = 28 characters of two bytes, 56 cells. The second line adds 2 for its name
  // and 2 for its text. The third line names window 9 and adds nothing.
  EXPECT_EQ(box->cursor, 56 + 4) << "the second line starts a new row, its name inline";
  EXPECT_EQ(MessageLineFlags & 1, 0);
  // Window 0 is left out because it does name a box; the others show that setting window 7 touched
  // no neighbour.
  for (int w = 1; w < 5; ++w) EXPECT_EQ(MessageTextBox[w], -1);
}

TEST_F(MessageTest, NameCommandsKeepTheirFieldsTerminated) {
  std::string long_name(40, 'n');
  ASSERT_TRUE(testing::LoadSource(Scenario("0x03010002 \"" + long_name +
                                           "\"\n0x03000303 1 \"" + long_name +
                                           "\"\n0x03010302 1\n0x03010401\n")));
  testing::RunToWait();
  EXPECT_EQ(WaitState, kWaitQuit);
  const PlayerNameBlock& names = GetPlayerNameBlock();
  // 40 letters are cut to 31, which leaves the last of the 32 bytes for the terminator. The second
  // name took the way through text box 1 and is cut alike.
  EXPECT_EQ(std::string(names.names[0]), std::string(31, 'n'));
  EXPECT_EQ(std::string(names.names[1]), std::string(31, 'n'));
  EXPECT_EQ(ResultRegister, 1);

  // A box of fewer cells than 31 bytes: the copy stops at the cell count.
  ASSERT_TRUE(testing::LoadSource(
      "0x0300000B 4 0 0 56 28 28 28 40 0xFFFFFF 1\n0x03001403 4 4\n0x03000303 4 \"abcdefgh\"\n0x03010302 4\n0x03010401\nquit\n"));
  ShutdownTextSystem();
  InitTextSystem();
  testing::RunToWait();
  EXPECT_EQ(WaitState, kWaitQuit);
  // The box is 56 / 28 = 2 characters wide and one row high, 4 cells of one byte each.
  EXPECT_EQ(std::string(GetPlayerNameBlock().names[1]), "abcd");
  EXPECT_EQ(ResultRegister, 0);
}

}  // namespace
}  // namespace kirto
