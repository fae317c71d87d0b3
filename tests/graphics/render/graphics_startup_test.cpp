// The graphics start-up: the render probe and its texture modes, the silent and the
// reported failures, the first frame, the display geometry of every full-screen type, the
// spiral table and a shutdown that leaves no device object behind.
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"

#include <set>
#include <utility>

#include "graphics/render/graphics_messages.h"
#include "graphics/render/render_fixture.h"
#include "graphics/render/render_states.h"
#include "graphics/render/shaders.h"
#include "graphics/scene/graphic_cache.h"
#include "platform/encoding.h"

namespace kirto::testrender {
namespace {

using platform::D3DFMT_A4R4G4B4;
using platform::D3DPTEXTURECAPS_POW2;
using platform::D3DPTEXTURECAPS_SQUAREONLY;

class StartupTest : public RenderTest {};

TEST_F(StartupTest, ProbeFindsWhichRenderTargetTexturesWork) {
  // Mode 1 comes from a 1024 x 1024 target that draws, and mode 2 from the 1024 x 640 one when
  // only the square fails. Mode 0 means neither is usable. 640 is not a power of two and 1024 x
  // 640 is not square, so under either caps flag a failing square target leads straight to 0.
  struct Case {
    const char* what;
    platform::DWORD caps;
    // Sizes whose render targets draw nothing although their creation succeeds, so the probe has
    // to look at the pixels it drew and not just at the result of the creation.
    std::vector<gfxtest::DisplaySize> broken;
    int32_t mode;
  } cases[] = {
      {"a faithful device", 0, {}, 1},
      {"square render targets draw nothing", 0, {{1024, 1024}}, 2},
      {"no render target draws", 0, {{1024, 1024}, {1024, 640}}, 0},
      {"powers of two, square targets work", D3DPTEXTURECAPS_POW2, {}, 1},
      {"powers of two, square targets fail: never 2", D3DPTEXTURECAPS_POW2, {{1024, 1024}}, 0},
      {"square only, square targets fail", D3DPTEXTURECAPS_SQUAREONLY, {{1024, 1024}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfxtest::ResetKnobs();
    // OR-ed onto the default caps. The reset just before keeps the flags and broken sizes of one
    // case out of the next.
    gfxtest::Knobs().caps.TextureCaps |= c.caps;
    gfxtest::Knobs().broken_render_targets = c.broken;
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(TextureMode, c.mode);
    EXPECT_EQ(GraphicsInitFlag, 1);
    ShutdownGraphics();
    platform::DestroyWindow(window_);
    window_ = nullptr;
    // Counted inside the loop, so an object left behind is reported under the trace of the case
    // that left it.
    EXPECT_EQ(gfxtest::LiveObjects(), 0);
  }
}

TEST_F(StartupTest, DeviceThatCannotShowTheGameSaysSoInItsCaption) {
  // With only 4-bit textures the probe's grey ramp does not come back.
  gfxtest::Knobs().texture_formats = {D3DFMT_A4R4G4B4};
  ::testing::internal::CaptureStderr();
  // The message is written while Start() runs, so the capture has to be open before this call and
  // is read only after it.
  EXPECT_EQ(Start(), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The constant is held in code page 932. It is converted to UTF-8 before it is compared with the
  // literal below and searched for in the captured output.
  std::string text = platform::Cp932ToUtf8(kMessageDeviceCannotShowGame);
  EXPECT_EQ(text,
            "ご使用のグラフィックデバイスでは、ゲーム画面の表示が出来ません。\n\r"
            "ビデオカード、ドライバ、DirectX のバージョンをご確認下さい。");
  // The bracketed prefix is the caption given to the start-up, here "probe", followed by the
  // message text.
  EXPECT_NE(err.find("[probe]: " + text), std::string::npos) << err;
  EXPECT_EQ(GraphicsInitFlag, 0);
  EXPECT_EQ(GetD3DDevice(), nullptr);
}

TEST_F(StartupTest, FailuresBeforeTheProbeAreSilentAndTheProbesOwnAreNot) {
  // The creations of a healthy start-up, to aim the faults at.
  std::vector<std::string> calls = Calls([&] { ASSERT_EQ(Start(), 1); });
  // The trial start is taken down completely, so the cases below begin with no device and no live
  // objects.
  ShutdownGraphics();
  platform::DestroyWindow(window_);
  window_ = nullptr;
  // Creations in order: the capture surface, five scratch textures, the 16 x 16 test
  // texture (render target, then managed), the 1024 x 1024 probe target.
  int test_texture = CreationNumberOf(calls, "CreateTexture(16, 16, 1, 1,", 1);
  int square_target = CreationNumberOf(calls, "CreateTexture(1024, 1024,", 1);
  // A creation missing from the log has to stop the test here. The cases would otherwise aim at a
  // number that belongs to no creation, and the start would not fail where they mean it to.
  ASSERT_GT(test_texture, 0);
  ASSERT_GT(square_target, 0);

  struct Case {
    const char* what;
    // Sets up one failure on freshly reset knobs. The test texture needs two numbers, n and n + 1,
    // because the managed texture is tried after the render target fails; failing n alone would
    // leave the second attempt to succeed.
    std::function<void(gfxtest::AdapterKnobs&)> knobs;
    // Whether the caption message is expected. Only the case that fails the probe's own 1024 x
    // 1024 target sets it.
    bool message;
  } cases[] = {
      {"no Direct3D", [](auto& k) { k.fail_direct3d = true; }, false},
      {"no display format", [](auto& k) { k.display_formats.clear(); }, false},
      {"no texture format", [](auto& k) { k.texture_formats.clear(); }, false},
      {"textures below 1024", [](auto& k) { k.caps.MaxTextureWidth = k.caps.MaxTextureHeight = 512; }, false},
      {"device creation fails", [](auto& k) { k.failing_device_calls = {1}; }, false},
      {"no test texture", [&](auto& k) { k.failing_creations = {test_texture, test_texture + 1}; }, false},
      {"no 1024 x 1024 probe target", [&](auto& k) { k.failing_creations = {square_target}; }, true},
  };
  std::string message = "[probe]: " + platform::Cp932ToUtf8(kMessageDeviceCannotShowGame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfxtest::ResetKnobs();
    c.knobs(gfxtest::Knobs());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Start(), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    // Compares two booleans, so a message that appears in a silent case fails the test just as a
    // missing one does in the probe's case.
    EXPECT_EQ(err.find(message) != std::string::npos, c.message) << err;
    // ShutdownGraphics() is not called in this loop: a failed start has to undo its own work. The
    // checks from here on cover the flag, the device, the capture surface, a scratch texture and
    // the count of live objects.
    EXPECT_EQ(GraphicsInitFlag, 0);
    EXPECT_EQ(GetD3DDevice(), nullptr);
    EXPECT_EQ(GetCaptureSurface(), nullptr);
    EXPECT_EQ(GetScratchTexture(256), nullptr);
    EXPECT_EQ(gfxtest::LiveObjects(), 0);
    platform::DestroyWindow(window_);
    window_ = nullptr;
  }
}

TEST_F(StartupTest, StartShowsABlackFirstFrameAndShutdownReleasesEverything) {
  ASSERT_EQ(Start(), 1);
  int width = 0, height = 0;
  std::vector<uint32_t> frame = BackBuffer(&width, &height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 640);
  // All 655360 pixels must be opaque black. The probe draws a grey ramp during the start, so a
  // single pixel left from it lowers the count.
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFF000000u), 1024 * 640) << "the probe's ramp was left over";
  EXPECT_EQ(gfxtest::PresentedFrames(GetD3DDevice()), 1);
  EXPECT_EQ(PresentParity, 0);
  EXPECT_EQ(RenderMode, kRenderModeWindowed);
  EXPECT_EQ(MappingSuspendCount, 0);
  for (int slot = 0; slot < kPixelShaderCount; ++slot) EXPECT_NE(PixelShaderInSlot(slot), nullptr) << slot;
  for (int size : {16, 32, 64, 128, 256}) EXPECT_NE(GetScratchTexture(size), nullptr) << size;
  ASSERT_NE(GetCaptureSurface(), nullptr);
  EXPECT_TRUE(GraphicManagerStarted());

  // Graphics the cache holds at shutdown give their textures back too.
  void* textures = nullptr;
  int32_t tiles = 0, tile_w = 0, tile_h = 0;
  // The results come back through the out parameters. For a tiled graphic, textures receives the
  // address of an array with one texture pointer per tile, which is why it is cast to void**
  // before its first entry is read.
  ASSERT_NE(CreateColourGraphic(kGraphicTextures, "fill", 300, 200, 0xFF336699u, &textures, &tiles, &tile_w, &tile_h, 0,
                                nullptr),
            nullptr);
  EXPECT_GT(tiles, 1);
  EXPECT_NE(static_cast<void**>(textures)[0], nullptr);
  // Overwrites the same out parameters, so the test no longer holds the fill's textures. Shutdown
  // has to find them through the cache.
  ASSERT_NE(CreateRenderTargetGraphic(&textures, nullptr, nullptr, &tiles, &tile_w, &tile_h), nullptr);
  // The picture is 640 high, but the default knobs give texture mode 1, whose render target is the
  // 1024 x 1024 square.
  EXPECT_EQ(tile_h, 1024);
  // Shows that there is something to release, so the zero after the shutdown is not met trivially.
  EXPECT_GT(gfxtest::LiveObjects(), 0);

  ShutdownGraphics();
  EXPECT_EQ(GraphicsInitFlag, 0);
  EXPECT_EQ(GetD3DDevice(), nullptr);
  EXPECT_TRUE(SpiralTable.empty());
  EXPECT_FALSE(GraphicManagerStarted());
  EXPECT_EQ(gfxtest::LiveObjects(), 0);
  ShutdownGraphics();  // a second time does nothing
}

TEST_F(StartupTest, StartingAgainShutsTheFirstStartDown) {
  ASSERT_EQ(Start(), 1);
  // Calls the start-up directly on the window of the first start, with no shutdown between. One
  // shutdown afterwards must bring the live objects to 0, which fails if the second start merely
  // replaced the pointers of the first.
  ASSERT_EQ(StartupGraphics(window_, "probe", kRenderModeWindowed), 1);
  EXPECT_NE(GetD3DDevice(), nullptr);
  EXPECT_EQ(GraphicsInitFlag, 1);
  ShutdownGraphics();
  EXPECT_EQ(gfxtest::LiveObjects(), 0);
}

TEST_F(StartupTest, DeviceHooksReportTheCooperativeLevel) {
  EXPECT_EQ(TestRendererDevice(), platform::D3D_OK) << "before the start";
  // With no device the two hooks answer differently: TestRendererDevice() reports success, while
  // TestDeviceLevel() asks for a reset.
  EXPECT_EQ(TestDeviceLevel(), platform::D3DERR_DEVICENOTRESET);
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(TestRendererDevice(), platform::D3D_OK);
  gfxtest::SimulateDeviceLoss(GetD3DDevice());
  // The order of these two calls matters. After a simulated loss the first query answers "lost"
  // and the next "not reset", so another query placed between them would use up the first answer.
  EXPECT_EQ(TestRendererDevice(), platform::D3DERR_DEVICELOST);
  EXPECT_EQ(TestRendererDevice(), platform::D3DERR_DEVICENOTRESET);
}

TEST_F(StartupTest, ResetRebuildsTheDeviceResourcesForTheCurrentMode) {
  ASSERT_EQ(Start(), 1);
  int32_t mode = TextureMode;
  // The texture is unbound before the release because a Direct3D 9 device keeps a reference to a
  // bound texture, and a reset fails while default-pool resources are still alive.
  SetD3DTexture(nullptr);
  ReleaseDeviceResources();
  EXPECT_EQ(PixelShaderInSlot(kShaderSepia), nullptr);
  EXPECT_EQ(GetScratchTexture(16), nullptr);
  EXPECT_EQ(GetCaptureSurface(), nullptr);

  // The player switched to full screen of type 2 on a 1280 x 1024 desktop.
  SetDesktop(1280, 1024);
  GetSystemSettings().configFlags |= kConfigFullScreen;
  GetSystemSettings().fullScreenMode = kDisplayDesktop;
  // Takes no arguments: the display mode comes from the system settings and the desktop size, so
  // both are changed before the call.
  ASSERT_EQ(ResetDirect3DDevice(), 1);
  int width = 0, height = 0;
  BackBuffer(&width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 1024);
  EXPECT_EQ(DisplayGeometry.type, kDisplayDesktop);
  // The scale is the smaller of 1280 / 1024 = 1.25 and 1024 / 640 = 1.6. The picture is 1280 x
  // 800, which leaves 224 rows: one bar of 112 above and one below.
  EXPECT_EQ(DisplayGeometry.barCount, 2);
  EXPECT_NE(PixelShaderInSlot(kShaderSepia), nullptr);
  EXPECT_NE(GetScratchTexture(256), nullptr);
  EXPECT_NE(GetCaptureSurface(), nullptr);
  EXPECT_EQ(PresentParity, 1);
  EXPECT_EQ(TextureMode, mode) << "the probe is not repeated";
  // A Direct3D 9 reset puts the render states back to their defaults, so a key kept from before it
  // would describe blending the device no longer has set.
  EXPECT_EQ(CachedBlendKey(), 0u);

  // Back to the window.
  SetD3DTexture(nullptr);
  ReleaseDeviceResources();
  // Clears only the full-screen bit. fullScreenMode still holds the desktop type, yet the geometry
  // type becomes -1, so in a window the flag decides and the stored type is ignored.
  GetSystemSettings().configFlags &= ~kConfigFullScreen;
  ASSERT_EQ(ResetDirect3DDevice(), 1);
  BackBuffer(&width, &height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 640);
  EXPECT_EQ(DisplayGeometry.type, -1);
}

// ---- Full screen --------------------------------------------------------------------------

struct GeometryCase {
  const char* what;
  int desktop_w, desktop_h;
  // The modes the adapter offers. Types 0 and 1 depend on this list, while types 2 and 3 follow
  // the desktop size.
  std::vector<gfxtest::DisplaySize> modes;
  int32_t type;
  int32_t width, height;  // the back buffer
  // One scale serves both axes, and the offsets are the picture's top left corner in the back
  // buffer. Type 2 on 1920 x 1080 takes the smaller of 1.875 and 1.6875; the picture is 1728 wide,
  // so offset_x is (1920 - 1728) / 2 = 96.
  float scale, offset_x, offset_y;
  int32_t bars;
  // True when the type is unknown or no suitable mode or desktop can hold the picture. The back
  // buffer then stays 1024 x 640, unscaled and without bars.
  bool emulated;
};

// Neither list has a 1024 x 640 mode, so type 0 is emulated with both. Type 1 passes over 800 x
// 600, which is too small, and takes 1024 x 768.
const std::vector<gfxtest::DisplaySize> kWideModes = {{800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
const std::vector<gfxtest::DisplaySize> kSquareModes = {{800, 600}, {1024, 768}, {1280, 1024}};

class FullScreenTest : public RenderTest, public ::testing::WithParamInterface<GeometryCase> {};

// Every pixel of the back buffer: the picture rectangle as the frame left it, black bars
// everywhere else.
void ExpectBarsAround(const std::vector<uint32_t>& pixels, int width, int height, const platform::RECT& picture,
                      uint32_t inside) {
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The right and bottom edges are exclusive, as usual for a RECT, so neighbouring bars and
      // picture share no pixel.
      bool in = x >= picture.left && x < picture.right && y >= picture.top && y < picture.bottom;
      uint32_t want = in ? inside : 0xFF000000u;
      // The counter moves only on a mismatch, because && skips it otherwise. Every wrong pixel is
      // counted, but only the first five are printed.
      if (pixels[static_cast<size_t>(y) * width + x] != want && wrong++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixels[static_cast<size_t>(y) * width + x];
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_P(FullScreenTest, GeometryBarsAndPicture) {
  const GeometryCase& c = GetParam();
  // The desktop and the mode list are set before Start(), which chooses the geometry and creates
  // the back buffer from them.
  SetDesktop(c.desktop_w, c.desktop_h);
  gfxtest::Knobs().display_modes = c.modes;
  ASSERT_EQ(Start(true, c.type), 1);
  const DisplayGeometryRecord& g = DisplayGeometry;
  EXPECT_EQ(g.width, c.width);
  EXPECT_EQ(g.height, c.height);
  EXPECT_FLOAT_EQ(g.scaleX, c.scale);
  EXPECT_FLOAT_EQ(g.scaleY, c.scale);
  EXPECT_FLOAT_EQ(g.offsetX, c.offset_x);
  EXPECT_FLOAT_EQ(g.offsetY, c.offset_y);
  EXPECT_EQ(g.barCount, c.bars);
  EXPECT_EQ(g.emulated, c.emulated);
  EXPECT_EQ(RenderMode, kRenderModeFullScreen);

  int width = 0, height = 0;
  std::vector<uint32_t> first = BackBuffer(&width, &height);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  EXPECT_EQ(std::count(first.begin(), first.end(), 0xFF000000u), static_cast<long>(width) * height);

  // A white scene: the bars cover exactly what lies outside the picture.
  platform::IDirect3DDevice9* d = GetD3DDevice();
  // The first frame is black all over, so bars could not be told from the picture in it. On white,
  // a bar that is too small leaves white outside the rectangle and one that is too large leaves
  // black inside it.
  d->Clear(0, nullptr, platform::D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  d->BeginScene();
  DrawLetterboxBars();
  d->EndScene();
  platform::RECT picture = PictureRectOf(g);
  EXPECT_EQ(picture.left, static_cast<int>(c.offset_x));
  // The scales in the table are exact binary fractions, so the cast loses nothing: 1024 * 1.6875 =
  // 1728 and 1024 * 0.78125 = 800.
  EXPECT_EQ(picture.right - picture.left, static_cast<int>(1024 * (c.type == kDisplayCentred ? 1 : c.scale)));
  ExpectBarsAround(BackBuffer(), width, height, picture, 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Types, FullScreenTest,
    ::testing::Values(
        // 1920 x 1080
        GeometryCase{"type 0 without a 1024 x 640 mode is emulated", 1920, 1080, kWideModes, 0, 1024, 640, 1, 0, 0, 0,
                     true},
        GeometryCase{"type 0 with the mode", 1920, 1080, {{1024, 640}, {1920, 1080}}, 0, 1024, 640, 1, 0, 0, 0, false},
        GeometryCase{"type 1 takes 1024 x 768", 1920, 1080, kWideModes, 1, 1024, 768, 1, 0, 64, 2, false},
        GeometryCase{"type 1 on 1280 x 720", 1920, 1080, {{1280, 720}, {1920, 1080}}, 1, 1280, 720, 1.125f, 64, 0, 2,
                     false},
        GeometryCase{"type 2", 1920, 1080, kWideModes, 2, 1920, 1080, 1.6875f, 96, 0, 2, false},
        GeometryCase{"type 3", 1920, 1080, kWideModes, 3, 1920, 1080, 1, 448, 220, 4, false},
        // 1280 x 1024
        GeometryCase{"type 0 on 1280 x 1024", 1280, 1024, kSquareModes, 0, 1024, 640, 1, 0, 0, 0, true},
        GeometryCase{"type 1 on 1280 x 1024", 1280, 1024, kSquareModes, 1, 1024, 768, 1, 0, 64, 2, false},
        GeometryCase{"type 2 on 1280 x 1024", 1280, 1024, kSquareModes, 2, 1280, 1024, 1.25f, 0, 112, 2, false},
        GeometryCase{"type 3 on 1280 x 1024", 1280, 1024, kSquareModes, 3, 1280, 1024, 1, 128, 192, 4, false},
        // The other sizes the types meet.
        GeometryCase{"type 3 on 1024 x 768", 1024, 768, kSquareModes, 3, 1024, 768, 1, 0, 64, 2, false},
        GeometryCase{"type 3 on 1024 x 640", 1024, 640, {{1024, 640}}, 3, 1024, 640, 1, 0, 0, 0, false},
        GeometryCase{"type 3 on a smaller desktop is emulated", 800, 600, {{800, 600}}, 3, 1024, 640, 1, 0, 0, 0,
                     true},
        GeometryCase{"type 1 without a large enough mode is emulated", 800, 600, {{640, 480}, {800, 600}}, 1, 1024, 640,
                     1, 0, 0, 0, true},
        GeometryCase{"type 2 on a smaller desktop scales down", 800, 600, {{800, 600}}, 2, 800, 600, 0.78125f, 0, 50,
                     2, false},
        GeometryCase{"an unknown type is emulated", 1920, 1080, kWideModes, 7, 1024, 640, 1, 0, 0, 0, true}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(StartupTest, ScaledTypesFillOneAxisExactly) {
  // 1024 / 640 is not exact in binary; the full axis must still start at 0.
  DisplayGeometryRecord g = ComputeDisplayGeometry(kDisplayDesktop, 1024, 1024);
  EXPECT_FLOAT_EQ(g.scaleX, 1.0f);
  // Compared exactly, not with a float tolerance: even a tiny rounding remainder on the filled
  // axis would fail here.
  EXPECT_EQ(g.offsetX, 0.0f);
  EXPECT_FLOAT_EQ(g.offsetY, 192.0f);
  g = ComputeDisplayGeometry(kDisplayDesktop, 2048, 1280);
  EXPECT_EQ(g.offsetX, 0.0f);
  EXPECT_EQ(g.offsetY, 0.0f);
  // At 2048 x 1280 the scale is 2 on both axes and nothing lies outside the picture. The desktop
  // type still counts its two bars, which then have no area.
  EXPECT_EQ(g.barCount, 2);
}

TEST_F(StartupTest, SpiralTableVisitsEveryCellOnceFromTheOutsideIn) {
  // The 1024 x 640 picture splits into 16 columns and 10 rows of 64-pixel cells, hence 160
  // entries.
  std::vector<SpiralCell> table = BuildSpiralTable();
  ASSERT_EQ(table.size(), 160u);
  std::set<std::pair<int, int>> cells;
  for (const SpiralCell& c : table) {
    EXPECT_EQ(c.x % 64, 0);
    EXPECT_EQ(c.y % 64, 0);
    EXPECT_TRUE(c.x >= 0 && c.x < 1024 && c.y >= 0 && c.y < 640) << c.x << "," << c.y;
    cells.insert({c.x, c.y});
  }
  // The set drops duplicates, so 160 distinct cells, all on the grid and inside the picture, mean
  // that each cell occurs exactly once.
  EXPECT_EQ(cells.size(), 160u);
  EXPECT_EQ(table[0].x, 0);
  EXPECT_EQ(table[15].x, 960);
  EXPECT_EQ(table[15].y, 0);
  EXPECT_EQ(table[16].x, 960);
  EXPECT_EQ(table[16].y, 64);
  // The path runs clockwise through five rings. The innermost is 8 x 2 cells, entries 144 to 159:
  // it goes right along y = 256 from x = 256 to 704, then back left along y = 320, ending at x =
  // 256.
  EXPECT_EQ(table[159].x, 256);
  EXPECT_EQ(table[159].y, 320);
  // Neighbours in the table are neighbours on the screen.
  for (size_t i = 1; i < table.size(); ++i)
    EXPECT_EQ(std::abs(table[i].x - table[i - 1].x) + std::abs(table[i].y - table[i - 1].y), 64) << i;
}

}  // namespace
}  // namespace kirto::testrender
