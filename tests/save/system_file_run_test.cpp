// The system file across runs of the real player in one game folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "fixture/game_folder.h"
#include "fixture/scenario_assembler.h"
#include "support/player_run.h"

namespace kirto {
namespace {

// Every run notes what it found, counts itself, computes a value and changes a setting;
// the exit writes all of it.
constexpr const char* kScenario = R"(
  0x00200401              ; the BGM volume found at start
  set v2[20], res
  set v2[21], v2[0]       ; the product the last run left
  add v2[22], 1           ; runs so far
  set v2[0], 6
  mul v2[0], 7
  set v2[1], -5
  set v2[1999], 123456
  0x00100402 4321         ; BGM volume
  0x00101402 3            ; text speed
  0x00410002 10203        ; play time 1:02:03
  wait 100
  quit
)";

// The added line end makes the value match in full: "v2[22] 1" is not found in a line reading
// "v2[22] 10".
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

class SystemFileRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(fixture::AssembleScenario(game_, kScenario, &error)) << error;
    // The player does not make this folder itself, as the last test shows, so without it no run
    // would leave a file.
    std::filesystem::create_directories(game_.path() / "save");
  }

  // A failed assertion here leaves Run alone and the test goes on, so later failures in the same
  // test may merely follow from a bad exit code.
  void Run(const std::map<std::string, std::string>& env = {}) {
    auto run = testing::RunPlayer(game_.path(), env);
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  std::filesystem::path File() const { return game_.path() / "save" / "syssave.dat"; }
  std::filesystem::path Backup() const { return game_.path() / "save" / "syssave.dat.BAK"; }

  // One folder for the whole test, which is how a second Run finds what the first one wrote.
  fixture::GameFolder game_;
};

TEST_F(SystemFileRunTest, WhatARunComputesIsWrittenAtExitAndFoundByTheNext) {
  Run();
  std::string first = testing::DescribeSystemFile(File());
  EXPECT_TRUE(Has(first, "magic KTSYSDAT_Rev1.00")) << first;
  EXPECT_TRUE(Has(first, "v2[0] 42")) << first;
  EXPECT_TRUE(Has(first, "v2[1] -5")) << first;
  EXPECT_TRUE(Has(first, "v2[1999] 123456")) << first;
  EXPECT_TRUE(Has(first, "v2[20] 10000")) << "a first run finds the defaults\n" << first;
  // The dump leaves out variables that are zero, so a missing line means v2[21] copied a v2[0]
  // that no earlier run had set to 42.
  EXPECT_EQ(first.find("v2[21] "), std::string::npos) << first;
  EXPECT_TRUE(Has(first, "v2[22] 1")) << first;
  EXPECT_TRUE(Has(first, "bgmVolume 4321")) << first;
  EXPECT_TRUE(Has(first, "textSpeedWord 0x00000003")) << first;
  unsigned ms = 0;
  ASSERT_NE(first.find("playTime1 1h "), std::string::npos) << first;
  // 13 is the length of "playTime1 1h ", so the scan starts at the milliseconds. The set time
  // 1:02:03 is kept as 1 hour and 2 * 60 + 3 = 123 seconds, or 123000 ms, to which the wait adds
  // at least its 100.
  std::sscanf(first.c_str() + first.find("playTime1 1h ") + 13, "%u", &ms);
  EXPECT_GT(ms, 123000u + 100u) << "the wait's frames were counted after the set";
  EXPECT_LT(ms, 123000u + 1000u);

  Run();
  std::string second = testing::DescribeSystemFile(File());
  EXPECT_TRUE(Has(second, "v2[20] 4321")) << second;
  EXPECT_TRUE(Has(second, "v2[21] 42")) << second;
  EXPECT_TRUE(Has(second, "v2[22] 2")) << second;
}

TEST_F(SystemFileRunTest, AChangedByteGivesTheDefaults) {
  Run();
  std::string bytes = game_.Read("save/syssave.dat");
  // Flips a single bit well inside the file. The next run then counts from zero, so v2[22] is 1
  // again and not 2.
  bytes[bytes.size() / 3] ^= 0x04;
  game_.Write("save/syssave.dat", bytes);
  Run();
  std::string text = testing::DescribeSystemFile(File());
  EXPECT_TRUE(Has(text, "v2[20] 10000")) << text;
  EXPECT_TRUE(Has(text, "v2[22] 1")) << text;
}

TEST_F(SystemFileRunTest, ALeftoverBackupIsReadWhenTheFileIsMissing) {
  Run();
  std::filesystem::rename(File(), Backup());
  Run();
  std::string text = testing::DescribeSystemFile(File());
  // The backup held a count of 1, so reaching 2 proves that it was read.
  EXPECT_TRUE(Has(text, "v2[22] 2")) << text;
  EXPECT_FALSE(std::filesystem::exists(Backup())) << "a good write retires the stale backup";
}

TEST_F(SystemFileRunTest, AnInterruptedWriteLeavesTheOldFileReadable) {
  Run();
  std::string before = game_.Read("save/syssave.dat");
  // The first rename of this run fails, and the player must still exit with 0, as Run checks. The
  // third run then counts on from 1 and reaches 2.
  Run({{"KIRTO_TEST_FILE_FAULTS", "rename:1"}});
  EXPECT_EQ(game_.Read("save/syssave.dat"), before);
  Run();
  std::string text = testing::DescribeSystemFile(File());
  EXPECT_TRUE(Has(text, "v2[22] 2")) << "the run whose write failed left no trace\n" << text;
}

TEST_F(SystemFileRunTest, WithoutASaveFolderNothingIsWrittenAndTheRunEndsNormally) {
  std::filesystem::remove_all(game_.path() / "save");
  Run();
  EXPECT_FALSE(std::filesystem::exists(game_.path() / "save"));
}

}  // namespace
}  // namespace kirto
