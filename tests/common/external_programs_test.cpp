// Starting other programs: the launcher gets exactly its arguments, names from data that
// leave the game folder start nothing, the browser opens only existing folders inside it,
// and a desktop without a mixer gets none. The programs started are small scripts in
// temporary folders that write down what they were given.
#include "common/external_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixture/game_folder.h"
#include "platform/process.h"
#include "support/player_state.h"

namespace kirto {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A script that writes each argument it receives, NUL-terminated, into <record> once it has
// them all (a rename, so a reader never sees half a record).
std::string RecorderScript(const fs::path& record) {
  // The doubled backslash leaves \0 for the shell's printf, which repeats its format for each
  // argument and so ends each with a NUL. The record path sits in single quotes, so it must not
  // contain one itself.
  return "#!/bin/sh\n"
         "printf '%s\\0' \"$0\" \"$@\" > '" + record.string() + ".part'\n"
         "mv '" + record.string() + ".part' '" + record.string() + "'\n";
}

// The text goes in through the folder fixture, and the mode is set afterwards because a script
// without the execute bit could not be started.
void WriteExecutable(const fs::path& file, const std::string& text) {
  fixture::GameFolder(file.parent_path()).Write(file.filename().string(), text);
  ::chmod(file.c_str(), 0755);
}

// The arguments written into the record, $0 first; empty when nothing came within 10 s.
Args WaitForRecord(const fs::path& record, int ms = 10000) {
  // Programs run on their own, so the record is polled for in 10 ms steps. Its existence is enough
  // to go on, because the script renames it into place only when complete.
  for (int waited = 0; waited < ms && !fs::exists(record); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Args args;
  if (!fs::exists(record)) return args;
  fixture::GameFolder folder(record.parent_path());
  std::string bytes = folder.Read(record.filename().string());
  // Splits at the NULs and keeps empty arguments: the bytes "a", NUL, NUL give "a" and "". A last
  // piece without a NUL is taken up to the end.
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Gives each test its own game folder as the current directory, a folder for fake programs and one
// for their records. The current directory and PATH belong to the whole process, so both are saved
// first and put back afterwards, and the registered program is cleared on both sides so that none
// leaks between tests.
class ExternalPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    // PATH may be unset, and building a string from a null pointer is undefined, hence the test
    // first.
    old_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    fs::current_path(game_.path());
    support::ResetGameFolderState();
    ClearProgramAtExit();
    fs::create_directories(bin_.path());
  }
  void TearDown() override {
    ClearProgramAtExit();
    ::setenv("PATH", old_path_.c_str(), 1);
    // TearDown runs before the members are destroyed, so the process has left the game folder by
    // the time its fixture goes.
    fs::current_path(old_cwd_);
  }
  // Only the scripts of bin_ (and the shell they need) are on the search path.
  void UseOnlyBin() { ::setenv("PATH", (bin_.path().string() + ":/usr/bin:/bin").c_str(), 1); }
  // With bin_ alone on the path a recorder script would not find mv and would leave no record, so
  // this suits only checks that nothing starts.
  void UseEmptyPath() { ::setenv("PATH", bin_.path().c_str(), 1); }
  fs::path Record(const std::string& name) const { return records_.path() / name; }

  fixture::GameFolder game_;
  fixture::GameFolder bin_;
  fixture::GameFolder records_;
  fs::path old_cwd_;
  std::string old_path_;
};

TEST_F(ExternalPrograms, TheLauncherReceivesThePlayerTheProgramAndTheFlagAsSeparateEntries) {
  WriteExecutable(game_.path() / "starter.exe", RecorderScript(Record("launch")));
  // Spaces and shell syntax in the name stay one argument; the folder's case is found.
  fs::create_directories(game_.path() / "Sub Dir");
  // Lower case and a backslash stand against "Sub Dir" on disk, so the expected path shows both
  // being resolved. If a shell ever parsed the name, the embedded touch would create "pwned" in
  // the current directory, which is checked for below.
  const char* name = "sub dir\\a;b $(touch pwned) 'q'.exe";
  RegisterProgramAtExit(name, 7);
  int flag = -1;
  ASSERT_STREQ(GetRegisteredProgram(&flag), name);
  EXPECT_EQ(flag, 7);

  ASSERT_TRUE(RunRegisteredProgramAtExit());
  Args args = WaitForRecord(Record("launch"));
  // Built from the current directory, not from game_.path(), as the two can be spelled differently
  // when the temporary folder is reached through a symbolic link.
  const std::string folder = fs::current_path().string() + "/";
  EXPECT_EQ(args, (Args{folder + "starter.exe", platform::GetExecutablePath(),
                        folder + "Sub Dir/a;b $(touch pwned) 'q'.exe", "1"}));
  EXPECT_FALSE(fs::exists(game_.path() / "pwned"));

  // The old record has to go first, or the next wait would return at once with the first launch's
  // arguments.
  fs::remove(Record("launch"));
  // No game.exe exists here, yet the launch succeeds: the program file itself is not required,
  // while a missing folder in front of it is refused in the next test. The flag arrives as "1" for
  // 7 and "0" for 0.
  RegisterProgramAtExit("game.exe", 0);
  ASSERT_TRUE(RunRegisteredProgramAtExit());
  args = WaitForRecord(Record("launch"));
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[2], folder + "game.exe");
  EXPECT_EQ(args[3], "0");
}

