// 60 outlined glyphs of face 1 at 28 pixels over a full-screen background, composed and
// presented, against pixman compositing the same glyphs (the two outline passes and the
// face, each a mask over a solid colour) in the same run. The glyphs' own figure is the
// frame less the same frame without text (BM_BackgroundOnly); it is to be no slower than
// BM_PixmanSixtyOutlinedGlyphs, which draws the glyphs alone into a frame that stays in
// cache. BM_PixmanFrame and BM_PixmanBackgroundOnly compose the whole scene as the player
// does (the background copied, the glyphs, the frame copied out as a present copies it),
// so their difference is pixman's figure for the glyphs in the same frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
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
#include "text/glyph_outline.h"

namespace {

using namespace kirto;

constexpr int kGlyphs = 60;
constexpr int kSize = 28;

std::vector<uint32_t> Codes() {
  std::vector<uint32_t> codes;
  for (uint32_t trail = 0x40; codes.size() < kGlyphs; ++trail)
    if (trail != 0x7F) codes.push_back(0x89 | trail << 8);
  return codes;
}

struct Stage : bench::GlyphStage {
  std::vector<GlyphSprite*> sprites;

  bool Open(bool text) {
    if (!GlyphStage::Open("KIRTOBENCHOUTLINES", kSize)) return false;
    std::mt19937 rng(7);
    std::vector<uint32_t> bg(1024 * 640);
    for (uint32_t& p : bg) p = 0xFF000000u | (rng() & 0xFFFFFF);
    if (!AddObjectFromPixels(bg.data(), 1024, 640, kLayerBackground, 1)) return false;
    if (!text) return true;
    const std::vector<uint32_t> codes = Codes();
    const uint32_t face[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t outline[4] = {0xFF302010u, 0xFF302010u, 0xFF302010u, 0xFF302010u};
    for (int i = 0; i < kGlyphs; ++i) {
      GlyphSprite* s = CreateGlyphSprite(codes[static_cast<size_t>(i)], face, outline, dc, kSize, 1, 0);
      if (s == nullptr) return false;
      SetGlyphSpritePos(s, 24 + (i % 30) * 32, 460 + (i / 30) * 40);
      sprites.push_back(s);
    }
    return true;
  }
};

void RunFrames(benchmark::State& state, bool text) {
  Stage stage;
  if (!stage.Open(text)) {
    state.SkipWithError("no graphics or no face 1");
    return;
  }
  RenderFrame(1, 1, 1);
  int frame = 0;
  for (auto _ : state) {
    // The background steps a pixel each frame, so that every frame differs and is shown.
    FindObjectById(1)->live.x = static_cast<float>(++frame % 2);
    RenderFrame(1, 1, 1);
    PresentFrame(stage.window);
  }
}

void BM_SixtyOutlinedGlyphs(benchmark::State& state) { RunFrames(state, true); }
void BM_BackgroundOnly(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_SixtyOutlinedGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackgroundOnly)->Unit(benchmark::kMicrosecond);

// The same glyphs from the same atlas pages as pixman masks, composited onto a 1024 x 640
// frame.
struct PixmanGlyphs {
  struct Masks {
    std::vector<uint32_t> pixels[3];
    std::vector<uint8_t> alpha[3];  // pixman's fast paths take a8 masks
    pixman_image_t* image[3] = {};
  };
  const Stage& stage;
  std::vector<Masks> pages;
  pixman_image_t* outline_fill = nullptr;
  pixman_image_t* white_fill = nullptr;

