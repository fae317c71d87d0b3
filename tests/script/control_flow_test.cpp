/*
 * Runs short assembled scenarios and checks how the interpreter moves through them: jumps, calls,
 * returns, UI levels, waits, the string buffer and small query commands. A scenario's first
 * instruction lies at offset 32, and its results are read back from the v1 variables through Game.
 * RunToWait gives false when the scenario stops in a wait, quit included, and true when it ends on
 * a failure. The frame clock and the main window are global, so a test that sets them puts the
 * clock back to 0 and the window to null.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/frame_clock.h"
#include "core/startup.h"
#include "platform/window.h"
#include "script/script_harness.h"

namespace kirto {
namespace {

using fixture::ScenarioAssembler;
using testing::LoadSource;
using testing::RunToWait;
using testing::ScriptTest;

class ControlFlow : public ScriptTest {
 protected:
  // Runs the one instruction at pc and returns the position to run next, so a test can look at the
  // state between two instructions.
  uint32_t Step(uint32_t pc) { return ExecuteCommand(pc); }
};

TEST_F(ControlFlow, ConditionalJumpTakesZero) {
  // The -1 shows that a negative value falls through like a positive one; the jump tests for zero,
  // not for sign.
  for (int value : {0, 1, -1}) {
    ASSERT_TRUE(LoadSource("set v1[0] " + std::to_string(value) + R"(
      jz v1[0] zero
      set v1[1] 1          ; the target word was skipped
      quit
    zero:
      set v1[1] 2
      quit
    )"));
    EXPECT_FALSE(RunToWait());
    EXPECT_EQ(Game(1), value == 0 ? 2 : 1) << value;
  }
}

TEST_F(ControlFlow, LoopsCallsAndReturns) {
  ASSERT_TRUE(LoadSource(R"(
      set v1[0] 10
    loop:
      call add_two
      dec v1[0]
      set res v1[0]
      ne res 0
      jz res done
      jrel loop            ; a relative jump backwards
    done:
      ret                  ; an empty stack goes on with the next instruction
      calljump 0 0 away    ; flag 0: a plain jump
      quit
    away:
      calljump 0 1 add_two ; flag set: a call
      callv 0 add_two
      quit
    add_two:
      add v1[1] 2
      ret
  )"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 0);
  // Ten passes of the loop add 20, then the calljump with its flag set and the callv add 2 each.
  // The calljump with flag 0 must push nothing, or the depth below would not be 0.
  EXPECT_EQ(Game(1), 24);
  EXPECT_EQ(GetCallStackDepth(), 0);
}

TEST_F(ControlFlow, ACallFrameHoldsTheReturnAndTheLevel) {
  ScenarioAssembler a;
  ASSERT_TRUE(LoadSource("call sub\nquit\nsub:\nhalt\n", &a));
  UiLevel = 2;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(WaitState, kWaitForHandler);
  ASSERT_EQ(GetCallStackDepth(), 1);
  const CallFrame* frame = GetCallFrame(0);
  // The call takes two words, bytes 32 to 39, so the frame returns to 40.
  EXPECT_EQ(frame->returnOffset, 40);
  EXPECT_EQ(frame->waitState, 0);
  EXPECT_EQ(frame->buttonSetWord, 0);
  EXPECT_EQ(frame->level, 2);
}

TEST_F(ControlFlow, AFullStackSkipsPlainCallsAndFailsTheLevelCall) {
  ASSERT_TRUE(LoadSource(R"(
    call sub
    calljump 0 1 sub
    callv 0 sub
    set v1[1] 1
    levelcall sub
    set v1[1] 2
  sub:
    inc v1[0]
    quit
  )"));
  // Fills the stack by hand, so the scenario starts with no room for a frame.
  for (int i = 0; i < kMaxCallFrames; ++i) ASSERT_EQ(PushCallFrame(40, 0, 0, 0), 1);
  EXPECT_EQ(PushCallFrame(40, 0, 0, 0), 0) << "the 256th push fails";
  // The three plain calls fall through to the instruction behind them, so v1[1] becomes 1. The
  // level call ends the run instead, before v1[1] can become 2.
  EXPECT_TRUE(RunToWait());
  EXPECT_EQ(Game(0), 0) << "no call was made";
  EXPECT_EQ(Game(1), 1) << "the level call ended the scenario";
}

TEST_F(ControlFlow, ReturnTimesStopsAtTheEmptyStack) {
  ASSERT_TRUE(LoadSource(R"(
    call one
    set v1[0] 1          ; the second frame's return
    quit
  one:
    call two
    set v1[0] 2
    quit
  two:
    retn 3
    set v1[0] 3
    quit
  )"));
  EXPECT_FALSE(RunToWait());
  // Two frames are on the stack when retn 3 runs. It pops both, finds no third and goes on at the
  // return of the older one, behind the first call.
  EXPECT_EQ(Game(0), 1);
  EXPECT_EQ(GetCallStackDepth(), 0);

  // Neither retn touches the frame of the call, so each goes on with the next instruction and the
  // depth stays 1.
  ASSERT_TRUE(LoadSource("call sub\nquit\nsub:\nretn 0\nretn -2\nset v1[0] 4\nquit\n"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 4) << "n of 0 or less pops nothing";
  EXPECT_EQ(GetCallStackDepth(), 1);
}

TEST_F(ControlFlow, LevelCallAndReturnFromTheLevel) {
  ASSERT_TRUE(LoadSource(R"(
    levelcall menu
    set v1[0] v1[9]      ; back at level 0
    quit
  menu:
    set v1[9] 1
    call deeper
    set v1[0] 99
    quit
  deeper:
    call deepest
    quit
  deepest:
    retlevel
  )"));
  EXPECT_FALSE(RunToWait());
  // The retlevel drops the two plain calls and then the level call's own frame, so the run goes on
  // behind levelcall and not behind "call deeper", where v1[0] would become 99.
  EXPECT_EQ(Game(0), 1);
  EXPECT_EQ(UiLevel, 0);
  EXPECT_EQ(GetCallStackDepth(), 0) << "the level call and both plain calls were popped";
}

TEST_F(ControlFlow, LevelCallsKeepTheInterruptedWait) {
  ASSERT_TRUE(LoadSource("levelcall sub\nquit\nsub:\nret\n"));
  ActiveButtonSetIndex = 3;
  WaitState = 15;  // the wait the call interrupts, as a hook would find it
  // The level call saves wait 15 and button set 3 in its frame and then clears the wait, so that
  // the called code can run.
  uint32_t pc = Step(32);
  EXPECT_EQ(WaitState, 0);
  EXPECT_EQ(UiLevel, 1);
  ASSERT_EQ(GetCallStackDepth(), 1);
  EXPECT_EQ(GetCallFrame(0)->waitState, 15);
  EXPECT_EQ(GetCallFrame(0)->buttonSetWord, 3);
  // Cleared so that the 3 found after the return can only come from the frame.
  ActiveButtonSetIndex = 0;
  EXPECT_EQ(Step(pc), 40u);
  EXPECT_EQ(WaitState, 15) << "the return restores the wait";
  EXPECT_EQ(ActiveButtonSetIndex, 3);
  EXPECT_EQ(UiLevel, 0);
}

TEST_F(ControlFlow, ReturnFromTheLevelWithOnlyItsOwnFramesGoesOn) {
  ASSERT_TRUE(LoadSource("call sub\nquit\nsub:\nretlevel\nset v1[0] 5\nquit\n"));
  UiLevel = 1;
  // The only frame was pushed at level 1 itself, so there is no level call to return through. The
  // retlevel then goes on with the instruction behind it and keeps the level.
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 5);
  EXPECT_EQ(UiLevel, 1);
}

TEST_F(ControlFlow, ResetEmptiesTheStackAndTheSnapshots) {
  ASSERT_TRUE(LoadSource("levelcall sub\nquit\nsub:\nvpush 1\ncall sub2\nsub2:\nreset\nquit\n"));
  // When reset runs, the stack holds a level call and a plain call, a snapshot is stored and the
  // level is 1, so each of the zeros below is a real change.
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(GetCallStackDepth(), 0);
  EXPECT_EQ(GetVariableSnapshotCount(), 0);
  EXPECT_EQ(UiLevel, 0);
}

TEST_F(ControlFlow, TargetsOutsideTheStreamEndTheScenario) {
  struct Case {
    const char* source;
    const char* why;
  } cases[] = {
      {"jump 0", "offset 0"},
      {"jump 8", "inside the header"},
      {"jump 34", "not on a word"},
      {"jump 0x7FFFFFFC", "past the code space"},
      {"call 4", "a call into the header"},
      {"jz 0 -4", "a negative raw offset"},
      {"levelcall -32", "a negative decoded offset"},
      {"jrel 1000", "a relative jump past the end"},
      {"jrel -100", "a relative jump before the start"},
  };
  for (const auto& c : cases) {
    // The quit exposes a bad target that is merely ignored: the run would stop in its wait and
    // RunToWait would give false.
    ASSERT_TRUE(LoadSource(std::string(c.source) + "\nquit\n")) << c.source;
    EXPECT_TRUE(RunToWait()) << c.why;
    // A refused call must not leave its frame behind.
    EXPECT_EQ(GetCallStackDepth(), 0) << c.why;
  }
  // A return offset from a damaged save ends it the same way.
  ASSERT_TRUE(LoadSource("ret\nquit\n"));
  // The push takes the offset unchecked. 123457 is odd and so no word position, which comes out
  // only when ret uses it.
  ASSERT_TRUE(PushCallFrame(123457, 0, 0, 0));
  EXPECT_TRUE(RunToWait());
}

TEST_F(ControlFlow, ReturningIntoTheMarkerFrameHoldsTheInterpreter) {
  ASSERT_TRUE(LoadSource("ret\nquit\n"));
  ASSERT_TRUE(PushCallFrame(kMarkerReturnOffset, 108, 0, 1));
  // The marker offset is no place to go on from, so ret takes the wait and the level out of the
  // frame but leaves the position where it is.
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(WaitState, 108);
  EXPECT_EQ(ProgramCounter, 32u) << "still on the return, a valid position";
  EXPECT_EQ(UiLevel, 1);
}

TEST_F(ControlFlow, WaitsRecordTheirTimesAtTheCurrentLevel) {
  GetFrameClock().frameTime = 1700;
  // The first two waits count from the frame time and record it as their start; the others record
  // 0 there.
  struct Case {
    const char* line;
    int32_t wait;
    uint32_t length;
    int32_t start;
  } cases[] = {
      {"wait 500", kWaitTimed, 500, 1700},
      {"clickwait 300", kWaitClick, 300, 1700},
      {"timer 250", kWaitTimer, 250, 0},
      {"halt", kWaitForHandler, 0, 0},
      {"quit", kWaitQuit, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadSource(std::string(c.line) + "\nset v1[0] 1\n"));
    UiLevel = 3;
    EXPECT_FALSE(RunToWait()) << c.line;
    EXPECT_EQ(WaitState, c.wait) << c.line;
    // The position is already behind the wait, so clearing the wait is enough to go on. That v1[0]
    // is still 0 shows the next instruction has not run yet.
    EXPECT_EQ(ProgramCounter, 32u + 4u * (InstructionStep(ReadCodeWord(32)))) << c.line;
    EXPECT_EQ(LevelWaitLength.Get(3), c.length) << c.line;
    EXPECT_EQ(LevelWaitStart.Get(3), c.start) << c.line;
    // Only the record of the level in force may change.
    EXPECT_EQ(LevelWaitLength.Get(0), 0u) << c.line;
    EXPECT_EQ(Game(0), 0) << c.line;
  }
  // Above level 4 there are no records: the waits still wait, and nothing is written.
  ASSERT_TRUE(LoadSource("wait 500\n"));
  UiLevel = 7;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(WaitState, kWaitTimed);
  EXPECT_EQ(LevelWaitLength.Get(7), 0u);
  GetFrameClock().frameTime = 0;
}

TEST_F(ControlFlow, TheFrameStepEndsTimedWaitsOnTheFrameClock) {
  ASSERT_TRUE(LoadSource("wait 100\nset v1[0] 1\nquit\n"));
  GetFrameClock().frameTime = 1000;
  EXPECT_FALSE(RunToWait());
  // The wait began at 1000, so at 1100 exactly its 100 ms have passed and it still holds. It ends
  // at 1101, when more than its length has passed.
  EXPECT_EQ(StepFrame(1100, 0), 1);
  EXPECT_EQ(WaitState, kWaitTimed) << "100 ms have not been exceeded";
  EXPECT_EQ(StepFrame(1101, 0), 1);
  EXPECT_EQ(WaitState, 0);
  // The frame step only cleared the wait; this run executes the set and the quit.
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 1);
  EXPECT_EQ(StepFrame(1200, 0), -1) << "quit";
  GetFrameClock().frameTime = 0;
}

TEST_F(ControlFlow, StringBuffer) {
  std::string long_text(300, 'a');
  ASSERT_TRUE(LoadSource(R"(
    strset "abc"
    strlen
    set v1[0] res
    strcmp 0x1000D "abc"
    set v1[1] res
    strcmp 0x1000D "abd"
    set v1[2] res
    strcmp 0x1000D "ab"
    set v1[3] res
    set res 77
    strcmp 5 "abc"            ; another selector leaves the result as it is
    set v1[4] res
    strset 0
    strlen
    set v1[5] res
    strset ")" + long_text + R"("
    strlen
    set v1[6] res
    quit
  )"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 3);
  EXPECT_EQ(Game(1), 0);
  // The sign is that of buffer against text: "abc" sorts before "abd" and after its own prefix
  // "ab".
  EXPECT_LT(Game(2), 0);
  EXPECT_GT(Game(3), 0);
  EXPECT_EQ(Game(4), 77);
  EXPECT_EQ(Game(5), 0) << "offset 0 leaves the buffer empty";
  EXPECT_EQ(Game(6), 255) << "at most 255 bytes are copied";
  EXPECT_EQ(StringBuffer[255], '\0');
  // A text offset outside the pool is no text.
  ASSERT_TRUE(LoadSource("strset \"x\"\nstrset 100000\nstrlen\nquit\n"));
  EXPECT_FALSE(RunToWait());
  // The failed strset empties the buffer; had it kept the old "x", the length would be 1.
  EXPECT_EQ(ResultRegister, 0);
}

TEST_F(ControlFlow, UserWordsAndQueries) {
  ASSERT_TRUE(LoadSource(R"(
    user123 1 2 3
    user4 4
    user567 5 6 -7
    setsys 1999 v1[0]
    getuser7
    set v1[7] res
    getuser1
    set v1[1] res
    setres 99
    random 0
    set v1[2] res
    random 1
    set v1[3] res
    quit
  )"));
  // The scenario copies this to system variable 1999, the last valid index: 2000 fails further
  // down.
  Game(0) = 42;
  EXPECT_FALSE(RunToWait());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(UserWords[i], i + 1);
  EXPECT_EQ(UserWords[6], -7);
  EXPECT_EQ(Game(7), -7);
  EXPECT_EQ(Game(1), 1);
  EXPECT_EQ(Sys(1999), 42);
  // The result register held 99 before the draw, so this 0 was written by random and is not left
  // over.
  EXPECT_EQ(Game(2), 0) << "a draw below 0 gives 0";
  EXPECT_EQ(Game(3), 0);
  ASSERT_TRUE(LoadSource("setsys 2000 1\nset v1[0] 1\nquit\n"));
  EXPECT_TRUE(RunToWait()) << "a system-variable index past the table fails";
  EXPECT_EQ(Game(0), 0);
}

TEST_F(ControlFlow, TimeStampsAndTheElapsedQuery) {
  ASSERT_TRUE(LoadSource("stamp\nelapsed 0\nset v1[0] res\nelapsed 9\nset v1[1] res\nquit\n"));
  EXPECT_FALSE(RunToWait());
  EXPECT_GE(Game(0), 0);
  EXPECT_LT(Game(0), 1000);
  // Read after the run, so it is an upper bound for what "elapsed 9" gave, which is the whole
  // clock value. The 100 below allows for the time that passed in between.
  int32_t now = GetClockElapsed();
  EXPECT_LE(Game(1), now) << "a level outside 0-4 reads a stamp of 0";
  EXPECT_GE(Game(1), now - 100);
}

TEST_F(ControlFlow, TheScenarioClickWaitsForItsDeadline) {
  platform::WNDCLASSEX wc;
  wc.lpfnWndProc = platform::DefWindowProc;
  wc.lpszClassName = "KIRTO-TEST-CLICK";
  platform::RegisterClassEx(wc);
  MainWindow = platform::CreateWindowEx(0, wc.lpszClassName, "", kMainWindowStyle, 0, 0, 64, 64, nullptr, nullptr,
                                        nullptr, nullptr);
  ASSERT_NE(MainWindow, nullptr);
  // Counts the scenario's clicks and empties the queue. The window is validated first because
  // PeekMessage does not remove WM_PAINT while an update region remains; the limit of 100 ends the
  // loop in any case.
  auto posted_clicks = [] {
    int n = 0;
    platform::MSG msg;
    platform::ValidateRect(MainWindow, nullptr);
    for (int k = 0; k < 100 && platform::PeekMessage(&msg, MainWindow, 0, 0, platform::PM_REMOVE); ++k) {
      if (msg.message == platform::WM_LBUTTONUP && msg.lParam == -1) ++n;
    }
    return n;
  };
  // Drops what creating the window has queued, so that the counts below hold only the scenario's
  // clicks.
  posted_clicks();
  GetFrameClock().frameTime = 5000;
  // The deadline is 5000 + 100 = 5100. The halt between the two autoclicks gives the test a point
  // at which to move the clock.
  ASSERT_TRUE(LoadSource("clickdeadline 100\nautoclick\nhalt\nautoclick\nquit\n"));
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(posted_clicks(), 0) << "before the deadline";
  // The click is due at the deadline itself, unlike a timed wait, whose length must be exceeded.
  GetFrameClock().frameTime = 5100;
  // Clearing the wait by hand takes the scenario past the halt.
  WaitState = 0;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(posted_clicks(), 1);
  platform::DestroyWindow(MainWindow);
  MainWindow = nullptr;
  GetFrameClock().frameTime = 0;
}

}  // namespace
}  // namespace kirto
