// The transition command 0x80010004 over its type, flags, the effects setting and the skip
// state: the wait it sets, the kind and duration it starts, and the replace flags.
#include <gtest/gtest.h>

#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/transition.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"

namespace kirto {
namespace {

class TransitionCommandTest : public testscene::SceneTest {
 protected:
  // The commands under test write globals that outlive a test, so each one set here goes back to
  // zero. A transition still running is ended first, while the scene fixture it draws on is still
  // up; SceneTest::TearDown therefore comes last.
  void TearDown() override {
    if (GetTransitionState().kind != 0) EndTransition();
    AdvanceModeFlags = 0;
    WaitState = 0;
    ClickSkipsWait = 0;
    for (int i = 0; i < 5; ++i) ReplaceBackgroundFlags[i] = ReplaceCharacterFlags[i] = 0;
    SceneTest::TearDown();
  }
  // Fills in the first three arguments only. The next value of 1234 is an arbitrary marker: a
  // handler that returns it has told the interpreter to go on with the following command.
  static Command Make(uint32_t opcode, int32_t a0, int32_t a1, int32_t a2) {
    Command c;
    c.opcode = opcode;
    c.next = 1234;
    c.args[0] = a0;
    c.args[1] = a1;
    c.args[2] = a2;
    return c;
  }
};

TEST_F(TransitionCommandTest, ByTypeTable) {
  struct Case {
    int32_t type, duration, flags;
    bool effects, skipping;
    int32_t wait;
    uint32_t kind;
    int32_t expectDuration;
    int32_t replace;
    int32_t clickSkips;
  } cases[] = {
      {1, 400, 0, true, false, kWaitTransition, 1, 400, 1, 1},
      {500, 0, 0, true, false, kWaitTransition, 1, 500, 1, 1},  // 100 or more: a cross-fade of that length
      {99, 300, 0, true, false, kWaitTransition, 99, 300, 1, 1},
      {8, 400, 4, true, false, kWaitTransition, 8, 400, 0, 1},  // bit 2 keeps the layers
      {1, 400, 0, false, false, kWaitRedrawThenRun, 0, 0, 1, 1},  // effects off: the flags are still marked
      {0, 400, 2, true, false, kWaitRedrawThenRun, 0, 0, 1, 1},
      {1, 400, 0, true, true, kWaitRedrawThenRun, 0, 0, 1, 1},    // skipping cuts what a click may cut
      {1, 400, 1, true, true, kWaitTransition, 1, 400, 1, 0},     // bit 0: runs in skip mode
  };
  for (const Case& c : cases) {
    GetSystemSettings().configFlags = c.effects ? kConfigEffectsOn : 0;
    AdvanceModeFlags = c.skipping ? 1 : 0;
    // Kind, duration and the flags are cleared before each row, because rows that start no
    // transition expect 0 and would otherwise read what the row before left behind.
    ReplaceBackgroundFlags[0] = ReplaceCharacterFlags[0] = 0;
    GetTransitionState().kind = 0;
    GetTransitionState().duration = 0;
    Command cmd = Make(kOpTransition, c.type, c.duration, c.flags);
    EXPECT_EQ(TransitionCommand(cmd), 1234u);
    const char* label = "case";
    EXPECT_EQ(WaitState, c.wait) << label << " type " << c.type << " flags " << c.flags;
    EXPECT_EQ(GetTransitionState().kind, c.kind) << "type " << c.type;
    EXPECT_EQ(GetTransitionState().duration, c.expectDuration) << "type " << c.type;
    EXPECT_EQ(ReplaceBackgroundFlags[0], c.replace) << "type " << c.type;
    EXPECT_EQ(ReplaceCharacterFlags[0], c.replace) << "type " << c.type;
    EXPECT_EQ(ClickSkipsWait, c.clickSkips) << "type " << c.type;
    // Ends the transition here so that the next row does not issue its command while one is still
    // running.
    if (GetTransitionState().kind != 0) EndTransition();
  }
}

// The third argument is a colour here, not flags as in the plain command: 0x000000 fades through
// black.
TEST_F(TransitionCommandTest, InAndOutFadeThroughAColourObject) {
  GetSystemSettings().configFlags = kConfigEffectsOn;
  Command out = Make(kOpTransitionOut, 1, 200, 0x000000);
  TransitionCommand(out);
  EXPECT_EQ(WaitState, kWaitTransition);
  EXPECT_EQ(GetTransitionState().kind, kTransitionOut | 1);
  ASSERT_NE(GetTransitionState().colourObject, nullptr);
  // Time is measured from the start of the wait at level 0. At 100 of 200 ms the fade is half
  // done, so alpha is about 128, and UpdateTransition returns 0 because it has not finished.
  int32_t start = LevelWaitStart.Get(0);
  EXPECT_EQ(UpdateTransition(start, start + 100), 0);
  EXPECT_NEAR(GetTransitionState().colourObject->live.alpha, 128, 1);
  EndTransition();
  EXPECT_EQ(GetTransitionState().colourObject, nullptr);
}

}  // namespace
}  // namespace kirto
