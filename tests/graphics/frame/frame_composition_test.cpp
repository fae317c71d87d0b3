// The frame's layer bands: where the weather, particle, overlay and glyph layers fall
// between the objects, seen by what the back buffer holds when each is drawn; busy marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_frame_copy.h"

namespace kirto {
namespace {

using testscene::SceneTest;

// What the centre of the back buffer showed when each effect layer was drawn.
std::vector<std::pair<std::string, uint32_t>> seen;

// Called from inside the frame, so it records the scene as drawn up to that moment. The index 320
// * 1024 + 512 is the pixel (512, 320), and the alpha byte is forced to 0xFF so that only the
// colour is compared.
void See(const char* what) {
  std::vector<uint32_t> pixels;
  platform::gfxtest::ReadBackBuffer(GetD3DDevice(), &pixels, nullptr, nullptr);
  seen.emplace_back(what, pixels[320 * 1024 + 512] | 0xFF000000u);
}

class FrameCompositionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    seen.clear();
    FrameLayerHooks h;
    h.drawBackWeather = [](int) { See("back weather"); };
    h.drawBackParticles = [](int) { See("back particles"); };
    h.drawFrameOverlay = [](int, int) { See("overlay"); };
    h.drawFrontWeather = [](int) { See("front weather"); };
    h.drawFrontParticles = [](int) { See("front particles"); };
    h.drawGlyphLayer = [](int32_t layer, int, int) { See(layer == 0 ? "glyphs 0" : "glyphs 1"); };
    SetFrameLayerHooks(h);
  }
  void TearDown() override {
    // Empty hooks go in before the graphics are torn down, so that no later frame appends to the
    // file-wide list.
    SetFrameLayerHooks(FrameLayerHooks{});
    SceneTest::TearDown();
  }
};

// The colour objects are opaque and fill the screen, so each layer sees the colour of the last
// object drawn before it. Green on layer 5 first shows at the front weather and red on layer 40
// first at the second glyph layer, which places both objects between their neighbouring hooks.
TEST_F(FrameCompositionTest, EffectLayersFallBetweenTheBands) {
  constexpr uint32_t kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u, kBlack = 0xFF000000u;
  ASSERT_NE(AddColorObject(0, kGreen, kLayerNormal, 0), 0u);  // layer 5
  ASSERT_NE(AddColorObject(0, kRed, 40, 0), 0u);
  RenderFrame(1, 1, 1);
  std::vector<std::pair<std::string, uint32_t>> expected = {
      {"back weather", kBlack}, {"back particles", kBlack}, {"overlay", kBlack}, {"front weather", kGreen},
      {"front particles", kGreen}, {"glyphs 0", kGreen}, {"glyphs 1", kRed},
  };
  EXPECT_EQ(seen, expected);
}

// One object sits on the last layer of each band: 3, 7, 34 and 74. If a limit were exclusive, its
// object would slip into the next band and the effects there would show the colour before it, for
// example black instead of k3 at the back weather.
TEST_F(FrameCompositionTest, ObjectsOnABandsLimitComeBeforeItsEffects) {
  constexpr uint32_t k3 = 0xFF000030u, k7 = 0xFF000070u, k34 = 0xFF003400u, k74 = 0xFF740000u;
  for (auto [layer, colour] : {std::pair{3, k3}, {7, k7}, {34, k34}, {74, k74}}) {
    ASSERT_NE(AddColorObject(0, colour, layer, 0), 0u) << layer;
  }
  RenderFrame(1, 1, 1);
  std::vector<std::pair<std::string, uint32_t>> expected = {
      {"back weather", k3},  {"back particles", k3}, {"overlay", k3},   {"front weather", k7},
      {"front particles", k7}, {"glyphs 0", k34},      {"glyphs 1", k74},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(FrameCompositionTest, EmptyBandsStillDrawTheirEffects) {
  ASSERT_NE(AddColorObject(0, 0xFF0000FFu, kLayerForward, 0), 0u);  // layer 8
  RenderFrame(1, 1, 1);
  // The count is asserted before the list is indexed; it also shows that the effects of the bands
  // without objects were drawn.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[4].second, 0xFF000000u) << "front particles come before layer 8";
  EXPECT_EQ(seen[5].second, 0xFF0000FFu);
}

TEST_F(FrameCompositionTest, BusyMarks) {
  GraphicObject* o = FindObjectById(AddColorObject(0, 0xFF0000FFu, kLayerNormal, 0));
  GraphicObject* other = FindObjectById(AddColorObject(0, 0xFF0000FFu, kLayerNormal, 0));
  ASSERT_TRUE(o && other);
  EXPECT_FALSE(IsScreenBusy());
  MarkObjectBusy(o);
  EXPECT_TRUE(IsScreenBusy());
  // Releasing a mark the object does not hold must not use up the mark of another one, so the
  // screen stays busy until o itself is released.
  ReleaseBusyMark(other);  // never marked: nothing changes
  EXPECT_TRUE(IsScreenBusy());
  ReleaseBusyMark(o);
  EXPECT_FALSE(IsScreenBusy());
}

TEST_F(FrameCompositionTest, RepaintDrawsTheLiveSceneWithoutAdvancing) {
  ASSERT_NE(AddColorObject(0, 0xFF0000FFu, kLayerNormal, 0), 0u);
  EXPECT_EQ(RepaintScreen(Rect{0, 0, 1024, 640}), 1);
  EXPECT_EQ(At(BackBuffer(), 512, 320), 0xFF0000FFu);
  // The clear wipes the blue of the first paint, so that a second paint that drew anything would
  // show. The cleared value 0 reads back as 0xFF000000 because At forces the alpha byte.
  GetD3DDevice()->Clear(0, nullptr, 1, 0, 1.0f, 0);
  GetSystemSettings().configFlags |= kConfigFullScreen;
  // The result is 1 here too, although nothing is drawn, so only the pixel check below can tell
  // the two paints apart.
  EXPECT_EQ(RepaintScreen(Rect{0, 0, 1024, 640}), 1);
  GetSystemSettings().configFlags &= ~kConfigFullScreen;
  EXPECT_EQ(At(BackBuffer(), 512, 320), 0xFF000000u) << "in full screen a paint draws nothing";
}

}  // namespace
}  // namespace kirto
