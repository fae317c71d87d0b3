// Whole runs of the real player driven by an input script.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/scenario_assembler.h"
#include "support/player_run.h"

namespace kirto {
namespace {

class InputRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::WriteGameIni(game_, {"input run", "", {}});
    std::filesystem::create_directories(game_.path() / "save");
  }
  void Prepare(const char* scenario, const char* input) {
    std::string error;
    ASSERT_TRUE(fixture::AssembleScenario(game_, scenario, &error)) << error;
    game_.Write("input.txt", input);
  }
  std::map<std::string, std::string> Env() const {
    return {{"KIRTO_TEST_INPUT", (game_.path() / "input.txt").string()}};
  }
  fixture::GameFolder game_;
};

TEST_F(InputRun, AHookCountsClicksAndTheScenarioQuitsByItself) {
  // The left-button hook counts its calls into a system variable and takes itself away at
  // the third; the next click ends the click wait. Only a count of 3 reaches the quit.
  Prepare(R"(
      hook 0 onclick
      clickwait 0
      set res v2[10]
      eq res 3
      jz res wrong
      quit
    wrong:
      halt
    onclick:
      inc v2[10]
      set res v2[10]
      lt res 3
      jz res unhook
      ret
    unhook:
      hook 0 0
      ret
  )", R"(
      500 click 100 100
      700 click 100 100
      900 click 100 100
      1100 key 0x0D          # Enter shares the left button's hook slot: none now
  )");
  auto run = testing::RunPlayer(game_.path(), Env());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string sys = testing::DescribeSystemFile(game_.path() / "save" / "syssave.dat");
  EXPECT_EQ(testing::SystemVariable(sys, 10), 3) << sys;
}

TEST_F(InputRun, AWaitingPlayerLeavesTheCoreIdle) {
  // Ten seconds of a click wait on the real clock, then a wait for a handler until the
  // close message; nothing is on screen.
  Prepare(R"(
      clickwait 10000
      halt
  )", "12000 post 0x500\n");
  auto env = Env();
  env["KIRTO_TEST_VIRTUAL_CLOCK"] = "";
  auto run = testing::RunPlayer(game_.path(), env, 40000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_LT(run.cpu_seconds, 1.2) << "over 12 seconds of waiting";
}

}  // namespace
}  // namespace kirto
