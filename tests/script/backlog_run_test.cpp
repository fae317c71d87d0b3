// The backlog screen in the real player, with its buttons in the system menu's set: the
// wheel opens it over the lines read, a click on a line's jump button brings the game back
// to that line (its variables as they were, the screen shut, the newer lines gone from the
// backlog) and the game goes on from there; on a column taller than the screen the slider
// moves the lines and their buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture/control_images.h"
#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/scenario_assembler.h"
#include "support/player_run.h"

namespace kirto {
namespace {

// Three one-line entries of 52 pixels (margins 10 and 10, glyph height 32) are pulled up
// to the top: their tops stand at y 45, 97 and 149, and each line's jump button at x 900
// to 980 from its top down 30 pixels. A scene object stands behind them: without one no
// save image is built and the lines carry no copy to jump back to. v1[6] is set only after the second line, so its
// image (taken as that line began) holds 0.
constexpr const char* kScenario = R"(
    0x01050001
    0x04000004 1 "jump" -1
    0x04001003 1 1
    0x0300000B 2 178 486 400 28 26 26 32 0xFFE0A0 1
    0x0300000B 1 170 532 820 100 28 28 36 0xFFFFFF 1
    0x80000104 0 2 1
    0x80030005 1 0 30 0
    0xF0020101
    0xF0020209 900 0 80 30 2 "jump" "jump" jump
    hook 8 open_log
    set v1[5] 1
    0x80000307 0 "" "one" 1 0x30000 0
    set v1[5] 2
    0x80000307 0 "" "two" 2 0x30000 0
    add v2[11] 1
    set v1[6] 7
    0x80000307 0 "" "three" 3 0x30000 0
    quit
  open_log:
    0x80030101
    ret
  jump:
    0xF0020302 back
    ret
  back:
    add v2[15] 1
    set v2[12] v1[6]
    set v2[13] v1[5]
    0x80030901
    set v2[14] res
    ret
)";

// Runs the scenario under the input in a folder with the jump button's graphic; the stored
// system file's description.
void RunGame(const char* scenario, const std::string& input, std::string* sys) {
  fixture::GameFolder game;
  fixture::WriteGameIni(game, {"backlog run", "", {}});
  std::filesystem::create_directories(game.path() / "save");
  fixture::ButtonGraphic button;
  button.name = "jump";
  button.width = 80;
  button.height = 30;
  fixture::WriteButtonGraphic(game, button);
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game, scenario, &error)) << error;
  game.Write("input.txt", input);
  auto run = testing::RunPlayer(game.path(), {{"KIRTO_TEST_INPUT", (game.path() / "input.txt").string()}}, 60000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  *sys = testing::DescribeSystemFile(game.path() / "save" / "syssave.dat");
}

TEST(BacklogRun, AJumpBackResumesAtTheLineWithItsStateAndDropsTheNewerLines) {
  // Two lines read; the wheel opens the backlog on the third; the second line's button.
  // Then the backlog again: only the first line is left, so the same place hits nothing;
  // the wheel the other way closes it, and two clicks read the lines to the end.
  std::string sys;
  RunGame(kScenario, R"(
      1500 click 500 560
      3000 click 500 560
      4500 wheel 120
      5200 move 940 112
      5500 click 940 112
      7000 wheel 120
      7700 move 940 112
      8000 click 940 112
      9000 wheel -120
      10000 click 500 560
      11500 click 500 560
      15000 close
  )", &sys);
  EXPECT_EQ(testing::SystemVariable(sys, 15), 1) << "one jump: the second opening no longer shows the line";
  EXPECT_EQ(testing::SystemVariable(sys, 12), 0) << "the line's own variables came back";
  EXPECT_EQ(testing::SystemVariable(sys, 13), 2);
  EXPECT_EQ(testing::SystemVariable(sys, 14), 0) << "the screen is shut before the recovery code runs";
  EXPECT_EQ(testing::SystemVariable(sys, 11), 2) << "the game went past the second line again";
}

// Fourteen lines of 52 pixels and 90 make 818, more than the screen: slider 0 (set up
// without graphics, value growing upward) scrolls the column by its line step of 30 per
// wheel notch. At offset 0 the newest line spans y 543 to 595 and its button 543 to 573;
// one notch moves it to 573 to 603, where y 590 hits it.
constexpr const char* kLongScenario = R"(
    0x01050001
    0x04000004 1 "jump" -1
    0x04001003 1 1
    0x0300000B 2 178 486 400 28 26 26 32 0xFFE0A0 1
    0x0300000B 1 170 532 820 100 28 28 36 0xFFFFFF 1
    0x80000104 0 2 1
    0x01040107 0 0 0 2 0 0
    0x80030005 1 0 30 0
    0xF0020101
    0xF0020209 900 0 80 30 2 "jump" "jump" jump
    hook 8 open_log
    set v1[5] 0
  more:
    inc v1[5]
    0x80000307 0 "" "line" 1 0x30000 0
    jump more
  open_log:
    0x80030101
    ret
  jump:
    0xF0020302 back
    ret
  back:
    add v2[15] 1
    set v2[13] v1[5]
    ret
)";

TEST(BacklogRun, TheSliderScrollsTheColumnUnderTheButtons) {
  std::string input;
  for (int i = 0; i < 14; ++i) input += std::to_string(1500 + 1200 * i) + " click 500 560\n";
  // The backlog opens over fourteen read lines; a click at y 590 before scrolling hits no
  // button (between the newest line's button and the bottom), after one notch it does.
  input += "18500 wheel 120\n19200 move 940 590\n19500 click 940 590\n"
           "20500 wheel 120\n21200 move 940 591\n21500 click 940 590\n24000 close\n";
  std::string sys;
  RunGame(kLongScenario, input, &sys);
  EXPECT_EQ(testing::SystemVariable(sys, 15), 1) << "only the click after scrolling hit a button";
  EXPECT_EQ(testing::SystemVariable(sys, 13), 14) << "the newest read line, moved down under the pointer";
}

}  // namespace
}  // namespace kirto
