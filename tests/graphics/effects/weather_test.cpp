// Rain, falling sprites and snow: the build-up and thinning of the live count, the start
// ahead of time, where particles are placed and when they show, the parameter numbers, the
// fade-in, and the bands the drops are drawn in.
#include "graphics/effects/weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <vector>

#include "common/frame_clock.h"
#include "fixture/game_folder.h"
#include "fixture/image_files.h"
#include "graphics/effects/game_scene_fixture.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_list.h"
#include "platform/random.h"
#include "support/player_state.h"

namespace kirto {
namespace {

// Exercises rain, falling sprites and snow through their free functions, first by their numbers
// alone and then by the pixels of rendered frames. The tests share one pattern: set parameters by
// number, start an effect with a count of steps to run ahead, step it with its update function,
// then read the settings and particles back through getters. That state is global to the process,
// so the fixtures stop all weather before and after a test and seed the random source, which makes
// the placement repeatable. Parameters go in before the start because the start seeds the
// particles from them.
class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StopAllWeather();
    ResetRainEffect();
    LoadFallingSprite("none.epa");  // no graphics: the defaults without a picture
    LoadSnowSprite("none.epa");
    platform::srand(7);
  }
  void TearDown() override { StopAllWeather(); }
  // Sums the flags themselves, so the result is a count only while active holds 0 or 1. It counts
  // drops in play, whether or not they are on the screen.
  static int ActiveDrops() {
    int n = 0;
    for (const RainDrop& p : GetRainDrops()) n += p.active;
    return n;
  }
};

TEST_F(WeatherTest, RainBuildsUpOneDropAFrameAndThinsAtOnce) {
  SetRainParameter(5, 40);
  StartRainEffect(0);
  EXPECT_EQ(GetRainSettings().live, 0);
  for (int i = 0; i < 10; ++i) UpdateRain();
  EXPECT_EQ(GetRainSettings().live, 10);
  EXPECT_EQ(ActiveDrops(), 10);

  SetRainParameter(5, 4);
  // A lower count takes effect within one update: live goes from 10 to 4, while the six surplus
  // drops stay active until they have fallen out of view.
  UpdateRain();
  EXPECT_EQ(GetRainSettings().live, 4);
  EXPECT_EQ(ActiveDrops(), 10) << "the drops above the count finish their fall";
  for (int i = 0; i < 3000; ++i) UpdateRain();
  // The reference is read again after later updates, so the test depends on the getter giving
  // access to the live drops and not to a snapshot.
  const auto& drops = GetRainDrops();
  std::vector<float> heads;
  for (int i = 4; i < 10; ++i) {
    EXPECT_FALSE(drops[static_cast<size_t>(i)].visible) << i;
    heads.push_back(drops[static_cast<size_t>(i)].y[0]);
  }
  UpdateRain();
  // Drops 4 to 9 are at or above the live count of 4, so once they have left the screen they must
  // stay parked. An unchanged head position shows that they were not placed again at the top.
  for (int i = 4; i < 10; ++i) EXPECT_EQ(drops[static_cast<size_t>(i)].y[0], heads[static_cast<size_t>(i - 4)]) << i;

  SetRainParameter(5, 0);
  for (int i = 0; i < 3000; ++i) UpdateRain();
  for (const RainDrop& p : drops) ASSERT_FALSE(p.visible) << "count 0 shows nothing";
}

TEST_F(WeatherTest, RainStartedWithStepsFallsAtFullCountAtOnce) {
  SetRainParameter(5, 3000);
  // Growth of one drop a frame would give at most 60 drops after 60 steps, so a live count of 3000
  // shows that a start with steps skips the gradual build-up.
  StartRainEffect(60);
  EXPECT_EQ(GetRainSettings().live, 3000);
  EXPECT_EQ(ActiveDrops(), 3000);
  int visible = 0;
  for (const RainDrop& p : GetRainDrops()) {
    visible += p.visible;
    if (!p.visible) continue;
    // Corner 3 trails corner 0 by one frame's velocity, so the streak is as long as the distance
    // the drop falls in a frame. Hidden drops are left out of the check.
    EXPECT_FLOAT_EQ(p.x[3], p.x[0] - p.vx);
    EXPECT_FLOAT_EQ(p.y[3], p.y[0] - p.vy);
  }
  EXPECT_GT(visible, 100) << "the rain is already on the screen";
}

