// Device loss and recovery on the software device: the scripted loss, the order of release
// and restore around the reset, a restore that fails half way, and the mode switch.
#include "graphics/frame/device_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/frame_clock.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/screen_tiles.h"
#include "graphics/scene/transition.h"
#include "text/glyph_atlas.h"

namespace kirto {
namespace {

using testscene::SceneTest;
namespace gfxtest = platform::gfxtest;

// rfind with start position 0 can only match at the very beginning, so each test is a prefix check
// and a creation name that turns up later in a logged call does not count. The glyph page test
// uses the total as the number of the last creation and counts backwards from it.
int Creations(const std::vector<std::string>& calls) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
    return c.rfind("CreateTexture(", 0) == 0 || c.rfind("CreateOffscreenPlainSurface(", 0) == 0 ||
           c.rfind("CreatePixelShader", 0) == 0;
  }));
}

class DeviceRecoveryTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The glyph pages are part of what a reset releases and restores, as the text system's
    // start-up makes them in the player.
    InitGlyphD3D();
    std::vector<uint32_t> pixels(300 * 200);
    // The product is shifted first and the OR then forces the top byte to 0xFF, so the picture is
    // opaque while its colours jump from pixel to pixel: i = 0 gives 0xFF000000 and i = 1 gives
    // 0xFF9E3779. A restore that put back shifted or blank texels would change the frame.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    AddPicture(pixels, 300, 200, 10, 40, 30);
    // The half-clear square lies wholly inside the first picture, which covers 40..340 by 30..230,
    // and on a higher layer, so the compared frames depend on blending as well.
    AddPicture(std::vector<uint32_t>(64 * 64, 0x80FF8000u), 64, 64, 20, 200, 100);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave its transition open; it has to end while the
    // graphics still exist, before the base class tears them down.
    if (GetTransitionState().kind != 0) EndTransition();
    EndScreenTileEffect();
    SceneTest::TearDown();
  }
  // Copies the top level of one tile. A tile that does not exist gives an empty vector, so callers
  // check for that before they compare. GetSurfaceLevel hands out a counted reference, which the
  // Release gives back.
  std::vector<uint32_t> TileTexels(int which, int tile) {
    platform::IDirect3DSurface9* level = nullptr;
    std::vector<uint32_t> texels;
    int w = 0, h = 0;
    if (GetScreenTileSet().sets[which][tile] == nullptr) return texels;
    GetScreenTileSet().sets[which][tile]->GetSurfaceLevel(0, &level);
    gfxtest::ReadPixels(level, &texels, &w, &h);
    level->Release();
    return texels;
  }
};

TEST_F(DeviceRecoveryTest, AHealthyOrStillLostDeviceIsLeftAlone) {
  // Comparing the whole call log with one entry shows that nothing else reached the device,
  // neither a release nor a reset.
  std::vector<std::string> calls = Calls([] { EXPECT_EQ(RecoverLostDevice(0), 1); });
  EXPECT_EQ(calls, std::vector<std::string>{"TestCooperativeLevel()"}) << "healthy: nothing released";
  gfxtest::SimulateDeviceLoss(GetD3DDevice());
  calls = Calls([] { EXPECT_EQ(RecoverLostDevice(0), 0); });
  EXPECT_EQ(calls, std::vector<std::string>{"TestCooperativeLevel()"}) << "lost: try again later";
  // The failed attempt above saw the device as lost; from now on it reports that it can be reset,
  // which is the state in which the unforced call below succeeds.
  EXPECT_EQ(TestDeviceLevel(), platform::D3DERR_DEVICENOTRESET);
  EXPECT_EQ(RecoverRenderer(0), 1);
  EXPECT_EQ(TestDeviceLevel(), platform::D3D_OK);
}

TEST_F(DeviceRecoveryTest, AfterACrossFadeTheResetSucceedsAndTheSceneComesBackTheSame) {
  const std::vector<uint32_t> before = Frame();
  SnapshotObjects();
  // The cross-fade draws with the old tiles on stage 1.
  int32_t start = BeginTransition(1, 400, 0, 0);
  ASSERT_NE(GetTransitionState().kind, 0u);
  // The time is 200 past the start that BeginTransition returned and EndTransition comes only
  // after the reset, so the loss hits a transition that is still open.
  UpdateTransition(start, start + 200);
  // A texture bound to a stage is kept alive by the device, and Direct3D 9 refuses a reset while a
  // default-pool resource lives. The recovery must therefore unbind the stages as well as release
  // its own pointers.
  GetD3DDevice()->SetTexture(2, GetScreenTileSet().sets[kTileSetOld][0]);  // any stage left bound
  gfxtest::SimulateDeviceLoss(GetD3DDevice());
  ASSERT_EQ(RecoverLostDevice(0), 0);
  std::vector<std::string> calls = Calls([] { EXPECT_EQ(RecoverLostDevice(0), 1); });
  ASSERT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Reset(", 0) == 0; }),
            1);
  EXPECT_EQ(TestDeviceLevel(), platform::D3D_OK) << "the reset found no default-pool resource alive";
  EXPECT_FALSE(IsDeviceRestorePending());
  // The transition is ended first because its blend would otherwise still be part of the frame
  // compared with the plain scene.
  EndTransition();
  EXPECT_EQ(Frame(), before);
}

