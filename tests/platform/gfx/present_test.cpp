// Presentation through SDL, and the device's hooks read from the environment: frame dumps,
// forced loss, caps and faults.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/gfx/gfx_fixture.h"
#include "platform/gfx/png.h"
#include "platform/window.h"

namespace kirto::platform::testgfx {
namespace {

LRESULT TestWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

class PresentTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("kirto_gfx_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    ReleaseDevice();
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClass("KIRTOGFXTEST");
    for (const char* v : {"KIRTO_TEST_DUMP_FRAMES", "KIRTO_TEST_DEVICE_LOSS", "KIRTO_TEST_GFX_CAPS", "KIRTO_TEST_GFX_FAULTS",
                          "KIRTO_TEST_SHOW_TIMES"})
      unsetenv(v);
    std::filesystem::remove_all(folder_);
    GfxTest::TearDown();
  }

  void MakeWindow() {
    WNDCLASSEX wc;
    wc.lpfnWndProc = TestWindowProc;
    wc.lpszClassName = "KIRTOGFXTEST";
    ASSERT_TRUE(RegisterClassEx(wc));
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r{0, 0, 1024, 640};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    window_ = CreateWindowEx(0, "KIRTOGFXTEST", "gfx", style, 10, 10, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOW);
  }

  HRESULT MakeWindowedDevice() {
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp;
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    HRESULT hr = d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, 0x24, &pp, &device_);
    if (SUCCEEDED(hr)) {
      width_ = static_cast<int>(pp.BackBufferWidth);
      height_ = static_cast<int>(pp.BackBufferHeight);
    }
    return hr;
  }

  std::filesystem::path folder_;
  HWND window_ = nullptr;
};

TEST_F(PresentTest, WindowedDeviceTakesTheClientAreaAndPresentsThroughSdl) {
  MakeWindow();
  ASSERT_EQ(MakeWindowedDevice(), D3D_OK);
  EXPECT_EQ(width_, 1024);
  EXPECT_EQ(height_, 640);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(gfxtest::PresentedFrames(device_), 3);
  // One to one the frame goes through the window surface, and only once while it stands.
  EXPECT_EQ(gfxtest::PresentPath(device_), "window surface");
  EXPECT_EQ(gfxtest::ShownFrames(device_), 1);
  // The back buffer keeps its contents after a present.
  EXPECT_EQ(Pixel(100, 100), 0xFF204060u);

  // A full-screen sized back buffer of another size is shown scaled in the same window.
  gfxtest::Knobs().display_modes = {{1280, 720}};
  D3DPRESENT_PARAMETERS pp;
  pp.Windowed = FALSE;
  pp.BackBufferWidth = 1280;
  pp.BackBufferHeight = 720;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.hDeviceWindow = window_;
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(gfxtest::PresentPath(device_), "renderer");
  EXPECT_EQ(gfxtest::ShownFrames(device_), 2);
}

