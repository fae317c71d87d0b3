// The group motion as the script reaches it: objects made by the object command join a
// running looping motion, deleted ones leave it, and the chains of a grouped shake are
// cleared when its wait ends or is clicked away.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/render/device.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/objects_harness.h"
#include "save/system_settings.h"
#include "script/interpreter.h"
#include "script/script_harness.h"
#include "script/waits.h"
#include "ui/message_window.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;

constexpr int32_t kLoop = static_cast<int32_t>(0x80030000u);

class GroupMotionCommands : public graphics_testing::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    // The chains and the object setters wait for the graphics start-up.
    GraphicsInitFlag = 1;
    support::ResetPlayerState();
    config_ = GetSystemSettings().configFlags;
    GetSystemSettings().configFlags |= kConfigEffectsOn;
    WriteImage("pic.epa", 16, 16);
  }
  void TearDown() override {
    StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
    DestroyScriptMotion();
    GetSystemSettings().configFlags = config_;
    support::ResetPlayerState();
    FreeScenario();
    ObjectsTest::TearDown();
    GraphicsInitFlag = 0;
  }
  static GraphicObject* Picture(uint32_t id) { return AddObjectPtr("pic", 3, id, 0); }
  // Whether the group motion has an item on the object.
  static bool Shaken(uint32_t id) {
    GraphicObject* o = FindObjectById(id);
    MotionController* group = GetGroupMotionController();
    return o != nullptr && group != nullptr && o->referrers != nullptr &&
           FindObjectReferrer(o->referrers, 1, group) != nullptr;
  }
  // Runs one line of script with the group motion running.
  static void Run(const std::string& line) {
    ASSERT_TRUE(LoadSource(line + "\nhalt\n"));
    EXPECT_FALSE(RunToWait());
  }

  uint32_t config_ = 0;
};

TEST_F(GroupMotionCommands, ANewObjectJoinsAtLevelZeroWhileTheMotionIsMarked) {
  struct Case {
    int32_t level;
    int32_t flags;
    bool joins;
  } cases[] = {{0, 1, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    ASSERT_NE(Picture(1), nullptr);
    StartGroupMotion(kLoop, 0, 5, 0, 0, 0, 0);
    ASSERT_TRUE(Shaken(1));
    ASSERT_TRUE(LoadSource("0x04000004 2 \"pic\" 3\nhalt\n"));
    EffectFlags = c.flags;
    UiLevel = c.level;
    EXPECT_FALSE(RunToWait());
    ASSERT_NE(FindObjectById(2), nullptr);
    EXPECT_EQ(Shaken(2), c.joins) << "level " << c.level << " flags " << c.flags;
    StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
    DeleteAllObjects();
    Frame();
    Frame();
  }
}

TEST_F(GroupMotionCommands, DeletedObjectsLeaveTheMotion) {
  for (const char* all : {"0x04000102 -1", "0x04000201"}) {
    for (uint32_t id : {1u, 2u, 3u}) ASSERT_NE(Picture(id), nullptr);
    StartGroupMotion(kLoop, 0, 5, 0, 0, 0, 0);
    Run("0x04000102 2");
    EXPECT_TRUE(Shaken(1));
    EXPECT_FALSE(Shaken(2)) << "the deleted object's item is gone";
    EXPECT_TRUE(Shaken(3));
    Run(all);
    EXPECT_FALSE(Shaken(1)) << all;
    EXPECT_FALSE(Shaken(3)) << all;
    EXPECT_NE(GetGroupMotionController(), nullptr) << "the motion stays for objects still to come";
    StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
    Frame();
    Frame();
  }
}

// A shake grouped by layer chains the objects of one layer behind the first; the chains go
// when the shake's wait ends, by its own end or by a click that may cut it short.
TEST_F(GroupMotionCommands, TheChainsOfAGroupedShakeGoWithItsWait) {
  for (bool click : {false, true}) {
    GraphicObject* a = Picture(1);
    GraphicObject* b = Picture(2);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    ASSERT_EQ(a->layer, b->layer);
    ClickSkipsWait = click ? 1 : 0;
    StartGroupMotion(static_cast<int32_t>(0x80010001u), 0, 5, 100, 0, WaitState, EffectFlags);
    ASSERT_EQ(WaitState, kWaitGroupMotion);
    ASSERT_EQ(a->chainNext, b) << click;
    if (click) {
      EXPECT_EQ(AdvanceWait(true), 1);
      EXPECT_EQ(WaitState, kWaitRedrawThenRun);
    } else {
      StepWait(GetScriptMotion()->startTime + 50, 0);
      EXPECT_EQ(WaitState, kWaitGroupMotion);
      EXPECT_EQ(a->chainNext, b) << "the chain holds while the shake runs";
      StepWait(GetScriptMotion()->startTime + 200, 0);
      EXPECT_EQ(WaitState, kWaitNone);
    }
    EXPECT_EQ(a->chainNext, nullptr) << (click ? "clicked" : "ended");
    EXPECT_EQ(b->chainPrev, nullptr);
    ClickSkipsWait = 0;
    WaitState = kWaitNone;
    DestroyScriptMotion();
    DeleteAllObjects();
    Frame();
    Frame();
  }
}

}  // namespace
}  // namespace kirto
