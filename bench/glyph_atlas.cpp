// The glyph atlas on the software device with the real fonts (face 1 at 28 pixels):
// - a new line of 40 characters that no cell holds: rendered, copied into the pages,
//   uploaded by the changed rectangles and drawn once through the outline shader (which
//   brings the pages' alpha planes up to date); at most 2 ms.
// - the story frame: a background, two characters and 3 lines of 40 outlined glyphs from
//   real atlas pages, composed as a normal frame and presented; at most 3 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "glyph_stage.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "graphics/render/textures.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "platform/font.h"
#include "platform/window.h"
#include "text/fonts.h"
#include "text/glyph_atlas.h"

namespace {

using namespace kirto;

constexpr int kLine = 40;
constexpr int kSize = 28;

// The first-level kanji of leads 0x89 to 0x97, all of them assigned, as text holds them
// (first byte low).
std::vector<uint32_t> Kanji() {
  std::vector<uint32_t> codes;
  for (uint32_t lead = 0x89; lead <= 0x97; ++lead)
    for (uint32_t trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) codes.push_back(lead | trail << 8);
  return codes;
}

// The graphics, the atlas and a device context holding face 1 at 28 pixels.
struct Stage : bench::GlyphStage {
  bool Open() { return GlyphStage::Open("KIRTOBENCHGLYPHS", kSize); }

  GlyphSprite* Glyph(uint32_t code, int32_t x, int32_t y) {
    const uint32_t text[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t outline[4] = {0xFF302010u, 0xFF302010u, 0xFF302010u, 0xFF302010u};
    GlyphSprite* s = CreateGlyphSprite(code, text, outline, dc, kSize, 1, 0);
    SetGlyphSpritePos(s, x, y);
    return s;
  }
};

void BM_NewLineOf40Glyphs(benchmark::State& state) {
  Stage stage;
  if (!stage.Open()) {
    state.SkipWithError("no graphics or no face 1");
    return;
  }
  const std::vector<uint32_t> codes = Kanji();
  size_t next = 0;
  std::vector<GlyphSprite*> line(kLine);
  platform::IDirect3DDevice9* d = GetD3DDevice();
  uint64_t filled = GlyphCellsFilled();
  for (auto _ : state) {
    // The codes come round again only after far more cells than the atlas holds, so each
    // line is rendered afresh into released cells.
    for (int i = 0; i < kLine; ++i) {
      line[static_cast<size_t>(i)] = stage.Glyph(codes[next], 40 + i * 24, 500);
      next = (next + 1) % codes.size();
    }
    d->BeginScene();
    DrawGlyphLayerD3D(0, 1, 0);
    d->EndScene();
    for (GlyphSprite* s : line) DestroyGlyphSprite(s);
    CollectDeletedGlyphSprites();
  }
  state.counters["cells per line"] =
      static_cast<double>(GlyphCellsFilled() - filled) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_NewLineOf40Glyphs)->Unit(benchmark::kMillisecond);

std::vector<uint32_t> Character(std::mt19937& rng) {
  std::vector<uint32_t> p(450 * 620);
  for (int y = 0; y < 620; ++y) {
    for (int x = 0; x < 450; ++x) {
      double dx = (x - 225) / 200.0, dy = (y - 330) / 290.0;
      double r = std::sqrt(dx * dx + dy * dy);
      uint32_t a = r < 0.95 ? 255 : (r < 1.0 ? static_cast<uint32_t>((1.0 - r) * 20 * 255) : 0);
      p[static_cast<size_t>(y) * 450 + x] = a << 24 | (rng() & 0xFFFFFF);
    }
  }
  return p;
}

void BM_StoryFrameWithAtlasText(benchmark::State& state) {
  Stage stage;
  if (!stage.Open()) {
    state.SkipWithError("no graphics or no face 1");
    return;
  }
  std::mt19937 rng(7);
  std::vector<uint32_t> bg(1024 * 640);
  for (uint32_t& p : bg) p = 0xFF000000u | (rng() & 0xFFFFFF);
  const std::vector<uint32_t> chara = Character(rng);
  if (!AddObjectFromPixels(bg.data(), 1024, 640, kLayerBackground, 1) ||
      !AddObjectFromPixels(chara.data(), 450, 620, kLayerCharacter, 2) ||
      !AddObjectFromPixels(chara.data(), 450, 620, kLayerCharacter, 3)) {
    state.SkipWithError("the scene was not built");
    return;
  }
  FindObjectById(3)->live.x = 520;
  const std::vector<uint32_t> codes = Kanji();
  for (int line = 0; line < 3; ++line)
    for (int i = 0; i < kLine; ++i)
      if (stage.Glyph(codes[static_cast<size_t>(line * kLine + i) * 7 % codes.size()], 24 + i * 24, 460 + line * 40) ==
          nullptr) {
        state.SkipWithError("a glyph had no sprite");
        return;
      }
  RenderFrame(1, 1, 1);  // the pages go up once
  int frame = 0;
  for (auto _ : state) {
    // The characters sway, so that every frame differs and is really shown (a counter of
    // our own: the state's iteration count stays put inside the loop).
    float dx = static_cast<float>(++frame % 8);
    FindObjectById(2)->live.x = 60 + dx;
    FindObjectById(3)->live.x = 520 - dx;
    RenderFrame(1, 1, 1);
    PresentFrame(stage.window);
  }
}
BENCHMARK(BM_StoryFrameWithAtlasText)->Unit(benchmark::kMillisecond);

}  // namespace
