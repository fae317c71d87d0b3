// The limits that keep a scenario from taking the player away: targets stay inside the
// scenario image, one pass runs a bounded number of instructions, and the level call stops
// at the last level that has its own records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_io.h"
#include "common/frame_clock.h"
#include "script/event_hooks.h"
#include "script_harness.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;
using testing::ScriptTest;

class InterpreterLimits : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    InitEventHooks();
  }
  void TearDown() override {
    FreeEventHooks();
    ScriptTest::TearDown();
  }

  // Loads a source in which "IDLE" stands for the idle stream's offset. Every instruction
  // has a fixed size, so the stream starts at the same place whatever number replaces it.
  ::testing::AssertionResult LoadWithIdle(const std::string& source) {
    auto with = [&](uint32_t value) {
      std::string s = source;
      for (size_t at; (at = s.find("IDLE")) != std::string::npos;) s.replace(at, 4, std::to_string(value));
      return s;
    };
    ::testing::AssertionResult first = LoadSource(with(0));
    if (!first) return first;
    idle_ = GetIdleStreamStart();
    return LoadSource(with(idle_));
  }

  uint32_t idle_ = 0;
};

TEST_F(InterpreterLimits, NothingTheScenarioNamesLeadsIntoTheIdleStream) {
  struct Case {
    const char* source;
    const char* what;
  } cases[] = {
      {"jump IDLE\nquit\n", "a jump"},
      {"call IDLE\nquit\n", "a call"},
      {"jz 0 IDLE\nquit\n", "a conditional jump"},
      {"levelcall IDLE\nquit\n", "a level call"},
      {"calljump 0 0 IDLE\nquit\n", "a call-or-jump"},
      {"callv 0 IDLE\nquit\n", "a call by variable"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadWithIdle(c.source)) << c.what;
    // The idle stream waits on a transition that nothing runs yet, so entering it would
    // spin for ever; refused, the scenario ends instead.
    EXPECT_TRUE(RunToWait()) << c.what;
    EXPECT_EQ(ProgramCounter, 0u) << c.what;
  }

  // A relative jump out of the scenario into the stream is refused the same way.
  ASSERT_TRUE(LoadSource("jrel 2\nquit\n"));
  EXPECT_TRUE(RunToWait()) << "jrel 2 lands on the idle stream behind the zero word";

  // A hook that names the stream ends the scenario when it is called.
  ASSERT_TRUE(LoadWithIdle("halt\nquit\n"));
  EXPECT_FALSE(RunToWait());
  SetEventHookAt(0, 0, static_cast<int32_t>(idle_));
  CallEventHook(kHookEventLeftUp, 0, 0);
  EXPECT_EQ(ProgramCounter, 0u);

  // A save's frame that returns into it is a damaged save.
  ResetCallStack();
  std::vector<uint8_t> block(16);
  StoreLe32(block.data(), 1);
  StoreLe32(block.data() + 4, idle_);
  EXPECT_EQ(LoadCallStack(block.data(), block.size()), 0u);
  EXPECT_EQ(GetCallStackDepth(), 0);
  StoreLe32(block.data() + 4, 32);
  EXPECT_EQ(LoadCallStack(block.data(), block.size()), block.size()) << "the scenario's own start is fine";
}

TEST_F(InterpreterLimits, AHookCalledWhileTheIdleStreamRunsReturnsThere) {
  ASSERT_TRUE(LoadSource("hookcode:\nret\n"));
  SetEventHookAt(0, 0, 32);
  ProgramCounter = GetIdleStreamStart() + 16;  // the idle stream's jump back
  WaitState = kWaitTransition;
  ASSERT_EQ(CallEventHook(kHookEventLeftUp, 0, 0), 1);
  EXPECT_EQ(ProgramCounter, 32u);
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(ProgramCounter, GetIdleStreamStart() + 16);
  EXPECT_EQ(WaitState, kWaitTransition);
}

TEST_F(InterpreterLimits, ALoopWithoutAWaitYieldsAfterTheBudget) {
  ASSERT_TRUE(LoadSource("loop:\ninc v1[0]\njump loop\n"));
  EXPECT_FALSE(RunToWait()) << "the pass gives the loop back its turn";
  EXPECT_EQ(WaitState, kWaitNone);
  EXPECT_EQ(Game(0), static_cast<int32_t>(kInstructionBudget / 2));
  EXPECT_EQ(ProgramCounter, 32u) << "the next pass starts where this one stopped";
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), static_cast<int32_t>(kInstructionBudget));
}

TEST_F(InterpreterLimits, TheLevelCallStopsAtLevelFour) {
  ASSERT_TRUE(LoadSource(R"(
    levelcall next
  next:
    inc v1[0]
    levelcall next
    quit
  )"));
  GetFrameClock().frameTime = 1700;
  EXPECT_TRUE(RunToWait()) << "the fifth level call fails as a full stack does";
  EXPECT_EQ(Game(0), 4);
  EXPECT_EQ(UiLevel, 4);
  EXPECT_EQ(GetCallStackDepth(), 4);

  // At level 4 a timed wait still has its record and ends.
  ASSERT_TRUE(LoadSource("wait 100\nquit\n"));
  UiLevel = 4;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(LevelWaitLength.Get(4), 100u);
  EXPECT_EQ(LevelWaitStart.Get(4), 1700);
}

}  // namespace
}  // namespace kirto
