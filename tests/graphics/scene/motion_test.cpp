// Motions on a started scene, driven by explicit times (the virtual clock of a player run
// is the frame time these stand for): channels that add up, own durations, end values
// and the restore flag, shakes, destruction of targets and of controllers, and the
// script-motion commands.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_properties.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"

namespace kirto {
namespace {

using testscene::SceneTest;

class MotionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    c = NewMotionController(1);
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    FreeMotionController(c);
    ClearScriptMotion();
    SceneTest::TearDown();
  }
  GraphicObject* Picture(float x = 0, float y = 0) {
    std::vector<uint32_t> px(16, 0xFF808080u);
    return AddPicture(px, 4, 4, kLayerNormal, x, y);
  }
  MotionController* c = nullptr;
};

TEST_F(MotionTest, ChannelsAddUpAndTheSavedPositionHasNoMotionOffsets) {
  GraphicObject* o = Picture(10, 20);
  ASSERT_TRUE(AddMotionMove(c, 0, o, 100, 0, 0, 0, 0));
  ASSERT_TRUE(AddMotionMove(c, 1, o, 0, 50, 0, 0, 0));
  StartMotion(c, 1000, 2000);
  EXPECT_EQ(UpdateMotion(c, 1500), 0);
  EXPECT_FLOAT_EQ(o->live.x, 60);
  EXPECT_FLOAT_EQ(o->live.y, 45);
  // The save image stores value minus accumulator: the position without both offsets.
  EXPECT_FLOAT_EQ(o->live.x - o->live.xAcc, 10);
  EXPECT_FLOAT_EQ(o->live.y - o->live.yAcc, 20);
  EXPECT_EQ(UpdateMotion(c, 2000), 1);
  EXPECT_FLOAT_EQ(o->live.x, 110);
  EXPECT_FLOAT_EQ(o->live.y, 70);
}

TEST_F(MotionTest, OwnDurationsQueueWithinAChannel) {
  GraphicObject* a = Picture();
  GraphicObject* b = Picture();
  GraphicObject* d = Picture();
  ASSERT_TRUE(AddMotionMove(c, 0, a, 200, 0, 0, 200, 1));
  ASSERT_TRUE(AddMotionMove(c, 0, b, 300, 0, 0, 300, 1));
  ASSERT_TRUE(AddMotionMove(c, 0, d, 1000, 0, 0, 0, 1));
  StartMotion(c, 0, 1000);
  struct Probe {
    int32_t t;
    float a, b, d;
  };
  // 0-200, 200-500, and the third spans the whole motion from its start once it runs.
  const Probe probes[] = {{100, 100, 0, 0}, {300, 200, 100, 0}, {700, 200, 300, 700}};
  for (const Probe& p : probes) {
    UpdateMotion(c, p.t);
    EXPECT_NEAR(a->live.x, p.a, 0.01) << p.t;
    EXPECT_NEAR(b->live.x, p.b, 0.01) << p.t;
    EXPECT_NEAR(d->live.x, p.d, 0.01) << p.t;
  }
}

TEST_F(MotionTest, EndValuesRestoreFlagAndJumpToTheEnd) {
  GraphicObject* moved = Picture(5, 5);
  GraphicObject* back = Picture(5, 5);
  GraphicObject* faded = Picture();
  ASSERT_TRUE(AddMotionMove(c, 0, moved, 40, 0, 0, 0, 0));
  ASSERT_TRUE(AddMotionMove(c, 1, back, 40, 0, 1, 0, 0));
  ASSERT_TRUE(AddMotionAlpha(c, 2, faded, -200, 0, 0));
  ASSERT_TRUE(AddMotionRotation(c, 3, moved, 90, 0, 0, 0));
  StartMotion(c, 0, 1000);
  UpdateMotion(c, 500);
  EXPECT_FLOAT_EQ(back->live.x, 25);
  // -1 is the largest time: every item gets its end value, and the call says not ended.
  EXPECT_EQ(UpdateMotion(c, -1), 0);
  EXPECT_FLOAT_EQ(moved->live.x, 45);
  EXPECT_FLOAT_EQ(back->live.x, 5);
  EXPECT_EQ(faded->live.alpha, 55);
  EXPECT_FLOAT_EQ(moved->live.rotZ, 90);
  EXPECT_EQ(UpdateMotion(c, 2000), 1);
  EXPECT_FLOAT_EQ(moved->live.x, 45);
}

