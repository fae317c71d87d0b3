// Helpers of the graphics start-up and render tests: a main window on the offscreen video
// driver, the settings and adapter knobs a start-up reads, and the device-call recorder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "graphics/render/screen_coords.h"
#include "platform/gfx/gfx_test.h"
#include "platform/window.h"
#include "save/system_settings.h"

namespace kirto::testrender {

namespace gfxtest = platform::gfxtest;

inline platform::LRESULT PlainProc(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
  return platform::DefWindowProc(w, m, wp, lp);
}

// The number (from 1, as the creation faults count) of the resource creation that is the
// n-th call starting with `name` in a recorded run.
inline int CreationNumberOf(const std::vector<std::string>& calls, const std::string& name, int n) {
  int creation = 0;
  for (const std::string& call : calls) {
    bool creates = call.rfind("CreateTexture(", 0) == 0 || call.rfind("CreateOffscreenPlainSurface(", 0) == 0 ||
                   call.rfind("CreatePixelShader", 0) == 0;
    if (!creates) continue;
    ++creation;
    if (call.rfind(name, 0) == 0 && --n == 0) return creation;
  }
  return -1;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfxtest::ResetKnobs();
    unsetenv("KIRTO_TEST_DESKTOP");
    GetSystemSettings() = SystemSettings{};
    static bool registered = [] {
      platform::WNDCLASSEX wc;
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "KIRTORENDERTEST";
      return platform::RegisterClassEx(wc);
    }();
    ASSERT_TRUE(registered);
  }

  void TearDown() override {
    ShutdownGraphics();
    if (window_ != nullptr) platform::DestroyWindow(window_);
    window_ = nullptr;
    EXPECT_EQ(gfxtest::LiveObjects(), 0) << "a device object outlived the graphics";
    gfxtest::ResetKnobs();
    unsetenv("KIRTO_TEST_DESKTOP");
    GetSystemSettings() = SystemSettings{};
    MappingSuspendCount = 0;
  }

  // The desktop the window code and the device see.
  void SetDesktop(int width, int height) {
    setenv("KIRTO_TEST_DESKTOP", (std::to_string(width) + "x" + std::to_string(height)).c_str(), 1);
  }

  // The main window as window creation leaves it: 1024 x 640 client area, or in full
  // screen a topmost pop-up over the desktop (type other than 0) or 1024 x 640.
  platform::HWND MakeWindow(bool full_screen) {
    platform::RECT outer{0, 0, 1024, 640};
    platform::AdjustWindowRectEx(&outer, 0x90CB0000, platform::FALSE, 0);
    window_ = platform::CreateWindowEx(0, "KIRTORENDERTEST", "render test", 0x90CB0000, 0, 0,
                                       outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, nullptr,
                                       nullptr);
    if (window_ != nullptr && full_screen) {
      platform::SetWindowLong(window_, platform::GWL_STYLE, static_cast<platform::LONG>(0x90000000));
      platform::RECT desktop;
      platform::GetWindowRect(platform::GetDesktopWindow(), &desktop);
      bool whole = GetSystemSettings().fullScreenMode != 0;
      platform::SetWindowPos(window_, platform::HWND_TOPMOST, 0, 0, whole ? desktop.right : 1024,
                             whole ? desktop.bottom : 640, platform::SWP_SHOWWINDOW);
    }
    return window_;
  }

  // The start-up of window creation, windowed or in full screen of the display type.
  int Start(bool full_screen = false, int32_t type = 0) {
    SystemSettings& s = GetSystemSettings();
    s.fullScreenMode = type;
    if (full_screen) s.configFlags |= kConfigFullScreen;
    MakeWindow(full_screen);
    if (window_ == nullptr) return -1;
    return StartupGraphics(window_, "probe", full_screen ? kRenderModeFullScreen : kRenderModeWindowed);
  }

  // The device calls the action makes.
  static std::vector<std::string> Calls(const std::function<void()>& action) {
    gfxtest::StartRecording();
    action();
    return gfxtest::StopRecording();
  }

  std::vector<uint32_t> BackBuffer(int* width = nullptr, int* height = nullptr) {
    std::vector<uint32_t> pixels;
    gfxtest::ReadBackBuffer(GetD3DDevice(), &pixels, width, height);
    return pixels;
  }

  platform::HWND window_ = nullptr;
};

}  // namespace kirto::testrender
