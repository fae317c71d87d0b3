// Prepared outlines against the shader that draws them otherwise: the same frame, pixel for
// pixel, over a table of glyphs, sizes, outline colours, alphas and positions, and when a
// neighbouring cell is filled after an outline was prepared.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "text/atlas_fixture.h"
#include "text/glyph_outline.h"

namespace kirto {
namespace {

using testtext::AtlasTest;
using testtext::FontFile;

// Anti-aliased shapes, so that the outline samples fall between texel values.
std::vector<uint8_t> Ring(int w, int h) {
  std::vector<uint8_t> b(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float cx = x + 0.5f - w / 2.0f, cy = y + 0.5f - h / 2.0f;
      float v = 1.0f - std::abs(std::sqrt(cx * cx + cy * cy) - h * 0.3f) / 2.5f;
      b[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  return b;
}

class OutlineTest : public AtlasTest {
 protected:
  void TearDown() override {
    SetPreparedGlyphOutlines(true);
    AtlasTest::TearDown();
  }

  // The layer drawn over a coloured clear, the prepared outlines on or off.
  std::vector<uint32_t> Draw(bool prepared) {
    SetPreparedGlyphOutlines(prepared);
    GetD3DDevice()->Clear(0, nullptr, platform::D3DCLEAR_TARGET, 0xFF5080A0u, 1.0f, 0);
    GetD3DDevice()->BeginScene();
    DrawGlyphLayerD3D(0, 1, 0);
    GetD3DDevice()->EndScene();
    return BackBuffer();
  }

  void ExpectSameFrames(const char* what) {
    const std::vector<uint32_t> reference = Draw(false);
    const std::vector<uint32_t> prepared = Draw(true);
    ASSERT_EQ(reference.size(), prepared.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
      if ((reference[i] | 0xFF000000u) != (prepared[i] | 0xFF000000u) && differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << what << ": first at " << first % 1024 << ", " << first / 1024;
    // The frame really has outlines: something differs from the clear.
    size_t drawn = 0;
    for (uint32_t p : prepared) drawn += (p | 0xFF000000u) != 0xFF5080A0u;
    EXPECT_GT(drawn, 0u) << what;
  }
};

TEST_F(OutlineTest, PreparedOutlinesDrawTheShadersPixels) {
  FontFile font;
  font.glyph_size = 24;
  font.single_width = 12;
  font.glyphs.push_back({0x8281, Ring(24, 24)});
  font.glyphs.push_back({0x41, Ring(12, 24)});
  LoadFonts({{2, font}});

  struct Case {
    uint32_t code;
    int32_t size;
    FontStyle style;  // 2: the bitmap font, else the box source
    uint32_t outline[4];
    int32_t alpha[4];
    int32_t x, y;
  } cases[] = {
      {0x8281, 24, 2, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}, {255, 255, 255, 255}, 10, 10},
      {0x41, 24, 2, {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u}, {255, 255, 255, 255}, 60, 13},
      {0x8281, 30, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}, {255, 255, 255, 255}, 100, 7},
      {0x8281, 24, 2, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}, {160, 160, 255, 255}, 150, 10},
      {0x8282, 12, 1, {0xFF400000u, 0xFF400000u, 0xFF400000u, 0xFF400000u}, {255, 255, 255, 255}, 300, 301},
      {0x8283, 20, 1, {0xFF000060u, 0xFF600000u, 0xFF006000u, 0xFF000000u}, {255, 255, 255, 255}, 331, 17},
      {0x42, 28, 1, {0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u}, {255, 255, 255, 255}, 1000, 620},
      {0x8284, 40, 1, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}, {255, 255, 255, 255}, 420, 200},
      {0x8285, 54, 1, {0xFF203040u, 0xFF203040u, 0xFF203040u, 0xFF203040u}, {255, 255, 255, 255}, 500, 100},
      {0x8286, 80, 1, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}, {255, 255, 255, 255}, 600, 300},
      {0x8287, 120, 1, {0xFF800080u, 0xFF800080u, 0xFF800080u, 0xFF800080u}, {200, 255, 255, 90}, 800, 400},
      {0x8288, 250, 1, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}, {255, 255, 255, 255}, 20, 350},
  };
  for (const Case& c : cases) {
    glyphs_.box_w = c.size * 2 / 3;
    glyphs_.box_h = c.size * 3 / 4;
    glyphs_.origin_x = 1;
    glyphs_.origin_y = c.size * 3 / 4;
    const uint32_t text[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    GlyphSprite* s = CreateGlyphSprite(c.code, text, c.outline, dc_, c.size, c.style, 0);
    ASSERT_NE(s, nullptr) << c.code;
    SetGlyphSpritePos(s, c.x, c.y);
    SetGlyphSpriteAlpha(s, c.alpha[0], c.alpha[1], c.alpha[2], c.alpha[3]);
  }
  ExpectSameFrames("the table");
}

TEST_F(OutlineTest, ANeighbourFilledLaterChangesThePreparedOutline) {
  // At size 80 the axial samples reach into the next cell's glyph.
  glyphs_.box_w = 76;
  glyphs_.box_h = 70;
  glyphs_.origin_x = 0;
  glyphs_.origin_y = 74;
  GlyphSprite* first = Make(0x8281, 80);
  ASSERT_NE(first, nullptr);
  SetGlyphSpritePos(first, 100, 100);
  ExpectSameFrames("alone");
  GlyphSprite* second = Make(0x8282, 80);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->page, first->page);
  SetGlyphSpritePos(second, 300, 100);
  ExpectSameFrames("with its neighbour");
}

}  // namespace
}  // namespace kirto