// Default rain: straight down within five degrees; depth, width and brightness in their
// ranges; a drop at the eye or behind it never shows.
TEST_F(WeatherTest, RainDropsArePlacedWithinTheirRanges) {
  SetRainParameter(5, kMaxRainDrops);
  StartRainEffect(30);
  for (int i = 0; i < 5; ++i) UpdateRain();
  for (const RainDrop& p : GetRainDrops()) {
    ASSERT_GE(p.depth, -1400.0f);
    ASSERT_LT(p.depth, 600.0f);
    ASSERT_GE(p.halfWidth, 0.5f);
    ASSERT_LE(p.halfWidth, 1.49f);
    // Screen y grows downward, so 90 degrees is straight down. The default spread of 2 pi / 36 is
    // ten degrees in all, five to either side.
    const double degrees = std::atan2(p.vy, p.vx) * 180 / std::numbers::pi;
    ASSERT_NEAR(degrees, 90.0, 5.0);
    ASSERT_NEAR(std::hypot(p.vx, p.vy), 10.0, 0.2);
    if (p.front) {
      ASSERT_GE(p.brightness, 100);
      ASSERT_LE(p.brightness, 149);
    } else {
      ASSERT_GE(p.brightness, 50);
      ASSERT_LE(p.brightness, 127);
    }
    // The limit itself belongs to the back: a depth of exactly -700 gives front 0.
    ASSERT_EQ(p.front, p.depth > -700.0f ? 1 : 0);
    if (p.depth >= -185.0f) {
      ASSERT_FALSE(p.visible) << p.depth;
    }
  }
}

TEST_F(WeatherTest, PitchedRainStillShowsAndSlantedRainCrossesTheScreen) {
  SetRainParameter(5, 2000);
  SetRainParameter(3, 150);   // looking 15 degrees down
  SetRainParameter(9, 300);   // 30 degrees off the vertical
  // With no spread, all drops share one direction and the angle can be checked to 1e-4.
  SetRainParameter(10, 0);
  StartRainEffect(100);
  for (int i = 0; i < 30; ++i) UpdateRain();
  int visible = 0;
  for (const RainDrop& p : GetRainDrops()) {
    visible += p.visible;
    // Directions are given in tenths of a degree from the vertical, while atan2 measures from the
    // horizontal: 900 - 300 = 600 tenths, which is 60 degrees or about 1.047 radians.
    ASSERT_NEAR(std::atan2(p.vy, p.vx), (900 - 300) / 3600.0 * 2 * std::numbers::pi, 1e-4);
  }
  EXPECT_GT(visible, 50);
}

