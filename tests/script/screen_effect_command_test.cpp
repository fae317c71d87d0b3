// The group motions started by the screen-effect commands: the shake that waits, the
// looping kinds that run on their own, the defaults a raw operand stands for.
#include <gtest/gtest.h>

#include <array>

#include "graphics/effects/weather.h"
#include "graphics/render/device.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script_harness.h"
#include "ui/message_window.h"

namespace kirto {
namespace {

class ScreenEffectCommands : public testing::ScriptTest {
 protected:
  // The objects, the weather and the settings are globals, so each test starts from an initialised
  // object list with the effects bit set. Without that bit the weather commands store their words
  // but start nothing.
  void SetUp() override {
    ScriptTest::SetUp();
    GraphicsInitFlag = 1;
    InitObjectList();
    InstallMessageWindowHooks();
    GetSystemSettings().configFlags |= kConfigEffectsOn;
  }
  // Everything a test may have started or changed is undone here, including UiLevel, which one
  // test raises. The motions move objects of the list, so they are ended before the list is shut
  // down.
  void TearDown() override {
    StopAllWeather();
    GetWeatherSaveWords() = {};
    UiLevel = 0;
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
    // Clearing functionPass is what makes the group motion treat this colour object as a picture;
    // otherwise x would stay at 100 and the shake could not be observed.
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
  // Samples the motion about every frame at 60 frames a second, from 17 to 595 ms. A single sample
  // might fall on a moment when the shake passes through the resting position.
  for (int32_t t = 17; t < 600; t += 17) {
    UpdateMotion(shake, t);
    moved |= o->live.x != 100;
  }
  EXPECT_TRUE(moved);
  // At 700 ms the 600 ms are over; the update returns 1 for finished and has to undo the last
  // displacement.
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
  // The saved words are a packed word, the direction, the strength and the extra word. The
  // duration is not among them, so the default of 1000 ms does not show up here.
  EXPECT_EQ(GetGroupMotionParameters(), (std::array<int32_t, 4>{static_cast<int32_t>(0x80030000u), 7, 20, 0}));

  // Kind 4 by layer groups (grouping 1), with its extra word.
  ASSERT_TRUE(testing::LoadSource("0x04020507 4 1 2 9 500 3\nquit"));
  EXPECT_FALSE(testing::RunToWait());
  // The packed word holds the kind in its upper half, below the top bit, and the grouping in its
  // lower half: kind 4 with grouping 1 gives 0x80040001.
  EXPECT_EQ(GetGroupMotionParameters(), (std::array<int32_t, 4>{static_cast<int32_t>(0x80040001u), 2, 9, 3}));
  EXPECT_EQ(EffectFlags & 0x11, 0x11);
}

TEST_F(ScreenEffectCommands, OtherModesStartNoMotion) {
  ASSERT_TRUE(testing::LoadSource("0x04020005 3 4 1000 0\n0x04020005 9 0 0 0\n0x04020101\nquit"));
  testing::RunToWait();
  // Mode 3 of this command is the snow and mode 9 starts nothing, so the script must not be left
  // waiting for a group motion that would never end.
  EXPECT_NE(WaitState, kWaitGroupMotion);
  EXPECT_EQ(GetScriptMotion(), nullptr);
  EXPECT_EQ(GetGroupMotionController(), nullptr);
}

static int ObjectsInLayer(int32_t layer) {
  int n = 0;
  const ObjectList& list = LiveObjectList();
  for (int32_t i = 0; i < list.count; ++i) {
    const GraphicObject* o = list.slots[static_cast<size_t>(i)];
    // Deleted objects can still occupy a slot in the list, so they are told apart by their flag.
    // The condition adds 1 or 0.
    n += o->layer == layer && (o->live.life & kLifeDeleted) == 0;
  }
  return n;
}

// A rain command records its block and marks the rain; a second one changes the running
// rain (a new count at once) without reseeding its drops.
TEST_F(ScreenEffectCommands, RainCommandsRecordAndChangeTheRunningRain) {
  // The wait between the two rain commands lets the test look at the first rain before the second
  // command changes it.
  ASSERT_TRUE(testing::LoadSource("0x04020406 0 300 100 50 40\n0x01000602 1\n0x04020408 0 20 0 0 7 100 9 0\nquit"));
  EXPECT_FALSE(testing::RunToWait());
  EXPECT_EQ(EffectFlags, 0x4);
  // The first word marks the rain as running. The seventh is the speed in tenths: 2000 gives 200.0
  // here, and the second command's 100 gives 10.0.
  EXPECT_EQ(GetWeatherSaveWords().rain, (std::array<int32_t, 8>{1, 0, 300, 100, 50, 200, 2000, 0}));
  EXPECT_EQ(GetRainSettings().live, 300) << "simulated ahead";
  EXPECT_FLOAT_EQ(GetRainSettings().speed, 200.0f);
  // Kept for comparison: new drops would almost surely start at another height.
  const float head = GetRainDrops()[0].y[0];

  // Clearing the wait state lets the same script go on behind its wait, so the second command
  // meets the running rain.
  WaitState = kWaitNone;
  testing::RunToWait();
  EXPECT_EQ(GetWeatherSaveWords().rain, (std::array<int32_t, 8>{1, 0, 20, 0, 0, 7, 100, 9}));
  EXPECT_EQ(GetRainDrops()[0].y[0], head) << "the running rain is not reseeded";
  EXPECT_FLOAT_EQ(GetRainSettings().speed, 10.0f);
  EXPECT_FLOAT_EQ(GetRainSettings().spread, 0.0f);
  // One update is enough to bring the live drops from 300 down to the new count of 20.
  UpdateRain();
  EXPECT_EQ(GetRainSettings().live, 20);
}

TEST_F(ScreenEffectCommands, StopClearsTheMarkersWhateverRan) {
  // The words are planted by hand and no weather is started, so the stop cannot depend on
  // something running. It resets only the first word of each group; the others keep their values,
  // as in {3, 4, 5, 6} becoming {0, 4, 5, 6}.
  GetWeatherSaveWords().snow = {3, 4, 5, 6};
  GetWeatherSaveWords().sprites[0] = 100;
  GetWeatherSaveWords().rain = {1, 2, 3, 4, 5, 6, 7, 8};
  SetGroupMotionParameters({static_cast<int32_t>(0x80030000u), 1, 2, 3});
  ASSERT_TRUE(testing::LoadSource("0xF0000101\n0x04020101\nquit"));
  testing::RunToWait();
  EXPECT_EQ(GetWeatherSaveWords().snow, (std::array<int32_t, 4>{0, 4, 5, 6}));
  EXPECT_EQ(GetWeatherSaveWords().sprites[0], 0);
  EXPECT_EQ(GetWeatherSaveWords().rain, (std::array<int32_t, 8>{0, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(GetGroupMotionParameters()[0], 0);
  EXPECT_EQ(GetGroupMotionParameters()[1], 1);
  EXPECT_EQ(EffectFlags, 0);
  EXPECT_FALSE(GetRainSettings().running);
}

// With effects off the snow words are stored and nothing falls; preset 105 is preset 5
// with the far near limit.
TEST_F(ScreenEffectCommands, SnowCommand) {
  GetSystemSettings().configFlags &= ~kConfigEffectsOn;
  ASSERT_TRUE(testing::LoadSource("0x04020005 3 105 30 500\nquit"));
  testing::RunToWait();
  EXPECT_EQ(GetWeatherSaveWords().snow, (std::array<int32_t, 4>{3, 105, 30, 500}));
  EXPECT_EQ(EffectFlags, 0);
  EXPECT_FALSE(GetSnowSettings().running);

  // The same command with effects on starts the snow. The saved words come out identical, with 105
  // kept whole and not reduced to preset 5.
  GetSystemSettings().configFlags |= kConfigEffectsOn;
  ASSERT_TRUE(testing::LoadSource("0x04020005 3 105 30 500\nquit"));
  testing::RunToWait();
  EXPECT_EQ(EffectFlags, 0x2);
  EXPECT_TRUE(GetSnowSettings().running);
  // Count, speed and near limit follow from the preset, while pitch 30 and fade-in 500 are taken
  // straight from the operands.
  EXPECT_EQ(GetSnowSettings().count, 256);
  EXPECT_FLOAT_EQ(GetSnowSettings().speed, 12.0f);
  EXPECT_FLOAT_EQ(GetSnowSettings().nearLimit, 24.0f);
  EXPECT_EQ(GetSnowSettings().pitch, 30);
  EXPECT_EQ(GetSnowSettings().fadeIn, 500);
  EXPECT_EQ(GetWeatherSaveWords().snow, (std::array<int32_t, 4>{3, 105, 30, 500}));
}

TEST_F(ScreenEffectCommands, AFlashOfDefaultsFlashesWhiteFourTimesASecondApart) {
  ASSERT_TRUE(testing::LoadSource("0x04020005 4 0 0 1\nquit"));
  EXPECT_FALSE(testing::RunToWait());
  EXPECT_EQ(WaitState, kWaitMotion);
  MotionController* m = GetScriptMotion();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(LiveObjectList().count, 1);
  EXPECT_EQ(LiveObjectList().slots[0]->live.colour, 0xFFFFFFFFu);
  // Four flashes one second apart take 4000 ms, so the motion must still be running 3990 ms after
  // the start and be finished at 4010 ms.
  const int32_t start = GetFrameTime();
  EXPECT_EQ(UpdateMotion(m, start + 3990), 0);
  EXPECT_EQ(UpdateMotion(m, start + 4010), 1);
}

TEST_F(ScreenEffectCommands, ColourFiltersGoToTheirLayerAndModeZeroRemovesThem) {
  ASSERT_TRUE(testing::LoadSource("0x04020204 4 10 !0x00FF0000\n0x04020204 2 1 !0\n0x04020204 7 99 !0\nquit"));
  // Set before the script runs, because the layer is worked out when the command executes: at this
  // level code 10 leads to layer 47.
  UiLevel = 1;
  testing::RunToWait();
  EXPECT_EQ(ObjectsInLayer(47), 1) << "layer code 10 at level 1";
  EXPECT_EQ(ObjectsInLayer(3), 1);
  EXPECT_EQ(ObjectsInLayer(7), 1) << "an unknown code";
  // Layers 34 and 10 get an object by hand, so that the removal has something to delete there.
  // Mode 0 clears all four layers checked below, although the command names a single code, 5.
  AddColorObject(0, 0xFF000000u, 34, 0);
  AddColorObject(0, 0xFF000000u, 10, 0);
  ASSERT_TRUE(testing::LoadSource("0x04020204 0 5 !0\nquit"));
  testing::RunToWait();
  for (int32_t layer : {3, 7, 10, 34}) EXPECT_EQ(ObjectsInLayer(layer), 0) << layer;
  EXPECT_EQ(ObjectsInLayer(47), 1) << "other layers keep theirs";
}

TEST_F(ScreenEffectCommands, FallingSpriteCommands) {
  // Preset 5 loads nothing: the parameters change and the sprites start.
  ASSERT_TRUE(testing::LoadSource("0x04020305 5 40 30 64\nquit"));
  testing::RunToWait();
  // The four operands are saved as preset, size, speed in tenths and count; 30 therefore becomes a
  // speed of 3.0.
  EXPECT_EQ(GetWeatherSaveWords().sprites, (std::array<int32_t, 8>{5, 40, 30, 64, 0, 0, 0, 0}));
  EXPECT_EQ(GetFallingSpriteSettings().count, 64);
  EXPECT_EQ(GetFallingSpriteSettings().spriteSize, 40);
  EXPECT_FLOAT_EQ(GetFallingSpriteSettings().speed, 3.0f);
  EXPECT_EQ(EffectFlags, 0x8);

  // Ends the first sprites, so that the second command starts new ones instead of meeting a
  // running set.
  StopAllWeather();
  ASSERT_TRUE(testing::LoadSource("0xF0000408 10 50 70 3 200 9 128\nquit"));
  testing::RunToWait();
  // This command has no preset operand. The first saved word is 101, and the seven operands follow
  // it in order.
  EXPECT_EQ(GetWeatherSaveWords().sprites, (std::array<int32_t, 8>{101, 10, 50, 70, 3, 200, 9, 128}));
  const FallingSpriteSettings& s = GetFallingSpriteSettings();
  EXPECT_EQ(s.kind, 2);
  EXPECT_EQ(s.pitch, 10);
  EXPECT_EQ(s.spriteSize, 50);
  EXPECT_EQ(s.drift, 3);
  EXPECT_EQ(s.periodBase, 9);
  EXPECT_EQ(s.count, 128);
  EXPECT_TRUE(s.running);
}

// After a load the saved words rebuild the weather; confetti keeps its 6 x 6 cells.
TEST_F(ScreenEffectCommands, TheRestartAfterALoadRebuildsTheWeather) {
  WeatherSaveWords& w = GetWeatherSaveWords();
  w.snow = {3, 2, 40, 0};
  w.rain = {1, 0, 500, 0, 100, 200, 900, 0};
  w.sprites = {101, 0, 60, 80, 0, 250, 7, 32};
  // All four effect bits are asked for, but the result names only what was restarted: snow 0x2,
  // rain 0x4 and sprites 0x8 make 0xE.
  EXPECT_EQ(RestartEffectsAfterLoad(0xF, 0), 0xE);
  EXPECT_TRUE(GetSnowSettings().running);
  EXPECT_EQ(GetSnowSettings().count, 256);
  EXPECT_EQ(GetSnowSettings().pitch, 40);
  EXPECT_EQ(GetSnowSettings().live, 0) << "without a fade-in nothing is simulated ahead";
  EXPECT_EQ(GetRainSettings().count, 500);
  EXPECT_FLOAT_EQ(GetRainSettings().speed, 90.0f);
  EXPECT_EQ(GetFallingSpriteSettings().kind, 2);
  EXPECT_EQ(GetFallingSpriteSettings().count, 32);
  // The cell stays at 40 pixels although the saved sprite size is 60.
  EXPECT_EQ(GetFallingSprites()[0].cells->cellPixels, 40);

  StopAllWeather();
  // The first word decides how the rest is read. With 101 the size is the third word, after the
  // pitch; with preset 2 it is the second, followed by the speed in tenths and the count, so 55
  // gives 5.5.
  w.sprites = {2, 45, 55, 20, 0, 0, 0, 0};
  EXPECT_EQ(RestartEffectsAfterLoad(0x8, 0), 0x8);
  EXPECT_EQ(GetFallingSpriteSettings().spriteSize, 45);
  EXPECT_FLOAT_EQ(GetFallingSpriteSettings().speed, 5.5f);
  EXPECT_EQ(GetFallingSpriteSettings().count, 20);
  // The remaining saved words are zero, so the spin range and the period come from the preset
  // itself.
  EXPECT_FLOAT_EQ(GetFallingSpriteSettings().spinRange, 0.314f);
  EXPECT_EQ(GetFallingSpriteSettings().periodBase, 2);

  StopAllWeather();
  GetSystemSettings().configFlags &= ~kConfigEffectsOn;
  EXPECT_EQ(RestartEffectsAfterLoad(0xF, 0), 0) << "nothing restarts while effects are off";
  EXPECT_FALSE(GetSnowSettings().running);
}

}  // namespace
}  // namespace kirto
