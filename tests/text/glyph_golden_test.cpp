// A golden frame of outlined text drawn from a bitmap font through the real atlas, the
// four-texture shader and the frame's bands: glyphs of text layer 0 under a band object of
// layer 40, glyphs of layer 1 over it, one line scaled from the font's size, one faded, and
// special glyphs. Compared with tests/golden/outlined_text.png within 2 per channel (the
// outlines sample between texels); the faces of the unscaled line are checked exactly.
// KIRTO_UPDATE_GOLDENS=1 writes the PNG afresh (look at it before committing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "platform/gfx/png.h"
#include "text/atlas_fixture.h"

namespace kirto {
namespace {

using testtext::AtlasTest;
using testtext::FontFile;

constexpr int kSize = 24;

// Coverage shapes of the font, anti-aliased at their edges.
std::vector<uint8_t> Shape(int kind, int w, int h) {
  std::vector<uint8_t> b(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float cx = x + 0.5f - w / 2.0f, cy = y + 0.5f - h / 2.0f;
      float r = std::sqrt(cx * cx + cy * cy);
      float v = 0;
      switch (kind) {
        case 0: v = 1.0f - std::abs(r - h * 0.32f) / 2.5f; break;                      // ring
        case 1: v = std::max(2.5f - std::abs(cx), 2.5f - std::abs(cy)) / 1.5f; break;  // cross
        case 2: v = 2.5f - std::abs(cx - cy) / 1.4f; break;                            // diagonal
        case 3: v = (h * 0.38f - std::max(std::abs(cx), std::abs(cy))) / 1.5f; break;  // square
        case 4: v = (x < 6 && y > 2) || (y > h - 7 && x < w - 3) ? 1.0f : 0.0f; break;  // L
        default: v = ((x / 4 + y / 4) % 2 == 0 && x > 1 && y > 1) ? 1.0f : 0.3f; break;  // chequer
      }
      b[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  return b;
}

std::vector<uint32_t> Backdrop(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y) * w + x] = 0xFF000000u | static_cast<uint32_t>(40 + x * 180 / w) << 16 |
                                          static_cast<uint32_t>(60 + y * 120 / h) << 8 | 150u;
  return p;
}

TEST_F(AtlasTest, OutlinedTextFromABitmapFont) {
  FontFile font;
  font.glyph_size = kSize;
  font.single_width = kSize / 2;
  for (int k = 0; k < 6; ++k) {
    font.glyphs.push_back({static_cast<uint16_t>(0x8281 + k), Shape(k, kSize, kSize)});
    font.glyphs.push_back({static_cast<uint16_t>(0x41 + k), Shape(k, kSize / 2, kSize)});
  }
  font.glyphs.push_back({0xFF41, Shape(0, kSize, kSize)});
  LoadFonts({{2, font}});

  const std::vector<uint32_t> back = Backdrop(1024, 640);
  uint32_t id = AddObjectFromPixels(back.data(), 1024, 640, kLayerBackground, 0);
  ASSERT_NE(id, 0u);
  GraphicObject* band = FindObjectById(AddColorObject(0, 0xA0102030u, 40, 0));
  ASSERT_NE(band, nullptr);
  SetObjectScaleXY(band, 60, 12, 0);
  SetObjectPosition(band, 200, -18, 0);

  struct Line {
    int32_t y, size, layer;
    uint32_t top, bottom, outline;
    int32_t alpha;
    bool single;
  } lines[] = {
      {100, 24, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF101010u, 255, false},
      {150, 36, 1, 0xFFFF4040u, 0xFFFF4040u, 0xFF000060u, 255, false},
      {220, 24, 0, 0xFFFFFFFFu, 0xFFFFE040u, 0xFF400000u, 160, true},
      {270, 30, 1, 0xFF40FF40u, 0xFF40FF40u, 0xFF000000u, 255, false},
  };
  for (const Line& l : lines) {
    int32_t x = 40;
    for (int k = 0; k < 12; ++k) {
      uint32_t code = l.single ? 0x41u + static_cast<uint32_t>(k % 6) : 0x8281u + static_cast<uint32_t>(k % 6);
      if (k == 11) code = 0xFF41;  // a special glyph of the text size: blank at 30 and 36
      const uint32_t text[4] = {l.top, l.top, l.bottom, l.bottom};
      const uint32_t outline[4] = {l.outline, l.outline, l.outline, l.outline};
      GlyphSprite* s = CreateGlyphSprite(code, text, outline, dc_, l.size, 2, l.layer);
      ASSERT_NE(s, nullptr);
      SetGlyphSpritePos(s, x, l.y);
      if (l.alpha != 255) SetGlyphSpriteAlpha(s, l.alpha, l.alpha, 255, 255);
      x += s->width + 4;
    }
  }
  std::vector<uint32_t> frame = DrawFrame();

  // Faces of the unscaled line on full coverage: the text colour exactly (the square's
  // centre).
  EXPECT_EQ(At(frame, 40 + 3 * 28 + 12, 100 + 8), 0xFFFFFFFFu);
  EXPECT_EQ(glyphs_.renders, 0);

  const std::filesystem::path path = std::filesystem::path(KIRTO_SOURCE_DIR) / "tests" / "golden" / "outlined_text.png";
  const char* update = std::getenv("KIRTO_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(platform::WritePng(path.string(), frame.data(), 1024, 640));
    return;
  }
  std::vector<uint32_t> golden;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::ReadPng(path.string(), &golden, &w, &h)) << path;
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 640);
  int off = 0;
  for (size_t i = 0; i < frame.size(); ++i)
    if (!testscene::Near(frame[i], golden[i], 2)) ++off;
  EXPECT_EQ(off, 0) << "pixels more than 2 off";
}

}  // namespace
}  // namespace kirto
