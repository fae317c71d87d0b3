// Whole runs of the real player on assembled scenarios.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/messages.h"
#include "fixture/demo.h"
#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/scenario_assembler.h"
#include "platform/encoding.h"
#include "support/player_run.h"

namespace kirto {
namespace {

// A game folder with the configuration a start-up reads without complaint.
void WriteConfiguration(const fixture::GameFolder& game) {
  fixture::WriteGameIni(game, {"scenario run", "", {}});
  // The first test reads save/syssave.dat back from this folder, so it has to exist under the game
  // path before the player is started.
  std::filesystem::create_directories(game.path() / "save");
}

TEST(ScenarioRun, ComputesWaitsAndQuitsByItself) {
  fixture::GameFolder game;
  WriteConfiguration(game);
  std::string error;
  // By hand: v2[0] becomes 6 * 7 = 42, and square turns v1[5] from 3 into 9, which is copied to
  // v2[1]. The loop raises v2[3] to 1, 2 and 3; at 3 the comparison "less than 3" fails and jz
  // leaves for done, so three timers have run.
  ASSERT_TRUE(fixture::AssembleScenario(game, R"(
      set v2[0] 6
      mul v2[0] 7
      set v1[5] 3
      call square
      set v2[1] v1[5]
      stamp
      wait 500              ; about 30 frames of the frame clock
      elapsed 0
      set v2[2] res
      set v2[3] 0
    again:
      stamp
      timer 100             ; on the real clock
      elapsed 0
      add v2[4] res
      inc v2[3]
      set res v2[3]
      lt res 3
      jz res done
      jump again
    done:
      quit
    square:
      mul v1[5] v1[5]
      ret
  )", &error)) << error;
  auto run = testing::RunPlayer(game.path(), {}, 30000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("[KIRTO]"), std::string::npos) << "no message box: " << run.err;

  std::string sys = testing::DescribeSystemFile(game.path() / "save" / "syssave.dat");
  EXPECT_EQ(testing::SystemVariable(sys, 0), 42) << sys;
  EXPECT_EQ(testing::SystemVariable(sys, 1), 9) << sys;
  long waited = testing::SystemVariable(sys, 2);
  EXPECT_GE(waited, 500) << "the timed wait took its time\n" << sys;
  EXPECT_LT(waited, 600) << sys;
  EXPECT_EQ(testing::SystemVariable(sys, 3), 3) << sys;
  // v2[4] is only ever added to, never set, so the sum relies on the fresh game folder holding no
  // earlier system file.
  EXPECT_GT(testing::SystemVariable(sys, 4), 300) << "three timers of 100 ms\n" << sys;
}

TEST(ScenarioRun, AScenarioThatRunsOffItsEndClosesTheWindow) {
  fixture::GameFolder game;
  WriteConfiguration(game);
  std::string error;
  // The source has no quit: after the wait, execution reaches the end of the code, and that has to
  // close the player with exit code 0.
  ASSERT_TRUE(fixture::AssembleScenario(game, "set v1[0] 1\nwait 50\n", &error)) << error;
  auto run = testing::RunPlayer(game.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("[KIRTO]"), std::string::npos) << run.err;
}

TEST(ScenarioRun, ADamagedScenarioEndsWithTheSystemFileMessage) {
  fixture::GameFolder game;
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game, "quit\n", &error)) << error;
  // Written after assembling, so it replaces the good table. The explicit length of 16 is needed
  // because the text starts with a zero byte and would otherwise give an empty string.
  game.Write("filename.dat", std::string("\0\0\0\0\0\0\0\0\0\0\0\0\x05\0\0\0", 16));  // 5 records, none there
  auto run = testing::RunPlayer(game.path());
  // The exit code is 0 here too, so only the message in the error output tells this failure from a
  // normal end.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("[KIRTO]: " + platform::Cp932ToUtf8(kMessageSystemFilesFailed)), std::string::npos)
      << run.err;
}

TEST(ScenarioRun, TheSampleGameRunsToItsEnd) {
  fixture::GameFolder game;
  std::string error;
  ASSERT_TRUE(fixture::BuildDemo(std::filesystem::path(KIRTO_SOURCE_DIR) / "demo", game.path(), &error)) << error;
  // Its message lines wait for clicks. The whole game is some twenty seconds of frames, which
  // the sanitised build composes at about real time: the limit leaves room for a loaded machine.
  auto run = testing::RunPlayer(game.path(), {{"KIRTO_TEST_INPUT", fixture::WriteDemoClicks(game.path()).string()}}, 100000);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("[KIRTO]"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kirto
