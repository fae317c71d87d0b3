// The event hooks, the handler call and the call stack's block of the save image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_io.h"
#include "script/event_hooks.h"
#include "script/script_harness.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;
using testing::ScriptTest;

// Stores handler offsets by level and slot, maps input events to slots, and calls a handler as a
// subroutine of the interrupted script. A `hook` line writes under the current UiLevel;
// CallEventHook looks the slot up there, pushes a frame with the return offset, the wait and the
// button set, and moves ProgramCounter. The handler's `ret` pops the frame and puts those values
// back. The save tests push frames directly and pass them through a byte block, so the stack must
// be empty when they begin counting.
class EventHooks : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // Saved frames must return into the scenario image, so one as long as their offsets.
    std::string nops;
    // The save tests push return offsets up to 400, so a shorter program could leave those frames
    // pointing past its end.
    for (int i = 0; i < 120; ++i) nops += "nop\n";
    ASSERT_TRUE(LoadSource(nops));
  }
  void TearDown() override {
    FreeEventHooks();
    ScriptTest::TearDown();
  }
};

TEST_F(EventHooks, EachEventSelectsItsSlot) {
  struct Case {
    // For a wheel event the quotient decides: 240 / 120 = 2 gives slot 8, while 60 / 120 = 0 falls
    // to slot 9 together with the negative deltas. 0xFF88 has to be read as a signed 16-bit value,
    // or it would count as a large positive turn.
    uint32_t kind, word;
    int32_t flag, slot;
  } cases[] = {
      {kHookEventKey, 13, 0, 0},     {kHookEventKey, 27, 0, 7},     {kHookEventKey, 32, 0, 14},
      {kHookEventKey, 33, 0, 15},    {kHookEventKey, 34, 0, 16},    {kHookEventKey, 35, 0, 18},
      {kHookEventKey, 36, 0, 17},    {kHookEventKey, 37, 0, 3},     {kHookEventKey, 38, 0, 5},
      {kHookEventKey, 39, 0, 4},     {kHookEventKey, 40, 0, 6},     {kHookEventKey, 9, 0, -1},  // Tab
      {kHookEventLeftUp, 0, 0, 0},   {kHookEventRightUp, 0, 0, 1},  {kHookEventMiddleUp, 0, 0, 2},
      // The wheel: the delta is the high word, divided by 120 with truncation.
      {kHookEventWheel, 120u << 16, 1, 8},
      {kHookEventWheel, 240u << 16, 1, 8},
      {kHookEventWheel, 60u << 16, 1, 9},
      {kHookEventWheel, 0xFF88u << 16, 1, 9},  // -120
      {kHookEventWheel, 0, 1, 9},
      {kHookEventWheel, 120u << 16, 0, -1},    // without the flag: none
      // X buttons compare the whole parameter.
      {kHookEventXUp, 0x10000, 0, 10},
      {kHookEventXUp, 0x20000, 0, 11},
      {kHookEventXUp, 0x30000, 0, -1},
      {kHookEventXUp, 0x10004, 0, -1},         // with a mouse-key flag
      {0x204, 0, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EventHookSlot(c.kind, c.word, c.flag), c.slot) << std::hex << c.kind << " " << c.word;
  }
}

