// The movie commands in whole runs of the real player: a movie played to its end, a long one
// stopped by a right click, and the same scenario without the movie library.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/movie_files.h"
#include "fixture/scenario_assembler.h"
#include "support/player_run.h"

namespace kirto {
namespace {

class MovieRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::WriteGameIni(game_, {"movie run", "", {}});
    std::filesystem::create_directories(game_.path() / "save");
    game_.Write("short.avi", fixture::WriteMovieClip(64, 48, {0xFF0000, 0x00FF00, 0x0000FF}, 10));
    // 100 seconds: only the click can end it before the close message.
    game_.Write("long.avi", fixture::WriteMovieClip(64, 48, std::vector<uint32_t>(100, 0x808080), 1));
    std::string error;
    ASSERT_TRUE(fixture::AssembleScenario(game_, R"(
        0x05030002 "short.avi"
        set v2[10] 1
        0x05030003 "long.avi" 1
        set v2[11] 1
        quit
    )", &error)) << error;
    game_.Write("input.txt", "1500 rclick 100 100\n5000 post 0x500\n");
  }
  std::map<std::string, std::string> Env() const {
    return {{"KIRTO_TEST_INPUT", (game_.path() / "input.txt").string()}};
  }
  long Variable(int i) {
    return testing::SystemVariable(testing::DescribeSystemFile(game_.path() / "save" / "syssave.dat"), i);
  }
  fixture::GameFolder game_;
};

TEST_F(MovieRun, AMovieEndsByItselfAndARightClickStopsTheNext) {
  std::filesystem::copy_file(KIRTO_MOVIE_LIBRARY, game_.path() / "MovieTexture.so");
  auto run = testing::RunPlayer(game_.path(), Env());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Variable(10), 1);
  EXPECT_EQ(Variable(11), 1);
}

TEST_F(MovieRun, WithoutTheLibraryTheMoviesAreSkipped) {
  game_.Write("input.txt", "");
  auto run = testing::RunPlayer(game_.path(), Env());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Variable(10), 1);
  EXPECT_EQ(Variable(11), 1);
}

}  // namespace
}  // namespace kirto
