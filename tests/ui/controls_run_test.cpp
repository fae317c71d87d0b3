// Whole runs of the real player in which scripted pointer and key input answers a choice
// and presses buttons. Each scenario makes the cursor controller first: without it a
// click confirms no control. The answer is the system variable the jumped-to code writes.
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

class ControlsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::WriteGameIni(game_, {"controls run", "", {}});
    std::filesystem::create_directories(game_.path() / "save");
  }
  // Runs the scenario under the input script; v2[10] and v2[11] of the stored system file.
  void Run(const char* scenario, const char* input, long* answer, long* elapsed) {
    std::string error;
    ASSERT_TRUE(fixture::AssembleScenario(game_, scenario, &error)) << error;
    game_.Write("input.txt", input);
    auto run = testing::RunPlayer(game_.path(), {{"KIRTO_TEST_INPUT", (game_.path() / "input.txt").string()}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string sys = testing::DescribeSystemFile(game_.path() / "save" / "syssave.dat");
    *answer = testing::SystemVariable(sys, 10);
    if (elapsed != nullptr) *elapsed = testing::SystemVariable(sys, 11);
  }
  fixture::GameFolder game_;
};

TEST_F(ControlsRun, AClickOnTheThirdChoiceItemJumpsToItsValue) {
  fixture::ChoiceFrames frames;  // 400 x 60: three items at x 312, y 134, 213 and 292
  fixture::WriteChoiceFrames(game_, frames);
  long answer = 0;
  Run(R"(
      0x01050001
      0x01010006 "choice_normal.bmp" "choice_hover.bmp" 0xFFFFFF 0xFFFF00 0xFF0000
      0x01010101
      0x01010203 "one" pick1
      0x01010203 "two" pick2
      0x01010203 "three" pick3
      0x01010301
      halt
    pick1:
      set v2[10] 1
      quit
    pick2:
      set v2[10] 2
      quit
    pick3:
      set v2[10] 3
      quit
  )", R"(
      500 move 600 240       # over the second item first: the focus follows the pointer
      700 move 512 322
      900 click 512 322
      5000 close             # only when the click went nowhere
  )", &answer, nullptr);
  EXPECT_EQ(answer, 3);
}

// Two buttons whose press stream lasts 30 frames; the set's confirm mode 0 holds the
// jump's code until the press has played, then deletes the set. The code records the time
// since the scenario began.
constexpr const char* kButtonScenario = R"(
      0x01050001
      stamp
      0x01020109 0 0 100 500 260 540 "left" pressed_left
      0x01020109 0 1 400 500 560 540 "right" pressed_right
      0x01020203 0 0
      halt
    pressed_left:
      elapsed 0
      set v2[11] res
      set v2[10] 1
      quit
    pressed_right:
      elapsed 0
      set v2[11] res
      set v2[10] 2
      quit
  )";

class ButtonsRun : public ControlsRun {
 protected:
  void SetUp() override {
    ControlsRun::SetUp();
    for (const char* name : {"left", "right"}) {
      fixture::ButtonGraphic b;
      b.name = name;
      b.pressFrames = kPressFrames;
      fixture::WriteButtonGraphic(game_, b);
    }
  }
  static constexpr int32_t kPressFrames = 30;
  static constexpr long kPressMs = kPressFrames * 17;
};

TEST_F(ButtonsRun, AClickPressesTheButtonAndJumpsToItsCommandAfterThePress) {
  long answer = 0, elapsed = 0;
  Run(kButtonScenario, R"(
      600 move 200 520
      800 move 480 520
      1000 click 480 520
      6000 close
  )", &answer, &elapsed);
  EXPECT_EQ(answer, 2);
  EXPECT_GE(elapsed, 1000 + kPressMs - 40) << "the jump came before the press had played";
  EXPECT_LT(elapsed, 1000 + kPressMs + 200);
}

TEST_F(ButtonsRun, ArrowsAndEnterAloneDoTheSame) {
  long answer = 0, elapsed = 0;
  Run(kButtonScenario, R"(
      600 key 0x28           # Down: nothing hovered yet, the first button
      800 key 0x28           # Down: the next one
      1000 key 0x0D
      6000 close
  )", &answer, &elapsed);
  EXPECT_EQ(answer, 2);
  EXPECT_GE(elapsed, 1000 + kPressMs - 40) << "the jump came before the press had played";
  EXPECT_LT(elapsed, 1000 + kPressMs + 200);
}

}  // namespace
}  // namespace kirto