TEST_F(DeviceRecoveryTest, AForcedSwitchToFullScreenBuildsTheNewGeometry) {
  SetDesktop(1920, 1080);
  GetSystemSettings().configFlags |= kConfigFullScreen;
  GetSystemSettings().fullScreenMode = kDisplayDesktop;
  // The argument 1 forces the reset on a device that is healthy; with 0 the call would return
  // without touching it.
  ASSERT_EQ(RecoverRenderer(1), 1);
  EXPECT_EQ(DisplayGeometry.width, 1920);
  EXPECT_EQ(DisplayGeometry.height, 1080);
  EXPECT_EQ(DisplayGeometry.type, kDisplayDesktop);
  // At 1080 rows a 1024 x 640 picture is 1080 x 1.6 = 1728 wide, which leaves 192 of the 1920
  // columns for bars.
  EXPECT_GT(DisplayGeometry.barCount, 0) << "16:9 around a 16:10 picture";
  platform::D3DSURFACE_DESC desc;
  ASSERT_NE(GetCaptureSurface(), nullptr);
  GetCaptureSurface()->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 1920u);
  EXPECT_EQ(desc.Height, 1080u);
}

TEST_F(DeviceRecoveryTest, AGlyphPageThatCannotBeMadeIsMadeByTheNextUnforcedCall) {
  const std::vector<uint32_t> before = Frame();
  gfxtest::ResetKnobs();
  // An ASSERT inside a lambda leaves only the lambda, so the lines below still run after a failure
  // here.
  const std::vector<std::string> calls = Calls([] { ASSERT_EQ(RecoverLostDevice(1), 1); });
  const int made = Creations(calls);
  // The restore makes the cache's textures, then the 16 glyph pages, then the 30 tiles; a
  // page that cannot be a render target is tried once more as a managed texture.
  gfxtest::ResetKnobs();
  // Counted back from the end: with 50 creations the tiles are 21 to 50 and the pages 5 to 20, so
  // the third page is 50 - 30 - 16 + 3 = 7. A change in the number of tiles or pages, or in their
  // order, must be followed here.
  const int third_page = made - 30 - 16 + 3;
  // Both numbers must fail, the page's first attempt and the managed retry that follows it; with
  // only the first the page would still be made.
  gfxtest::Knobs().failing_creations = {third_page, third_page + 1};
  EXPECT_EQ(RecoverLostDevice(1), 0);
  EXPECT_TRUE(IsDeviceRestorePending());
  EXPECT_EQ(TestDeviceLevel(), platform::D3D_OK) << "the reset itself went through";
  EXPECT_EQ(RecoverLostDevice(0), 1) << "not stopped by the healthy device";
  EXPECT_FALSE(IsDeviceRestorePending());
  for (int i = 0; i < kGlyphAtlasPages; ++i) EXPECT_NE(GlyphAtlasPageAt(i).texture, nullptr) << i;
  // The tiles are made after the glyph pages, so the last tile of the set shows that the second
  // call carried the restore through to its end.
  EXPECT_NE(GetScreenTileSet().sets[kTileSetNew][kScreenTileCount - 1], nullptr);
  EXPECT_EQ(Frame(), before);
}

TEST_F(DeviceRecoveryTest, AResetDuringTheTileEffectCapturesItsScenesAgain) {
  Frame();
  SnapshotObjects();
  BeginScreenTileEffect(1, 1, 400, 0, 0);
  ASSERT_TRUE(IsScreenTileEffectRunning());
  // The texels are kept before the reset, because the reset throws the tile away and only a fresh
  // capture can bring the same picture back.
  const std::vector<uint32_t> old_tile = TileTexels(kTileSetOld, 6);
  ASSERT_FALSE(old_tile.empty());
  ASSERT_EQ(RecoverLostDevice(1), 1);
  EXPECT_EQ(TileTexels(kTileSetOld, 6), old_tile);
  EndScreenTileEffect();
  // The same reset without an effect is the counter-check: if it also gave the old texels, the
  // equality above would prove nothing about capturing again.
  ASSERT_EQ(RecoverLostDevice(1), 1);
  EXPECT_NE(TileTexels(kTileSetOld, 6), old_tile) << "no effect runs: nothing captured";
}

}  // namespace
}  // namespace kirto