TEST_F(MotionTest, DecayingShakeReturnsToItsStartAndStays) {
  GraphicObject* o = Picture(100, 100);
  StartMotion(c, 0, 2000);
  // amplitude 10, decay 20 per second: below 1 after 450 ms.
  ASSERT_TRUE(AddMotionShake(c, 0, o, 10, 40000, 20, 30, 0, 1, 0, 0));
  UpdateMotion(c, 100);
  EXPECT_GT(std::fabs(o->live.x - 100) + std::fabs(o->live.y - 100), 0.01);
  for (int32_t t : {500, 700, 1500}) {
    UpdateMotion(c, t);
    EXPECT_NEAR(o->live.x, 100, 1e-3) << t;
    EXPECT_NEAR(o->live.y, 100, 1e-3) << t;
  }
  EXPECT_EQ(UpdateMotion(c, 2000), 1);
  EXPECT_NEAR(o->live.x, 100, 1e-3);
}

TEST_F(MotionTest, AddingWithoutAppendDiscardsTheChannelWithoutEndValues) {
  GraphicObject* o = Picture();
  ASSERT_TRUE(AddMotionMove(c, 4, o, 100, 0, 0, 0, 0));
  ASSERT_TRUE(AddMotionMove(c, 4, o, 0, 30, 0, 0, 0));
  StartMotion(c, 0, 100);
  EXPECT_EQ(UpdateMotion(c, 100), 1);
  EXPECT_FLOAT_EQ(o->live.x, 0);
  EXPECT_FLOAT_EQ(o->live.y, 30);
}

TEST_F(MotionTest, ChannelAndSlotOperandsAreBounded) {
  GraphicObject* o = Picture();
  // Above 63 is any free channel; stopping out of range does nothing.
  ASSERT_TRUE(AddMotionMove(c, 0xFFFFFFFFu, o, 10, 0, 0, 0, 0));
  ASSERT_TRUE(AddMotionMove(c, 200, o, 10, 0, 0, 0, 0));
  StopMotionChannel(c, 64, 0);
  StopMotionChannel(c, 0xFFFFFFFFu, 0);
  StopMotionItem(c, 0, 20);
  StopMotionItem(c, 64, 0);
  for (int i = 0; i < kMotionSlots; i++) EXPECT_TRUE(AddMotionWait(c, 5, 10, 1));
  EXPECT_FALSE(AddMotionWait(c, 5, 10, 1)) << "a full channel";
  StartMotion(c, 0, 100);
  EXPECT_EQ(UpdateMotion(c, 100), 1);
  EXPECT_FLOAT_EQ(o->live.x, 20);
}

TEST_F(MotionTest, ZeroDurationAcceleratedMovesLandOnTheirEnd) {
  GraphicObject* o = Picture();
  ASSERT_TRUE(AddMotionVelocityMove(c, 0, o, 5, 5, 30, -20, 0, 0, 0));
  ASSERT_TRUE(AddMotionAccelMove(c, 1, o, 1, 1, 1, 1, 0, 0, 0));
  StartMotion(c, 0, 0);
  UpdateMotion(c, -1);
  EXPECT_FLOAT_EQ(o->live.x, 30);
  EXPECT_FLOAT_EQ(o->live.y, -20);
}

TEST_F(MotionTest, DestroyedTargetLeavesItsController) {
  GraphicObject* o = Picture();
  GraphicObject* other = Picture();
  ASSERT_TRUE(AddMotionMove(c, 0, o, 100, 0, 0, 0, 0));
  ASSERT_TRUE(AddMotionMove(c, 1, other, 100, 0, 0, 0, 0));
  StartMotion(c, 0, 1000);
  UpdateMotion(c, 200);
  DestroyObject(o, 1);
  EXPECT_EQ(FindMotionTargetByLayer(c, kLayerNormal), other);
  UpdateMotion(c, 600);
  EXPECT_EQ(UpdateMotion(c, 1000), 1);
  EXPECT_FLOAT_EQ(other->live.x, 100);
}