  explicit PixmanGlyphs(const Stage& s) : stage(s), pages(kGlyphAtlasPages) {
    std::vector<bool> made(kGlyphAtlasPages, false);
    for (GlyphSprite* g : stage.sprites) {
      const size_t pi = static_cast<size_t>(g->page);
      Masks& m = pages[pi];
      const GlyphAtlasPage& page = GlyphAtlasPageAt(g->page);
      if (!made[pi]) {
        m.pixels[0] = page.pixels;
        m.pixels[1].assign(256 * 256, 0);
        m.pixels[2].assign(256 * 256, 0);
        made[pi] = true;
      }
      const int x0 = static_cast<int>(g->u[0] * 256), y0 = static_cast<int>(g->v[0] * 256);
      PrepareGlyphOutline(page.pixels.data(), x0, y0, g->right - g->left, g->bottom - g->top, g->u[0], g->u[1],
                          g->v[0], g->v[2], OutlineOffsetsOf(g->diagonalOffset, g->axialOffset), m.pixels[1].data(),
                          m.pixels[2].data());
    }
    for (size_t pi = 0; pi < pages.size(); ++pi) {
      if (!made[pi]) continue;
      for (int k = 0; k < 3; ++k) {
        Masks& m = pages[pi];
        m.alpha[k].resize(256 * 256);
        for (size_t i = 0; i < m.alpha[k].size(); ++i) m.alpha[k][i] = static_cast<uint8_t>(m.pixels[k][i] >> 24);
        m.image[k] =
            pixman_image_create_bits(PIXMAN_a8, 256, 256, reinterpret_cast<uint32_t*>(m.alpha[k].data()), 256);
      }
    }
    const pixman_color_t outline = {0x3030, 0x2020, 0x1010, 0xFFFF}, white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    outline_fill = pixman_image_create_solid_fill(&outline);
    white_fill = pixman_image_create_solid_fill(&white);
  }
  ~PixmanGlyphs() {
    pixman_image_unref(outline_fill);
    pixman_image_unref(white_fill);
    for (Masks& m : pages)
      for (pixman_image_t* image : m.image)
        if (image != nullptr) pixman_image_unref(image);
  }
  void Draw(pixman_image_t* dst) const {
    for (int pass : {1, 2, 0}) {
      for (GlyphSprite* g : stage.sprites) {
        const int x0 = static_cast<int>(g->u[0] * 256), y0 = static_cast<int>(g->v[0] * 256);
        pixman_image_composite32(PIXMAN_OP_OVER, pass == 0 ? white_fill : outline_fill,
                                 pages[static_cast<size_t>(g->page)].image[pass], dst, 0, 0, x0, y0, g->left, g->top,
                                 g->right - g->left, g->bottom - g->top);
      }
    }
  }
};

void BM_PixmanSixtyOutlinedGlyphs(benchmark::State& state) {
  Stage stage;
  if (!stage.Open(true)) {
    state.SkipWithError("no graphics or no face 1");
    return;
  }
  std::vector<uint32_t> frame(1024 * 640, 0xFF406080u);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1024, 640, frame.data(), 1024 * 4);
  const PixmanGlyphs glyphs(stage);
  for (auto _ : state) {
    glyphs.Draw(dst);
    benchmark::DoNotOptimize(frame.data());
  }
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanSixtyOutlinedGlyphs)->Unit(benchmark::kMicrosecond);

// The whole scene by pixman: the background copied into the frame (stepping a pixel each
// frame, as the player's does), the glyphs, and the frame copied out as a present does.
void PixmanScene(benchmark::State& state, bool text) {
  Stage stage;
  if (!stage.Open(true)) {
    state.SkipWithError("no graphics or no face 1");
    return;
  }
  std::mt19937 rng(7);
  std::vector<uint32_t> bg(1024 * 640);
  for (uint32_t& p : bg) p = 0xFF000000u | (rng() & 0xFFFFFF);
  std::vector<uint32_t> frame(1024 * 640, 0), shown(1024 * 640, 0);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1024, 640, bg.data(), 1024 * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1024, 640, frame.data(), 1024 * 4);
  const PixmanGlyphs glyphs(stage);
  int step = 0;
  for (auto _ : state) {
    const int x = ++step % 2;
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, x, 0, 1024 - x, 640);
    if (text) glyphs.Draw(dst);
    std::memcpy(shown.data(), frame.data(), frame.size() * 4);
    benchmark::DoNotOptimize(shown.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void BM_PixmanFrame(benchmark::State& state) { PixmanScene(state, true); }
void BM_PixmanBackgroundOnly(benchmark::State& state) { PixmanScene(state, false); }
BENCHMARK(BM_PixmanFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanBackgroundOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
