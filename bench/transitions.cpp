// Transition frames on the software device at 1024 x 640: a cross-fade frame (15 two-texture
// quads) should take at most 3 ms; a rule-transition frame (the rule blend of three 1024 x
// 640 pictures, the 15 tile uploads and the draw) at most 5 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "graphics/frame/frame_composition.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/transition.h"
#include "platform/window.h"

namespace {

using namespace kirto;

platform::LRESULT Proc(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
  return platform::DefWindowProc(w, m, wp, lp);
}

platform::HWND OpenWindow() {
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
  return platform::CreateWindowEx(0, "KIRTOBENCHTRANSITION", "transition", 0x90CB0000, 0, 0,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, nullptr,
                                  nullptr);
}

template <typename Body>
void WithGraphics(benchmark::State& state, Body body) {
  platform::HWND window = OpenWindow();
  if (window == nullptr || !StartupGraphics(window, "bench", kRenderModeWindowed)) {
    state.SkipWithError("no graphics");
    return;
  }
  std::vector<uint32_t> bg(1024 * 640);
  for (size_t i = 0; i < bg.size(); ++i) bg[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  AddObjectFromPixels(bg.data(), 1024, 640, kLayerBackground, 1);
  body();
  EndTransition();
  ShutdownGraphics();
  platform::DestroyWindow(window);
}

void BM_CrossFadeFrame(benchmark::State& state) {
  WithGraphics(state, [&] {
    int32_t start = BeginTransition(1, 1000000, 0, 0);
    int32_t t = 0;
    for (auto _ : state) UpdateTransition(start, start + (t++ % 1000));
  });
}
BENCHMARK(BM_CrossFadeFrame)->Unit(benchmark::kMillisecond);

void BM_RuleTransitionFrame(benchmark::State& state) {
  WithGraphics(state, [&] {
    TransitionState& s = GetTransitionState();
    s.oldPixels.assign(1024 * 640, 0xFFFF0000u);
    s.newPixels.assign(1024 * 640, 0xFF0000FFu);
    s.workPixels.assign(1024 * 640, 0);
    s.rulePixels.resize(1024 * 640);
    for (size_t i = 0; i < s.rulePixels.size(); ++i) s.rulePixels[i] = static_cast<uint32_t>((i % 1024) / 4) * 0x010101u;
    s.kind = kTransitionRule;
    s.duration = 1000000;
    int32_t t = 0;
    for (auto _ : state) UpdateTransition(0, (t++ * 977) % 1000000);
  });
}
BENCHMARK(BM_RuleTransitionFrame)->Unit(benchmark::kMillisecond);

}  // namespace