TEST_F(ExternalPrograms, NothingIsLaunchedForNamesOutsideTheGameFolderOrWithoutALauncher) {
  WriteExecutable(game_.path() / "starter.exe", RecorderScript(Record("launch")));
  // The names cover climbing out directly, climbing out after going down (one level down, two up),
  // absolute paths with either slash, a drive letter, a network share and a folder that does not
  // exist. The launcher is in place throughout, so each refusal comes from the name.
  for (const char* name : {"..\\evil.exe", "sub\\..\\..\\evil.exe", "/bin/sh", "\\bin\\sh", "C:\\evil.exe",
                           "\\\\server\\share\\evil.exe", "missing folder\\game.exe"}) {
    SCOPED_TRACE(name);
    RegisterProgramAtExit(name, 1);
    EXPECT_FALSE(RunRegisteredProgramAtExit());
  }
  RegisterProgramAtExit(nullptr, 1);
  EXPECT_EQ(GetRegisteredProgram(nullptr), nullptr) << "a missing name only clears";
  EXPECT_FALSE(RunRegisteredProgramAtExit());
  fs::remove(game_.path() / "starter.exe");
  RegisterProgramAtExit("game.exe", 1);
  EXPECT_FALSE(RunRegisteredProgramAtExit()) << "no launcher";
  // A wrongly started launcher would write its record a little later, so absence is tested only
  // after a pause. One check covers all the attempts above, since they share the record.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(Record("launch")));
}

TEST_F(ExternalPrograms, TheBrowserOpensOnlyExistingFoldersInsideTheGameFolder) {
  UseOnlyBin();
  WriteExecutable(bin_.path() / "xdg-open", RecorderScript(Record("open")));
  fs::create_directories(game_.path() / "Save" / "Shots");
  game_.Write("readme.txt", "text");
  const std::string folder = fs::current_path().string() + "/";
  // The second member is the parent of the first: "shots" in "save\" opens Save/Shots. Both empty
  // means the game folder itself, while "/" is the root of the file system and is refused even
  // with an empty subpath.
  struct Case {
    const char* subpath;
    const char* folder;
    std::string opened;  // empty: nothing is started
  } cases[] = {
      {"shots", "save\\", folder + "Save/Shots"},
      {"save", nullptr, folder + "Save"},
      {"", "", folder},
      {"..", nullptr, ""},
      {"shots", "..\\", ""},
      {"etc", "/", ""},
      {"", "/", ""},
      {"readme.txt", nullptr, ""},
      {"nothing here", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder ? c.folder : "(none)") + " + " + c.subpath);
    // Removed before each case so that a wait cannot pick up the previous case's record.
    fs::remove(Record("open"));
    EXPECT_EQ(OpenFolderInExplorer(c.subpath, c.folder), !c.opened.empty());
    if (c.opened.empty()) continue;
    Args args = WaitForRecord(Record("open"));
    ASSERT_EQ(args.size(), 2u);
    // Normalizing removes doubled separators and dot steps but keeps a trailing slash, so the game
    // folder is expected with one and its subfolders without.
    EXPECT_EQ(fs::path(args[1]).lexically_normal(), fs::path(c.opened).lexically_normal());
  }
}

TEST_F(ExternalPrograms, TheFirstInstalledMixerStartsAndWithoutOneNothingDoes) {
  UseEmptyPath();
  EXPECT_FALSE(OpenVolumeMixer());

  UseOnlyBin();
  WriteExecutable(bin_.path() / "pavucontrol-qt", RecorderScript(Record("second")));
  EXPECT_TRUE(OpenVolumeMixer());
  // One entry is $0 alone: the mixer is started without arguments.
  EXPECT_EQ(WaitForRecord(Record("second")).size(), 1u);

  WriteExecutable(bin_.path() / "pavucontrol", RecorderScript(Record("first")));
  // Both mixers are installed from here on. The second one's old record is deleted so that its
  // return would show that it had been started too.
  fs::remove(Record("second"));
  EXPECT_TRUE(OpenVolumeMixer());
  EXPECT_EQ(WaitForRecord(Record("first")).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(Record("second"))) << "only tried when the first fails";
}

TEST_F(ExternalPrograms, AProgramStartsOnlyWithANameAndACommandLineAndCanBeWaitedFor) {
  // "true" is a real command on an ordinary path, so the first two failures come from the null
  // name and the empty argument list, not from a failed search.
  EXPECT_FALSE(RunExternalProgram(nullptr, {"true"}, true));
  EXPECT_FALSE(RunExternalProgram("true", {}, true));
  EXPECT_FALSE(RunExternalProgram("/no/such/program", {"program"}, true));
  // The file appears only after 0.3 s, so finding it right after the call shows that the call
  // waited for the script's end.
  WriteExecutable(bin_.path() / "slow", "#!/bin/sh\nsleep 0.3\ntouch '" + Record("done").string() + "'\n");
  ASSERT_TRUE(RunExternalProgram((bin_.path() / "slow").c_str(), {"slow"}, true));
  EXPECT_TRUE(fs::exists(Record("done"))) << "waited for its end";
}

}  // namespace
}  // namespace kirto
