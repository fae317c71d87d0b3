// SIGTERM and SIGINT end the real player cleanly, even while the scenario loops without
// ever waiting: it exits at once with 0 and writes the system file on the way out.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "fixture/game_folder.h"
#include "fixture/scenario_assembler.h"
#include "support/player_run.h"

namespace kirto {
namespace {

constexpr const char* kLoopWithoutWait = R"(
  set v2[7], 4242
loop:
  inc v1[0]
  jump loop
)";

TEST(TerminationRun, ASignalEndsALoopThatNeverWaits) {
  for (int signal : {SIGTERM, SIGINT}) {
    fixture::GameFolder game;
    std::string error;
    ASSERT_TRUE(fixture::AssembleScenario(game, kLoopWithoutWait, &error)) << error;
    std::filesystem::create_directories(game.path() / "save");
    auto run = testing::RunPlayerAndSignal(game.path(), signal, 1500, {}, 10000);
    EXPECT_EQ(run.exit_code, 0) << "signal " << signal << "\n" << run.err;
    EXPECT_GE(run.ms_after_signal, 0) << "signal " << signal << ": it ended before the signal";
    EXPECT_LT(run.ms_after_signal, 1000) << "signal " << signal;
    std::filesystem::path file = game.path() / "save" / "syssave.dat";
    ASSERT_TRUE(std::filesystem::exists(file)) << "signal " << signal;
    EXPECT_EQ(testing::SystemVariable(testing::DescribeSystemFile(file), 7), 4242) << "signal " << signal;
  }
}

}  // namespace
}  // namespace kirto