// Each shake finds its referrer entry by controller when it offsets the object: an index
// kept from the time the item was added pointed at the wrong entry, or past the list,
// once an earlier controller's entry had gone.
TEST_F(MotionTest, ShakeOffsetsFollowTheirOwnReferrerEntry) {
  GraphicObject* o = Picture(50, 50);
  MotionController* first = NewMotionController(1);
  StartMotion(first, 0, 5000);
  StartMotion(c, 0, 5000);
  ASSERT_TRUE(AddMotionShake(first, 0, o, 8, 30000, 0, 0, 0, 1, 0, 0));
  ASSERT_TRUE(AddMotionShake(c, 0, o, 8, 30000, 0, 90, 0, 1, 0, 0));
  ASSERT_EQ(o->referrers->entries.size(), 2u);
  UpdateMotion(first, 100);
  FreeMotionController(first);
  ASSERT_EQ(o->referrers->entries.size(), 1u);
  UpdateMotion(c, 130);
  const ObjectReferrer* mine = FindObjectReferrer(o->referrers, 1, c);
  ASSERT_NE(mine, nullptr);
  // Only this controller's shake is left on the object, and its entry carries it.
  EXPECT_NEAR(o->live.x - 50, mine->offsetX, 1e-3);
  EXPECT_NEAR(o->live.y - 50, mine->offsetY, 1e-3);
  EXPECT_GT(std::fabs(mine->offsetY), 0.01);
  EXPECT_EQ(UpdateMotion(c, 5000), 1);
  EXPECT_NEAR(o->live.x, 50, 1e-3);
  EXPECT_NEAR(o->live.y, 50, 1e-3);
}

TEST_F(MotionTest, ReplacedObjectKeepsItsMotion) {
  GraphicObject* o = Picture();
  ASSERT_TRUE(AddMotionMove(c, 0, o, 100, 0, 0, 0, 0));
  GraphicObject* n = Picture();
  // As a replacement does: the new object takes the old one's referrer list.
  std::swap(o->referrers, n->referrers);
  o->referrers->owner = o;
  RetargetObjectMotions(n->referrers, n);
  EXPECT_EQ(n->referrers->owner, n);
  StartMotion(c, 0, 100);
  UpdateMotion(c, 100);
  EXPECT_FLOAT_EQ(n->live.x, 100);
  EXPECT_FLOAT_EQ(o->live.x, 0);
}

Command MakeCommand(uint32_t opcode, std::vector<int32_t> args) {
  Command c;
  c.opcode = opcode;
  c.next = 100;
  for (size_t i = 0; i < args.size(); i++) c.args[i] = args[i];
  return c;
}

TEST_F(MotionTest, ScriptCommandsBuildAndStartTheScriptMotion) {
  GraphicObject* o = Picture();
  const int32_t id = static_cast<int32_t>(o->id);
  Command fresh = MakeCommand(kOpNewMotion, {});
  MotionCommand(fresh);
  ASSERT_NE(GetScriptMotion(), nullptr);
  Command move = MakeCommand(kOpMotionMove, {0, id, 64, 0});
  Command queued = MakeCommand(kOpMotionMoveQueued, {0, id, 0, 32, 100});
  MotionCommand(move);
  MotionCommand(queued);
  struct Case {
    uint32_t config;
    int32_t keep;
    int32_t wait;
    int clickSkips;
    float x;
  };
  // With effects off the motion jumps to its end at once and the script draws one frame.
  const Case cases[] = {{kConfigEffectsOn, 0, kWaitMotion, 1, 0}, {0, 1, kWaitRedrawThenRun, 0, 64}};
  const uint32_t config = GetSystemSettings().configFlags;
  for (const Case& k : cases) {
    GetSystemSettings().configFlags = k.config;
    WaitState = 0;
    Command start = MakeCommand(kOpStartMotion, {500, k.keep});
    EXPECT_EQ(MotionCommand(start), 100u);
    EXPECT_EQ(WaitState, k.wait);
    EXPECT_EQ(ClickSkipsWait, k.clickSkips);
    EXPECT_FLOAT_EQ(o->live.x, k.x);
    UpdateMotion(GetScriptMotion(), -1);
    o->live.x = 0;
    o->live.y = 0;
  }
  GetSystemSettings().configFlags = config;
  // Channel 70 is out of range for a stop: nothing happens.
  Command stop = MakeCommand(kOpStopMotionChannel, {70});
  MotionCommand(stop);
  WaitState = 0;
}

}  // namespace
}  // namespace kirto
