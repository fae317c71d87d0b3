// The group motions started by the screen-effect commands: the shake that waits, the
// looping kinds that run on their own, the defaults a raw operand stands for.
#include <gtest/gtest.h>

#include <array>

#include "graphics/render/device.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script_harness.h"
#include "ui/message_window.h"

namespace kirto {
namespace {

class ScreenEffectCommands : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    GraphicsInitFlag = 1;
    InitObjectList();
    InstallMessageWindowHooks();
    GetSystemSettings().configFlags |= kConfigEffectsOn;
  }
  void TearDown() override {
    StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
    DestroyScriptMotion();
    ShutdownObjectList();
    GraphicsInitFlag = 0;
    SetMessageWindowHooks({});
    GetSystemSettings().configFlags &= ~kConfigEffectsOn;
    ScriptTest::TearDown();
  }
  // A picture (colour fills are exempt from group motions) at x 100.
  static GraphicObject* Picture() {
    GraphicObject* o = FindObjectById(AddColorObject(0, 0xFFFFFFFFu, 1, 0));
    o->functionPass = 0;
    o->live.x = 100;
    return o;
  }
};

TEST_F(ScreenEffectCommands, AShakeMovesTheSceneAndWaitsForItsEnd) {
  GraphicObject* o = Picture();
  ASSERT_TRUE(testing::LoadSource("0x04020005 0 3 14 600\nquit"));
  EXPECT_FALSE(testing::RunToWait());
  EXPECT_EQ(WaitState, kWaitGroupMotion);
  MotionController* shake = GetScriptMotion();
  ASSERT_NE(shake, nullptr);
  bool moved = false;
  for (int32_t t = 17; t < 600; t += 17) {
    UpdateMotion(shake, t);
    moved |= o->live.x != 100;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(UpdateMotion(shake, 700), 1);
  EXPECT_NEAR(o->live.x, 100, 0.01);  // back where it stood
  EXPECT_EQ(GetGroupMotionParameters()[2], 14);
}

TEST_F(ScreenEffectCommands, RawDefaultWordsAndTheLoopingKinds) {
  // 0x40000001 as it stands means the mode's default (direction 7, strength 20, 1000 ms).
  ASSERT_TRUE(testing::LoadSource("0x04020005 2 !0x40000001 !0x40000001 !0x40000001\nquit"));
  EXPECT_FALSE(testing::RunToWait());
  EXPECT_NE(GetGroupMotionController(), nullptr);
  EXPECT_EQ(EffectFlags & 1, 1);
  EXPECT_EQ(GetGroupMotionParameters(), (std::array<int32_t, 4>{static_cast<int32_t>(0x80030000u), 7, 20, 0}));

  // Kind 4 by layer groups (grouping 1), with its extra word.
  ASSERT_TRUE(testing::LoadSource("0x04020507 4 1 2 9 500 3\nquit"));
  EXPECT_FALSE(testing::RunToWait());
  EXPECT_EQ(GetGroupMotionParameters(), (std::array<int32_t, 4>{static_cast<int32_t>(0x80040001u), 2, 9, 3}));
  EXPECT_EQ(EffectFlags & 0x11, 0x11);
}

TEST_F(ScreenEffectCommands, OtherModesStartNoMotion) {
  ASSERT_TRUE(testing::LoadSource("0x04020005 3 4 1000 0\n0x04020005 9 0 0 0\nquit"));
  testing::RunToWait();
  EXPECT_NE(WaitState, kWaitGroupMotion);
  EXPECT_EQ(GetScriptMotion(), nullptr);
  EXPECT_EQ(GetGroupMotionController(), nullptr);
}

}  // namespace
}  // namespace kirto
