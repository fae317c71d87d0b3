// A whole run of the player: closing the window asks first, Cancel lets the game go on,
// OK ends it, and the program the scenario registered is handed to the launcher after the
// player has let go of its window and its instance lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/scenario_assembler.h"
#include "support/player_run.h"

namespace kirto {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(QuitRun, CancelGoesOnOkQuitsAndTheLauncherStartsAfterTheExit) {
  fixture::GameFolder game;
  fixture::WriteGameIni(game, {"quit run", "", {}});
  std::filesystem::create_directories(game.path() / "save");
  std::string error;
  // Ten counts a second until the player quits.
  ASSERT_TRUE(fixture::AssembleScenario(game, R"(
      launch "game.exe" 1 0
    loop:
      inc v2[10]
      clickwait 100
      jump loop
  )", &error)) << error;
  game.Write("input.txt", "500 close\n1500 close\n");
  const std::string record = (game.path() / "launched").string();
  game.Write("starter.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part'\n/bin/mv '" + record +
                                ".part' '" + record + "'\n");
  ::chmod((game.path() / "starter.exe").c_str(), 0755);

  auto run = testing::RunPlayer(game.path(), {{"KIRTO_TEST_INPUT", (game.path() / "input.txt").string()},
                                              {"KIRTO_TEST_MSGBOX", "2,1"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Count(run.err, "終了しますか？"), 2u) << run.err;
  const std::string sys = testing::DescribeSystemFile(game.path() / "save" / "syssave.dat");
  // Cancelled at 0.5 s, the count went on until the second close at 1.5 s.
  EXPECT_GE(testing::SystemVariable(sys, 10), 12) << sys;

  for (int i = 0; i < 1000 && !game.Exists("launched"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string folder = std::filesystem::canonical(game.path()).string() + "/";
  const std::string args = game.Exists("launched") ? game.Read("launched") : "";
  EXPECT_NE(args.find("/kirto\n" + folder + "game.exe\n1\n"), std::string::npos) << args;
}

}  // namespace
}  // namespace kirto
