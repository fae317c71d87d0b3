// Transition frames on the software device, each presented as the transition wait does: a
// cross-fade frame (15 two-texture quads) at 1024 x 640 should take at most 3 ms; a
// rule-transition frame (the rule blend of three 1024 x 640 pictures, the 15 tile uploads
// and the draw) at most 5 ms, and at most 10 ms on the 1920 x 1080 back buffer of full
// screen on such a desktop. Every frame differs from the one before, so the device cannot
// keep the last picture instead of drawing; "shown" counts the frames that reached the
// window and must equal the iterations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "graphics/render/textures.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/transition.h"
#include "platform/gfx/gfx_test.h"
#include "platform/window.h"
#include "save/system_settings.h"

namespace {

using namespace kirto;

// 255 ms: the level is the elapsed time, so consecutive frames never share a level.
constexpr int32_t kDuration = 255;

platform::LRESULT Proc(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
  return platform::DefWindowProc(w, m, wp, lp);
}

// The main window as window creation leaves it: 1024 x 640 client area, or in full
// screen a pop-up over the whole desktop.
platform::HWND OpenWindow(bool full_screen) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  static bool registered = [] {
    platform::WNDCLASSEX wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "KIRTOBENCHTRANSITION";
    return platform::RegisterClassEx(wc);
  }();
  if (!registered) return nullptr;
  platform::RECT outer{0, 0, 1024, 640};
  platform::AdjustWindowRectEx(&outer, 0x90CB0000, platform::FALSE, 0);
  platform::HWND window =
      platform::CreateWindowEx(0, "KIRTOBENCHTRANSITION", "transition", 0x90CB0000, 0, 0, outer.right - outer.left,
                               outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
  if (window != nullptr && full_screen) {
    platform::SetWindowLong(window, platform::GWL_STYLE, static_cast<platform::LONG>(0x90000000));
    platform::RECT desktop;
    platform::GetWindowRect(platform::GetDesktopWindow(), &desktop);
    platform::SetWindowPos(window, platform::HWND_TOPMOST, 0, 0, desktop.right, desktop.bottom,
                           platform::SWP_SHOWWINDOW);
  }
  return window;
}

// Starts the graphics (range(0) 1: full screen on a 1920 x 1080 desktop, the desktop type),
// puts a background in the live scene, runs body(window) and stops everything again.
template <typename Body>
void WithGraphics(benchmark::State& state, Body body) {
  const bool full_screen = state.range(0) != 0;
  platform::gfxtest::ResetKnobs();
  SystemSettings& settings = GetSystemSettings();
  settings = SystemSettings{};
  if (full_screen) {
    setenv("KIRTO_TEST_DESKTOP", "1920x1080", 1);
    platform::gfxtest::Knobs().display_modes = {{1024, 768}, {1920, 1080}};
    settings.configFlags |= kConfigFullScreen;
    settings.fullScreenMode = kDisplayDesktop;
  }
  platform::HWND window = OpenWindow(full_screen);
  if (window == nullptr ||
      !StartupGraphics(window, "bench", full_screen ? kRenderModeFullScreen : kRenderModeWindowed)) {
    state.SkipWithError("no graphics");
  } else if (DisplayGeometry.width != (full_screen ? 1920 : 1024)) {
    state.SkipWithError("not the back buffer asked for");
  } else {
    std::vector<uint32_t> bg(1024 * 640);
    for (size_t i = 0; i < bg.size(); ++i) bg[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    AddObjectFromPixels(bg.data(), 1024, 640, kLayerBackground, 1);
    body(window);
    EndTransition();
  }
  if (GraphicsInitFlag != 0) ShutdownGraphics();
  if (window != nullptr) platform::DestroyWindow(window);
  unsetenv("KIRTO_TEST_DESKTOP");
  settings = SystemSettings{};
  platform::gfxtest::ResetKnobs();
}

// One frame of the running transition at elapsed ms, presented; at the end the frames shown.
void RunFrames(benchmark::State& state, platform::HWND window, int32_t start) {
  const int shown_before = platform::gfxtest::ShownFrames(GetD3DDevice());
  int32_t t = 0;
  for (auto _ : state) {
    UpdateTransition(start, start + t);
    PresentFrame(window);
    t = (t + 1) % kDuration;
  }
  const int shown = platform::gfxtest::ShownFrames(GetD3DDevice()) - shown_before;
  state.counters["shown"] = shown;
  if (static_cast<benchmark::IterationCount>(shown) != state.iterations()) state.SkipWithError("a frame was not drawn");
}

void BM_CrossFadeFrame(benchmark::State& state) {
  WithGraphics(state, [&](platform::HWND window) {
    const int32_t start = BeginTransition(1, kDuration, 0, 0);
    // The start is the frame clock's time, which has not run here: 0 is a start too.
    if (GetTransitionState().kind != 1) {
      state.SkipWithError("the cross-fade did not start");
      return;
    }
    RunFrames(state, window, start);
  });
}
BENCHMARK(BM_CrossFadeFrame)->ArgName("1080")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RuleTransitionFrame(benchmark::State& state) {
  WithGraphics(state, [&](platform::HWND window) {
    // As BeginRuleTransition leaves it: the old and new scenes read back, a rule ramp.
    TransitionState& s = GetTransitionState();
    s.oldPixels.assign(1024 * 640, 0xFFFF0000u);
    s.newPixels.assign(1024 * 640, 0xFF0000FFu);
    s.workPixels.assign(1024 * 640, 0);
    s.rulePixels.resize(1024 * 640);
    for (size_t i = 0; i < s.rulePixels.size(); ++i) s.rulePixels[i] = static_cast<uint32_t>((i % 1024) / 4) * 0x010101u;
    s.kind = kTransitionRule;
    s.duration = kDuration;
    RunFrames(state, window, 1);
  });
}
BENCHMARK(BM_RuleTransitionFrame)->ArgName("1080")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