TEST_F(WeatherTest, ParameterNumbers) {
  struct Case {
    bool (*set)(int32_t, int32_t);
    const char* what;
    int lastType;
  };
  for (const Case& c : {Case{SetRainParameter, "rain", 10}, Case{SetFallingSpriteParameter, "sprites", 12},
                        Case{SetSnowParameter, "snow", 8}}) {
    for (int type = -1; type <= 14; ++type) {
      // The range from -1 to 14 steps past both ends of each effect's numbers. Type 6 lies inside
      // the range but is refused by all three setters.
      const bool known = type >= 0 && type <= c.lastType && type != 6;
      EXPECT_EQ(c.set(type, 1), known) << c.what << " type " << type;
    }
  }
  // Counts are clamped and not refused: 20000 becomes the rain maximum and -4 becomes 0.
  SetRainParameter(5, 20000);
  SetFallingSpriteParameter(5, 300);
  SetSnowParameter(5, -4);
  EXPECT_EQ(GetRainSettings().count, kMaxRainDrops);
  EXPECT_EQ(GetFallingSpriteSettings().count, kMaxFallingSprites);
  EXPECT_EQ(GetSnowSettings().count, 0);
  SetRainParameter(9, 0);
  EXPECT_FLOAT_EQ(GetRainSettings().direction, 6.2831855f / 4);
  // 900 tenths is 90 degrees off the vertical, so the stored angle falls from a quarter turn to 0,
  // which is horizontal.
  SetRainParameter(9, 900);
  EXPECT_FLOAT_EQ(GetRainSettings().direction, 0.0f);
  SetSnowParameter(8, 240);
  EXPECT_FLOAT_EQ(GetSnowSettings().nearLimit, 24.0f);
  // The spin range is stored in thousandths, so 314 gives 0.314, whereas the snow limit above is
  // in tenths.
  SetFallingSpriteParameter(10, 314);
  EXPECT_FLOAT_EQ(GetFallingSpriteSettings().spinRange, 0.314f);

  // The loop above left the rain parameters at odd values, so the defaults checked here must come
  // from the reset.
  ResetRainEffect();
  EXPECT_FLOAT_EQ(GetRainSettings().speed, 10.0f);
  EXPECT_EQ(GetRainSettings().count, 256);
  EXPECT_FLOAT_EQ(GetRainSettings().spread, 6.2831855f / 36);
}

TEST_F(WeatherTest, SnowPresets) {
  struct Case {
    int32_t preset, count;
    float speed, nearLimit;
  };
  // Presets 9 and -1 keep the count of 100 and the speed of 3.0 set before them, so they change
  // neither. Preset 105 matches preset 5 except that its near limit is 24 and not 12.
  for (const Case& c : {Case{0, 32, 6.0f, 12.0f}, Case{5, 256, 12.0f, 12.0f}, Case{105, 256, 12.0f, 24.0f},
                        Case{8, 256, 24.0f, 12.0f}, Case{9, 100, 3.0f, 12.0f}, Case{-1, 100, 3.0f, 24.0f}}) {
    LoadSnowSprite("none.epa");
    SetSnowParameter(5, 100);
    SetSnowParameter(4, 30);
    ApplySnowPreset(c.preset);
    EXPECT_EQ(GetSnowSettings().count, c.count) << c.preset;
    EXPECT_FLOAT_EQ(GetSnowSettings().speed, c.speed) << c.preset;
    EXPECT_FLOAT_EQ(GetSnowSettings().nearLimit, c.nearLimit) << c.preset;
  }
}

TEST_F(WeatherTest, CellSets) {
  const SpriteCellSet& two = GetSpriteCellSet(2);
  EXPECT_EQ(two.texture, 2);
  EXPECT_EQ(two.cellPixels, 64);
  EXPECT_FLOAT_EQ(two.u[5], 64.0f / 256);
  EXPECT_FLOAT_EQ(two.v[5], 64.0f / 256);
  // Frame 15 sits in the fourth column, yet its left edge is 190 and not 3 * 64 = 192, so the
  // edges cannot all be worked out as multiples of the cell size.
  EXPECT_FLOAT_EQ(two.u[15], 190.0f / 256);
  const SpriteCellSet& b = GetSpriteCellSet(5);  // 6 x 6 set B, frame 3: column 0, row 2
  EXPECT_EQ(b.cellPixels, 40);
  EXPECT_FLOAT_EQ(b.u[3], 1.0f / 256);
  // Cells of 40 pixels stand 42 apart, starting at pixel 1: row 2 begins at 1 + 2 * 42 = 85, and
  // column 4 of set D at 1 + 4 * 42 = 169.
  EXPECT_FLOAT_EQ(b.v[3], 85.0f / 256);
  const SpriteCellSet& d = GetSpriteCellSet(7);  // D, frame 15: column 4, row 4
  EXPECT_FLOAT_EQ(d.u[15], 169.0f / 256);
  EXPECT_FLOAT_EQ(d.v[15], 169.0f / 256);
  EXPECT_EQ(GetSpriteCellSet(8).texture, 1);  // E
}

