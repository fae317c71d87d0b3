// A message line of 140 characters with ruby written into a text box and revealed: the
// layout, the sprites and one reveal step, with every glyph already in the atlas (the
// renders are excluded); at most 1 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "platform/encoding.h"
#include "platform/window.h"
#include "text/glyph_atlas.h"
#include "text/text_box.h"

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
    wc.lpszClassName = "KIRTOBENCHTEXT";
    return platform::RegisterClassEx(wc);
  }();
  if (!registered) return nullptr;
  platform::RECT outer{0, 0, 1024, 640};
  platform::AdjustWindowRectEx(&outer, 0x90CB0000, platform::FALSE, 0);
  return platform::CreateWindowEx(0, "KIRTOBENCHTEXT", "text", 0x90CB0000, 0, 0, outer.right - outer.left,
                                  outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
}

// 10 groups of 14 characters: 11 plain kana, then a ruby group over 3 kanji (140 in all).
std::string Line() {
  std::string utf8;
  for (int i = 0; i < 10; ++i) utf8 += "これはながいぶんしょう\\{世界中|せかいじゅう}";
  std::string sjis;
  platform::Utf8ToCp932(utf8, sjis);
  return sjis;
}

void BM_MessageLineWithRuby(benchmark::State& state) {
  platform::HWND window = OpenWindow();
  if (window == nullptr || !StartupGraphics(window, "bench", kRenderModeWindowed)) {
    state.SkipWithError("no graphics");
    return;
  }
  InitTextSystem();
  TextBoxDefinition d;
  d.id = 1;
  d.x = 60;
  d.y = 420;
  d.width = 900;
  d.height = 200;
  d.size = 28;
  d.pitch = 28;
  d.linePitch = 36;
  d.rubyOn = 1;
  d.rubySize = 14;
  d.rubyOffset = 16;
  for (uint32_t& c : d.textColours) c = 0xFFFFFF;
  AddTextBox(d, 0);
  TextBox* box = FindTextBox(1);
  const std::string line = Line();
  // The first write renders every glyph into the atlas; the timed ones only hit its cells.
  PutTextBoxString(box, line.c_str(), 1);
  int written = 0;
  for (auto _ : state) {
    ClearTextBox(box);
    written = PutTextBoxString(box, line.c_str(), 1);
    StartTextReveal(box);
    UpdateTextReveals();
    CollectDeletedGlyphSprites();
  }
  state.counters["characters"] = written;
  ShutdownTextSystem();
  ShutdownGraphics();
  platform::DestroyWindow(window);
}
BENCHMARK(BM_MessageLineWithRuby)->Unit(benchmark::kMicrosecond);

}  // namespace
