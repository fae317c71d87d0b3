// The commands that start other programs, run by the interpreter in a temporary game
// folder: registration for the exit, the launch at once, the browser and the mixer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/external_programs.h"
#include "fixture/game_folder.h"
#include "platform/process.h"
#include "script/script_harness.h"

namespace kirto {
namespace {

namespace fs = std::filesystem;
using testing::LoadSource;
using testing::RunToWait;

// Small shell scripts stand in for the programs a scenario starts: each records the arguments it
// was given, and the tests wait for that record and compare it. The working directory, the search
// path and the program registered for the exit belong to the whole process, so SetUp saves or
// clears them and TearDown restores them. A started program runs on its own, so its record has to
// be waited for.
class ProgramCommands : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    old_cwd_ = fs::current_path();
    old_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    fs::current_path(game_.path());
    support::ResetGameFolderState();
    ClearProgramAtExit();
  }
  void TearDown() override {
    ClearProgramAtExit();
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::current_path(old_cwd_);
    ScriptTest::TearDown();
  }
  // A program in the game folder that writes its arguments, one a line, into `record`.
  void Recorder(const std::string& name, const std::string& record) {
    // The record is written under another name and then moved, so WaitFor can't read it half
    // written. mv has its full path because one test leaves nearly nothing on the search path.
    game_.Write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part'\n/bin/mv '" + record + ".part' '" +
                          record + "'\n");
    ::chmod((game_.path() / name).c_str(), 0755);
  }
  std::string WaitFor(const std::string& record) {
    // Waits at most 1000 x 10 ms, about ten seconds; an empty string means that no record came.
    for (int i = 0; i < 1000 && !game_.Exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return game_.Exists(record) ? game_.Read(record) : "";
  }
  fixture::GameFolder game_;
  fs::path old_cwd_;
  std::string old_path_;
};

TEST_F(ProgramCommands, ALaunchForTheExitIsRegisteredAndALaunchAtOnceLeavesNothing) {
  // The launch goes through starter.exe, which is given this process's path, the program's full
  // path and the flag. So now.exe itself needn't exist.
  Recorder("starter.exe", "launched");
  ASSERT_TRUE(LoadSource(R"(
      launch "later.exe" 5 0
      clickwait 0
      launch "now.exe" 1 1
      clickwait 0
      launch "later.exe" 0 0
      unlaunch
      quit
  )"));
  EXPECT_FALSE(RunToWait());
  int flag = -1;
  ASSERT_STREQ(GetRegisteredProgram(&flag), "later.exe");
  EXPECT_EQ(flag, 1) << "a non-zero flag becomes 1";
  EXPECT_FALSE(game_.Exists("launched")) << "not before the exit";

  // Clearing the wait lets the scenario go on behind the first clickwait, to the launch at once.
  WaitState = 0;
  EXPECT_FALSE(RunToWait());
  const std::string self = platform::GetExecutablePath();
  const std::string folder = fs::current_path().string() + "/";
  EXPECT_EQ(WaitFor("launched"), self + "\n" + folder + "now.exe\n0\n") << "at once, always with flag 0";
  EXPECT_EQ(GetRegisteredProgram(nullptr), nullptr) << "the earlier registration is gone too";

  // The last stretch registers later.exe again and withdraws it with unlaunch before the quit.
  WaitState = 0;
  RunToWait();
  EXPECT_EQ(GetRegisteredProgram(nullptr), nullptr);
}

TEST_F(ProgramCommands, TheBrowserAndTheMixerStartFromTheSearchPathWithoutAShell) {
  fs::create_directories(game_.path() / "bin");
  fs::create_directories(game_.path() / "save");
  Recorder("bin/xdg-open", "opened");
  // Nothing but these programs on the search path: no mixer is installed.
  ::setenv("PATH", (game_.path() / "bin").c_str(), 1);
  ASSERT_TRUE(LoadSource(R"(
      browse "save" 0
      mixer
      browse "..\\save" 0
      quit
  )"));
  RunToWait();
  // The scenario names the folder relative to the game, and the browser gets its full path as a
  // single argument.
  EXPECT_EQ(WaitFor("opened"), fs::current_path().string() + "/save\n");
  EXPECT_EQ(WaitState, kWaitQuit) << "the scenario goes on past the missing mixer and the refused folder";
}

}  // namespace
}  // namespace kirto