TEST_F(EventHooks, TheHookCommandSetsAndRemovesAtTheCurrentLevel) {
  fixture::ScenarioAssembler a;
  ASSERT_TRUE(LoadSource(R"(
      hook 0 there
      hook 14 there
      hook 14 0            ; removed again
      hook 19 there        ; no such slot: nothing is written
      hook -1 there
      halt
    there:
      quit
  )", &a));
  // Set between load and run, because the hook commands store under the level in force when they
  // execute.
  UiLevel = 2;
  EXPECT_FALSE(RunToWait());
  uint32_t there = a.LabelOffset("there");
  EXPECT_EQ(GetEventHook(kHookEventLeftUp, 0, 0), static_cast<int32_t>(there));
  EXPECT_EQ(GetEventHook(kHookEventKey, 13, 0), static_cast<int32_t>(there)) << "Enter shares slot 0";
  EXPECT_EQ(GetEventHook(kHookEventKey, 32, 0), 0);
  UiLevel = 0;
  EXPECT_EQ(GetEventHook(kHookEventLeftUp, 0, 0), 0) << "the hooks of level 2 only";
  // The whole table is scanned, so a write for slot 19 or -1 that landed in a neighbouring slot or
  // level would show up here.
  for (int32_t level = 0; level < kLevelCount; ++level) {
    for (int32_t slot = 0; slot < kHookSlotCount; ++slot) {
      if (level == 2 && slot == 0) continue;
      EXPECT_EQ(GetEventHookAt(level, slot), 0) << level << " " << slot;
    }
  }
}

// The level is checked on each path: the script command at level 5 stores nothing, the direct
// setter drops -1 and 5, and reading level 7 gives 0 instead of indexing past the table.
TEST_F(EventHooks, LevelsAboveFourHaveNoHooks) {
  ASSERT_TRUE(LoadSource("hook 1 there\nhalt\nthere:\nquit\n"));
  UiLevel = 5;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(GetEventHook(kHookEventRightUp, 0, 0), 0);
  SetEventHookAt(-1, 1, 40);
  SetEventHookAt(5, 1, 40);
  for (int32_t level = 0; level < kLevelCount; ++level) EXPECT_EQ(GetEventHookAt(level, 1), 0);
  EXPECT_EQ(GetEventHookAt(7, 1), 0);
}

TEST_F(EventHooks, AHandlerCallInterruptsAWaitAndItsReturnResumesIt) {
  fixture::ScenarioAssembler a;
  ASSERT_TRUE(LoadSource(R"(
      hook 1 onright
      clickwait 0
      quit
    onright:
      inc v1[0]
      ret
  )", &a));
  EXPECT_FALSE(RunToWait());
  ASSERT_EQ(WaitState, kWaitClick);
  // The offset at which the script stopped; the handler's frame has to carry exactly this value
  // for the wait to resume.
  uint32_t resume = ProgramCounter;
  // A marker value: it must travel into the frame's buttonSetWord and come back on return.
  ActiveButtonSetIndex = 6;
  UiLevel = 0;

  EXPECT_EQ(CallEventHook(kHookEventRightUp, 0), 1);
  EXPECT_EQ(WaitState, kWaitNone);
  EXPECT_EQ(ProgramCounter, a.LabelOffset("onright"));
  ASSERT_EQ(GetCallStackDepth(), 1);
  const CallFrame* frame = GetCallFrame(0);
  EXPECT_EQ(frame->returnOffset, static_cast<int32_t>(resume));
  EXPECT_EQ(frame->waitState, kWaitClick);
  EXPECT_EQ(frame->buttonSetWord, 6);
  EXPECT_EQ(frame->level, 0);

  // Overwritten while the handler is pending, so the 6 expected after the return can only come
  // from the frame.
  ActiveButtonSetIndex = 0;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(Game(0), 1);
  EXPECT_EQ(WaitState, kWaitClick) << "the return restored the click wait";
  EXPECT_EQ(ProgramCounter, resume);
  EXPECT_EQ(ActiveButtonSetIndex, 6);
  EXPECT_EQ(CallEventHook(kHookEventMiddleUp, 0), 0) << "no hook: nothing done";
  EXPECT_EQ(GetCallStackDepth(), 0);
}

TEST_F(EventHooks, AFullStackRefusesTheHandlerCallAndChangesNothing) {
  ASSERT_TRUE(LoadSource("hook 0 there\nclickwait 0\nquit\nthere:\nret\n"));
  EXPECT_FALSE(RunToWait());
  // Fills every frame, leaving no room for the handler's return. The call then gives -1, distinct
  // from 0 for an empty slot and 1 for a call made.
  for (int i = 0; i < kMaxCallFrames; ++i) ASSERT_EQ(PushCallFrame(40, 0, 0, 0), 1) << i;
  uint32_t pc = ProgramCounter;
  EXPECT_EQ(CallEventHook(kHookEventLeftUp, 0), -1);
  EXPECT_EQ(ProgramCounter, pc);
  EXPECT_EQ(WaitState, kWaitClick);
  EXPECT_EQ(GetCallStackDepth(), kMaxCallFrames);
}

// Lays the words out as consecutive little-endian groups of four bytes. The cast keeps the bit
// pattern of a negative word, so -1 becomes four 0xFF bytes.
std::vector<uint8_t> Block(std::vector<int32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) StoreLe32(&out[i * 4], static_cast<uint32_t>(words[i]));
  return out;
}

// The third frame has level 1, so saving stops there; the fourth is dropped too, although its own
// level is 0, because the frames above a cut cannot be kept without it.
TEST_F(EventHooks, TheSaveBlockKeepsTheFramesBelowTheFirstRaisedLevel) {
  ASSERT_EQ(PushCallFrame(100, 0, 0, 0), 1);
  ASSERT_EQ(PushCallFrame(200, 1, 3, 0), 1);
  ASSERT_EQ(PushCallFrame(300, 7, 0, 1), 1);
  ASSERT_EQ(PushCallFrame(400, 0, 0, 0), 1);
  // A null buffer of size 0 asks for the size needed: a count word plus two records of three
  // words, 4 + 2 * 12 = 28 bytes.
  size_t size = SaveCallStack(nullptr, 0);
  EXPECT_EQ(size, 4u + 2 * kCallStackRecordSize);
  std::vector<uint8_t> block(size);
  EXPECT_EQ(SaveCallStack(block.data(), size - 1), size) << "too small: nothing written";
  EXPECT_EQ(block, std::vector<uint8_t>(size, 0));
  EXPECT_EQ(SaveCallStack(block.data(), block.size()), size);
  EXPECT_EQ(block, Block({2, 100, 0, 0, 200, 1, 3}));

  ResetCallStack();
  // The level is not part of a record, which is why a loaded frame comes back with level 0.
  EXPECT_EQ(LoadCallStack(block.data(), block.size()), size);
  ASSERT_EQ(GetCallStackDepth(), 2);
  EXPECT_EQ(GetCallFrame(1)->returnOffset, 200);
  EXPECT_EQ(GetCallFrame(1)->waitState, 1);
  EXPECT_EQ(GetCallFrame(1)->buttonSetWord, 3);
  EXPECT_EQ(GetCallFrame(1)->level, 0);
}

TEST_F(EventHooks, ADamagedSaveBlockIsRefusedWithoutReadingPastIt) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"empty", {}},
      {"a count without its frames", Block({2, 100, 0, 0})},
      {"a count beyond the stack", Block({256})},
      {"a negative count", Block({-1})},
  };
  for (const auto& c : cases) {
    ResetCallStack();
    EXPECT_EQ(LoadCallStack(c.block.data(), c.block.size()), 0u) << c.what;
    EXPECT_EQ(GetCallStackDepth(), 0) << c.what;
  }
  // 255 frames fit an empty stack; one frame more than there is room for is refused whole.
  std::vector<int32_t> words{kMaxCallFrames};
  // Three words per frame after the count, so 255 frames make 4 + 255 * 12 = 3064 bytes.
  for (int i = 0; i < kMaxCallFrames; ++i) words.insert(words.end(), {40, 0, 0});
  std::vector<uint8_t> full = Block(words);
  EXPECT_EQ(LoadCallStack(full.data(), full.size()), full.size());
  EXPECT_EQ(GetCallStackDepth(), kMaxCallFrames);
  std::vector<uint8_t> one = Block({1, 40, 0, 0});
  // The stack is still full from the load above. Loading adds to the frames present, so even one
  // valid record has no room and the depth stays as it was.
  EXPECT_EQ(LoadCallStack(one.data(), one.size()), 0u);
  EXPECT_EQ(GetCallStackDepth(), kMaxCallFrames);
}

}  // namespace
}  // namespace kirto