TEST_F(WeatherTest, FallingSpritesAnimateFadeInAndTakeTheirKindsCells) {
  SetFallingSpriteParameter(5, 256);
  SetFallingSpriteParameter(11, 5);
  StartFallingSprites(0);
  for (const FallingSprite& p : GetFallingSprites()) {
    ASSERT_NE(p.cells, nullptr);
    ASSERT_EQ(p.cells->cellPixels, 64);
    // The random offset runs from -12 to 11, so a base of 5 allows periods from -7 to 16. Stepping
    // the animation has to cope with zero and negative periods.
    ASSERT_GE(p.framePeriod, 5 - 12);
    ASSERT_LE(p.framePeriod, 5 + 11);
    ASSERT_NEAR(p.vy, 12.0f, 0.2f);
  }
  for (int i = 0; i < 300; ++i) UpdateFallingSprites();
  int shown = 0;
  bool animated = false;
  for (const FallingSprite& p : GetFallingSprites()) {
    shown += p.visible;
    animated |= p.frame != 0;
    ASSERT_LE(p.alpha, 255);
    // The last step may carry the fade a little past 1, so the bound leaves room for that
    // overshoot.
    ASSERT_LT(p.fade, 1.15f) << "the fade stops rising at 1";
  }
  EXPECT_GT(shown, 10);
  EXPECT_TRUE(animated);

  StopFallingSprites();
  SetFallingSpriteParameter(12, 2);
  SetFallingSpriteParameter(11, 20);
  StartFallingSprites(0);
  for (const FallingSprite& p : GetFallingSprites()) {
    ASSERT_EQ(p.cells->cellPixels, 40);
    // Kind 2 treats the base as an upper limit and not as a centre: 20 gives periods from 1 to 20.
    ASSERT_GE(p.framePeriod, 1);
    ASSERT_LE(p.framePeriod, 20);
  }

  // Period bases at the ends of the range (from a save) stay within it.
  for (int32_t kind : {0, 2}) {
    // Adding the offsets seen above to these bases would leave the int32_t range, and signed
    // overflow is undefined. The loop has no expectations of its own; it has to run through
    // without a crash or a sanitizer report.
    for (int32_t base : {INT32_MIN, INT32_MAX}) {
      StopFallingSprites();
      SetFallingSpriteParameter(12, kind);
      SetFallingSpriteParameter(11, base);
      StartFallingSprites(0);
      for (int i = 0; i < 3; ++i) UpdateFallingSprites();
    }
  }
}

TEST_F(WeatherTest, SnowFadesInOverItsDuration) {
  FrameClock& clock = GetFrameClock();
  // The clock is shared, so it is put back below. Only EXPECT checks stand in between, since a
  // failing ASSERT would return early and leave the altered time behind.
  const FrameClock saved = clock;
  clock.frameTime = 1000;
  SetSnowParameter(7, 500);
  StartSnowEffect(0);
  EXPECT_EQ(GetSnowSettings().globalAlpha, 0);
  EXPECT_EQ(GetSnowSettings().live, GetSnowSettings().count) << "simulated ahead";
  int shown = 0;
  for (const SnowFlake& p : GetSnowFlakes()) shown += p.visible;
  EXPECT_GT(shown, 0);
  clock.frameTime = 1250;
  UpdateSnow();
  // Halfway through the fade, 255 * 250 / 500 = 127.5, which is rounded up to 128.
  EXPECT_EQ(GetSnowSettings().globalAlpha, 128);
  clock.frameTime = 1500;
  UpdateSnow();
  EXPECT_EQ(GetSnowSettings().globalAlpha, 255);
  clock = saved;

  StopSnowEffect();
  // Without a fade duration the snow starts at full alpha but with no live flakes. With one, as
  // above, it starts transparent at its full count, even though both starts ask for 0 steps.
  SetSnowParameter(7, 0);
  StartSnowEffect(0);
  EXPECT_EQ(GetSnowSettings().globalAlpha, 255);
  EXPECT_EQ(GetSnowSettings().live, 0);
}