// The window shows each frame whole: the first copy into a fresh window surface is shared
// out in bands, a later one into the same surface is not. Every row has its own colour, so
// a band copied to the wrong place shows.
TEST_F(PresentTest, TheWindowSurfaceGetsTheWholeFrame) {
  MakeWindow();
  ASSERT_EQ(MakeWindowedDevice(), D3D_OK);
  for (uint32_t seed : {2654435761u, 40503u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (int y = 0; y < height_; ++y) {
      D3DRECT row{0, y, width_, y + 1};
      device_->Clear(1, &row, D3DCLEAR_TARGET, 0xFF000000u | ((static_cast<uint32_t>(y) + 1) * seed >> 8), 1.0f, 0);
    }
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(gfxtest::PresentPath(device_), "window surface");
    std::vector<uint32_t> frame, shown;
    int fw = 0, fh = 0, sw = 0, sh = 0;
    ASSERT_TRUE(gfxtest::ReadBackBuffer(device_, &frame, &fw, &fh));
    ASSERT_TRUE(gfxtest::ReadShownFrame(device_, &shown, &sw, &sh));
    ASSERT_EQ(sw, fw);
    ASSERT_EQ(sh, fh);
    size_t differ = 0;
    for (size_t i = 0; i < frame.size(); ++i) differ += (frame[i] | 0xFF000000u) != shown[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u);
  }
}

// A frame that differs from the last one in a few draws is drawn again and shown only in
// the rows those draws touch. Each frame of a run of changes must have the pixels of the
// same frame drawn whole, in the back buffer and in the window.
TEST_F(PresentTest, AFrameChangedInSomeRowsHasThePixelsOfTheWholeFrame) {
  struct Scene {
    float sprite_y = 100;      // an alpha sprite, under a translucent panel
    uint32_t texel = 0xFF40C080;  // a texel the sprite's picture is rewritten with
    uint32_t panel = 0xC0FFFFFF;  // the panel's colour
    bool extra = false;           // one draw more
    uint32_t band = 0xFF102030;   // a clear of a band of rows in the middle of the frame
  };
  std::vector<Scene> frames(9);
  frames[1].sprite_y = 400;         // moved down, under the panel's rows
  frames[2] = frames[1];
  frames[2].texel = 0xFFFF0000;     // new texels
  frames[3] = frames[2];
  frames[3].panel = 0x80FF8040;     // the panel's colour
  frames[4] = frames[3];            // the same frame: nothing shown
  frames[5] = frames[4];
  frames[5].extra = true;           // a draw more
  frames[6] = frames[5];
  frames[6].band = 0xFF302010;      // another clear
  frames[7] = frames[6];
  frames[7].sprite_y = -30.5f;      // half off the top, at a fraction of a pixel
  frames[8] = frames[7];
  frames[8].sprite_y = 600;         // half off the bottom
  auto run = [&](bool partial) {
    gfxtest::Knobs().partial_frames = partial;
    MakeWindow();
    EXPECT_EQ(MakeWindowedDevice(), D3D_OK);
    ApplyDefaultStates();
    std::vector<uint32_t> picture(64 * 64);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i % 7 == 0 ? 0u : 0xFF000000u) | static_cast<uint32_t>(i * 2654435761u >> 8);
    IDirect3DTexture9* background = MakeTexture(64, 64, picture);
    IDirect3DTexture9* sprite = MakeTexture(64, 64, picture);
    std::vector<std::vector<uint32_t>> out;
    for (const Scene& f : frames) {
      if (out.empty() || f.texel != frames[out.size() - 1].texel) WriteRect(sprite, RECT{10, 10, 30, 30}, f.texel);
      device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
      device_->BeginScene();
      device_->SetTexture(0, background);
      DrawQuad(-0.5f, -0.5f, width_ - 0.5f, height_ - 0.5f, 0xFFFFFFFF);
      D3DRECT band{0, 300, width_, 340};
      device_->Clear(1, &band, D3DCLEAR_TARGET, f.band, 1.0f, 0);
      device_->SetTexture(0, sprite);
      DrawQuad(200 - 0.5f, f.sprite_y - 0.5f, 200 + 96 - 0.5f, f.sprite_y + 96 - 0.5f, 0xFFFFFFFF);
      device_->SetTexture(0, nullptr);
      DrawQuad(150 - 0.5f, 380 - 0.5f, 900 - 0.5f, 520 - 0.5f, f.panel);
      if (f.extra) DrawQuad(700 - 0.5f, 20 - 0.5f, 760 - 0.5f, 80 - 0.5f, 0xFF00FF00);
      device_->EndScene();
      EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
      std::vector<uint32_t> frame, shown;
      int fw = 0, fh = 0, sw = 0, sh = 0;
      EXPECT_TRUE(gfxtest::ReadBackBuffer(device_, &frame, &fw, &fh));
      EXPECT_TRUE(gfxtest::ReadShownFrame(device_, &shown, &sw, &sh));
      EXPECT_EQ(sw * sh, fw * fh);
      size_t differ = 0;
      for (size_t i = 0; i < frame.size() && i < shown.size(); ++i) differ += (frame[i] | 0xFF000000u) != shown[i] ? 1 : 0;
      EXPECT_EQ(differ, 0u) << "frame " << out.size() << " shown";
      out.push_back(frame);
    }
    EXPECT_EQ(gfxtest::ShownFrames(device_), 8);  // all but the frame that repeats the last
    device_->SetTexture(0, nullptr);
    background->Release();
    sprite->Release();
    ReleaseDevice();
    DestroyWindow(window_);
    window_ = nullptr;
    UnregisterClass("KIRTOGFXTEST");
    return out;
  };
  const auto whole = run(false);
  const auto partial = run(true);
  ASSERT_EQ(whole.size(), partial.size());
  for (size_t f = 0; f < whole.size(); ++f) {
    size_t differ = 0;
    for (size_t i = 0; i < whole[f].size(); ++i) differ += whole[f][i] != partial[f][i] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "frame " << f;
  }
}

