// Composing the sample game's first scene on the software device: a full-screen
// background, a character with a transparent ground and a half-clear panel, drawn as one
// normal frame (advance, layer bands, extras) and presented. A typical frame has 4 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_window.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "graphics/render/textures.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "platform/window.h"

namespace {

using namespace kirto;

platform::HWND OpenWindow() { return bench::OpenBenchWindow("KIRTOBENCHSCENE"); }

bool BuildScene() {
  std::vector<uint32_t> bg(1024 * 640);
  for (size_t i = 0; i < bg.size(); ++i) bg[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  std::vector<uint32_t> chara(200 * 400, 0);
  for (int y = 0; y < 400; ++y) {
    for (int x = 40; x < 160; ++x) chara[static_cast<size_t>(y) * 200 + x] = 0xFFC03048u;
  }
  std::vector<uint32_t> panel(1024 * 160, 0xA0102040u);
  uint32_t a = AddObjectFromPixels(bg.data(), 1024, 640, kLayerBackground, 1);
  uint32_t b = AddObjectFromPixels(chara.data(), 200, 400, kLayerCharacter, 2);
  uint32_t c = AddObjectFromPixels(panel.data(), 1024, 160, kLayerWindow, 3);
  if (!a || !b || !c) return false;
  FindObjectById(2)->live.x = 400;
  FindObjectById(2)->live.y = 220;
  FindObjectById(3)->live.y = 480;
  return true;
}

void BM_ComposeSampleScene(benchmark::State& state) {
  platform::HWND window = OpenWindow();
  if (window == nullptr || !StartupGraphics(window, "bench", kRenderModeWindowed)) {
    state.SkipWithError("no graphics");
    return;
  }
  if (!BuildScene()) {
    state.SkipWithError("the scene was not built");
  } else {
    for (auto _ : state) {
      // The character walks, so that every frame differs and is really shown.
      FindObjectById(2)->live.x = static_cast<float>(state.iterations() % 600);
      RenderFrame(1, 1, 1);
      PresentFrame(window);
    }
  }
  ShutdownGraphics();
  platform::DestroyWindow(window);
}
BENCHMARK(BM_ComposeSampleScene)->Unit(benchmark::kMillisecond);

}  // namespace