TEST_F(WeatherTest, PausedRainKeepsItsDropsAndAStartWhileRunningReseedsNothing) {
  StartRainEffect(20);
  const float head = GetRainDrops()[0].y[0];
  StartRainEffect(0);
  EXPECT_EQ(GetRainDrops()[0].y[0], head);
  // Clearing the running flag only pauses: the update moves nothing and all 256 drops stay active.
  // StopRainEffect is what empties them.
  ClearRainRunning();
  UpdateRain();
  EXPECT_EQ(GetRainDrops()[0].y[0], head);
  EXPECT_EQ(ActiveDrops(), 256);
  StopRainEffect();
  EXPECT_EQ(ActiveDrops(), 0);
  EXPECT_EQ(GetRainSettings().live, 0);
}

// ---- Drawn frames ----------------------------------------------------------------------------

class WeatherFrameTest : public testscene::GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    StopAllWeather();
    platform::srand(3);
  }
  // The weather is stopped while the scene still exists, in the reverse order of SetUp.
  void TearDown() override {
    StopAllWeather();
    GameSceneTest::TearDown();
  }
  // Pixels of the frame (drawn without stepping) that are not the given colour.
  int Differing(uint32_t colour) {
    RenderFrame(0, 1, 1);
    int n = 0;
    // The alpha bits are forced on before comparing, so the colour passed in must have an alpha of
    // FF or every pixel would count as different.
    for (uint32_t p : BackBuffer()) n += (p | 0xFF000000u) != colour;
    return n;
  }
};

// Back drops go behind layer 5, front drops over it, and layer 8 covers both.
TEST_F(WeatherFrameTest, RainDrawsInTheBackAndFrontBands) {
  ResetRainEffect();
  SetRainParameter(5, kMaxRainDrops);
  StartRainEffect(150);
  const int open = Differing(0xFF000000u);
  EXPECT_GT(open, 1000);

  constexpr uint32_t kBlue = 0xFF0000FFu;
  GraphicObject* middle = FindObjectById(AddColorObject(0, kBlue, 5, 0));
  ASSERT_NE(middle, nullptr);
  // Over the blue layer only front drops can change a pixel, so this count must be above zero yet
  // below the one taken over the empty scene, where both bands show.
  const int overMiddle = Differing(kBlue);
  EXPECT_GT(overMiddle, 100) << "front drops over layer 5";
  EXPECT_LT(overMiddle, open) << "back drops behind it";

  ASSERT_NE(AddColorObject(0, kBlue, 8, 0), 0u);
  EXPECT_EQ(Differing(kBlue), 0);

  ClearRainRunning();
  DeleteObject(middle);
  EXPECT_EQ(Differing(kBlue), 0) << "paused rain draws nothing";
}

TEST_F(WeatherFrameTest, SnowFlakesDrawTheirPicture) {
  fixture::TestImage white = fixture::PatternImage(32, 32, 1, 0, true);
  // The pattern is replaced by opaque white so that a flake at any alpha over the black scene
  // comes out grey.
  for (uint32_t& p : white.pixels) p = 0xFFFFFFFFu;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(fixture::EncodeEp(white, {}, &bytes));
  game_.Write("graph/snow.epa", bytes);
  LoadSnowSprite("snow.epa");
  ASSERT_NE(GetSnowSettings().object, nullptr);
  EXPECT_EQ(GetSnowSettings().width, 32);
  StartSnowEffect(0);
  for (int i = 0; i < 400; ++i) UpdateSnow();
  int flakes = 0;
  RenderFrame(0, 1, 1);
  for (uint32_t p : BackBuffer()) {
    // Black pixels are background. The mask drops the alpha byte, which says nothing about whether
    // a flake was drawn.
    if ((p & 0xFFFFFF) == 0) continue;
    ++flakes;
    ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "grey: white faded over black";
  }
  EXPECT_GT(flakes, 100);
  StopSnowEffect();
  // Stopping the snow also lets go of its picture, so LoadSnowSprite is needed again before flakes
  // can be drawn with it.
  EXPECT_EQ(GetSnowSettings().object, nullptr);
  EXPECT_EQ(Differing(0xFF000000u), 0);
}

}  // namespace
}  // namespace kirto