TEST_F(PresentTest, ChosenFramesAreDumpedAndTheDeviceIsLostAfterTheNamedFrame) {
  setenv("KIRTO_TEST_DUMP_FRAMES", (folder_.string() + ":2,3").c_str(), 1);
  setenv("KIRTO_TEST_DEVICE_LOSS", "3", 1);
  MakeDevice(40, 24);
  for (uint32_t c : {0xFF000000u, 0xFF112233u, 0xFF445566u}) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "frame_00001.png"));
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng((folder_ / "frame_00002.png").string(), &px, &w, &h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 24);
  EXPECT_EQ(px[0], 0xFF112233u);
  ASSERT_TRUE(ReadPng((folder_ / "frame_00003.png").string(), &px, &w, &h));
  EXPECT_EQ(px[w * h - 1], 0xFF445566u);
  EXPECT_FALSE(ReadPng((folder_ / "missing.png").string(), &px, &w, &h));
}

// The start-time script's hook: a line for each frame that reached the window, with its
// presented-frame number and the wall-clock time; a frame not shown again gets none.
TEST_F(PresentTest, FramesShownInTheWindowAreNotedWithTheirTimes) {
  const std::filesystem::path times = folder_ / "shown.txt";
  setenv("KIRTO_TEST_SHOW_TIMES", times.c_str(), 1);
  MakeWindow();
  ASSERT_EQ(MakeWindowedDevice(), D3D_OK);
  auto now_ns = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const long long before = now_ns();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF406080, 1.0f, 0);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  const long long after = now_ns();
  ASSERT_EQ(gfxtest::ShownFrames(device_), 2);

  std::ifstream in(times);
  std::vector<std::pair<int, long long>> lines;
  int frame = 0;
  long long at = 0;
  while (in >> frame >> at) lines.emplace_back(frame, at);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, 1);
  EXPECT_EQ(lines[1].first, 3);
  EXPECT_LE(before, lines[0].second);
  EXPECT_LE(lines[0].second, lines[1].second);
  EXPECT_LE(lines[1].second, after);
}

TEST_F(PresentTest, CapsAndFaultHooksSetTheKnobs) {
  setenv("KIRTO_TEST_GFX_CAPS", "maxtex=512,pow2,nodisplay=22,notexture=21,bogus", 1);
  setenv("KIRTO_TEST_GFX_FAULTS", "create:2,device:1,direct3d", 1);
  gfxtest::ResetKnobs();
  const auto& k = gfxtest::Knobs();
  EXPECT_EQ(k.caps.MaxTextureWidth, 512u);
  EXPECT_EQ(k.caps.MaxTextureHeight, 512u);
  EXPECT_TRUE(k.caps.TextureCaps & D3DPTEXTURECAPS_POW2);
  EXPECT_EQ(k.display_formats, (std::vector<D3DFORMAT>{D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}));
  EXPECT_EQ(k.texture_formats.front(), D3DFMT_A1R5G5B5);
  EXPECT_EQ(k.failing_creations, std::vector<int>{2});
  EXPECT_EQ(k.failing_device_calls, std::vector<int>{1});
  EXPECT_TRUE(k.fail_direct3d);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

TEST_F(PresentTest, PngFilesRoundTrip) {
  std::vector<uint32_t> px = {0x00000000, 0x80FF0000, 0xFF00FF00, 0x400000FF, 0xFFFFFFFF, 0x12345678};
  std::string path = (folder_ / "round.png").string();
  ASSERT_TRUE(WritePng(path, px.data(), 3, 2));
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(path, &back, &w, &h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(back, px);
  EXPECT_FALSE(WritePng((folder_ / "no" / "such.png").string(), px.data(), 3, 2));
}

}  // namespace
}  // namespace kirto::platform::testgfx
