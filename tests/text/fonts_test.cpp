// The style table and the placement of one character in its cell, against a fake glyph
// source whose pixels are known.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "text/fonts.h"

namespace kirto {
namespace {

using platform::GLYPHMETRICS;

// Plays the font side of RenderGlyphBitmap from values a test sets beforehand. GlyphOutline
// follows the two-step use of GDI's GetGlyphOutline: a call without a buffer fills the metrics and
// returns the byte count, a call with one copies the rows.
class FakeGlyphs final : public GlyphSource {
 public:
  int ascent = 0;
  GLYPHMETRICS metrics;
  std::vector<uint8_t> bits;  // rows padded to 4 bytes, levels 0 to 64
  bool fail = false;
  uint32_t asked_code = 0;

  int Ascent(platform::HDC) override { return ascent; }
  uint32_t GlyphOutline(platform::HDC, uint32_t code, GLYPHMETRICS* gm, uint32_t size, void* buffer) override {
    // Recorded before the failure check, so a test can read the code even when the outline is
    // refused.
    asked_code = code;
    if (fail) return platform::GDI_ERROR;
    *gm = metrics;
    // An empty bitmap answers 0 bytes, as a space does, while its metrics are still filled in.
    if (bits.empty() || buffer == nullptr || size == 0) return static_cast<uint32_t>(bits.size());
    if (size < bits.size()) return platform::GDI_ERROR;
    std::memcpy(buffer, bits.data(), bits.size());
    return static_cast<uint32_t>(bits.size());
  }

  // A box of w x h whose level at (x, y) is 1 + y x w + x (below 64), rows padded.
  void Box(int w, int h, int origin_x, int origin_y) {
    metrics.gmBlackBoxX = static_cast<uint32_t>(w);
    metrics.gmBlackBoxY = static_cast<uint32_t>(h);
    metrics.gmptGlyphOrigin = {origin_x, origin_y};
    // Rounds the row up to a multiple of 4 bytes: w 3 gives 4, w 10 gives 12, w 4 stays 4.
    int pitch = (w + 3) & ~3;
    bits.assign(static_cast<size_t>(pitch * h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bits[static_cast<size_t>(y * pitch + x)] = static_cast<uint8_t>((1 + y * w + x) % 64);
  }
};

// Any non-null context: the fake ignores it.
platform::HDC FakeDC() { return reinterpret_cast<platform::HDC>(uintptr_t{0x10}); }

class GlyphCell : public ::testing::Test {
 protected:
  void SetUp() override { SetGlyphSource(&fake_); }
  // The source points at a member of the fixture, so it is withdrawn before the fixture is
  // destroyed.
  void TearDown() override { SetGlyphSource(nullptr); }

  // Height comes before width, as in RenderGlyphBitmap; the returned cell is row-major without
  // padding, so pixel (x, y) is at y * w + x.
  std::vector<uint8_t> Render(int h, int w, bool double_byte = true, uint32_t code = 0xA082) {
    std::vector<uint8_t> cell(static_cast<size_t>(h * w), 0xEE);  // stale pixels must go
    RenderGlyphBitmap(double_byte, h, w, code, cell.data(), FakeDC());
    return cell;
  }
  // The fake's level at (x, y) as the cell shows it.
  static uint8_t Shown(int w, int x, int y) { return static_cast<uint8_t>(((1 + y * w + x) % 64) * 4); }

  FakeGlyphs fake_;
};

TEST_F(GlyphCell, LevelsBecomeCoverage) {
  fake_.ascent = 10;
  fake_.Box(4, 1, 0, 10);
  // Replaces the pattern of Box, which stops at 63. Levels are scaled by 4, so 63 gives 252, but
  // the full level 64 would give 256 and has to end as 255.
  fake_.bits = {64, 63, 1, 0};
  std::vector<uint8_t> cell = Render(2, 4);
  EXPECT_EQ(cell, (std::vector<uint8_t>{255, 252, 4, 0, 0, 0, 0, 0}));
}

TEST_F(GlyphCell, CodeReachesTheFontLeadByteHigh) {
  fake_.fail = true;
  Render(4, 4, true, 0xA082);
  // A double-byte code has its two bytes swapped; a single-byte one keeps only its low byte, so
  // 0x1241 asks for 0x41.
  EXPECT_EQ(fake_.asked_code, 0x82A0u);
  Render(4, 4, false, 0x1241);
  EXPECT_EQ(fake_.asked_code, 0x41u);
}

TEST_F(GlyphCell, PlacementInTheCell) {
  struct Case {
    const char* what;
    int box_w, box_h, origin_x, origin_y, ascent;
    int cell_h, cell_w;
    int left, top, rows, columns, first_x, first_y;  // where the box lands; its first source pixel
  };
  // The box wants column origin_x and row ascent - origin_y: "inside" gives column 1, row 10 - 8 =
  // 2. A box past the right or bottom edge is moved back: 6 + 3 exceeds 8, so left becomes 5. A
  // negative start costs size instead: row 10 - 12 = -2 leaves 4 - 2 = 2 rows, still read from
  // source row 0.
  const Case cases[] = {
      {"inside", 3, 2, 1, 8, 10, 8, 8, 1, 2, 2, 3, 0, 0},
      {"wider than the cell keeps the left columns", 10, 2, 1, 10, 10, 4, 6, 0, 0, 2, 6, 0, 0},
      {"right edge pulls left", 3, 2, 6, 10, 10, 4, 8, 5, 0, 2, 3, 0, 0},
      {"negative origin x drops the right columns", 3, 2, -2, 10, 10, 4, 8, 0, 0, 2, 1, 0, 0},
      {"taller than the cell keeps the top rows", 2, 9, 0, 10, 10, 4, 4, 0, 0, 4, 2, 0, 0},
      {"below the cell pulls up", 2, 3, 0, 2, 10, 6, 4, 0, 3, 3, 2, 0, 0},
      {"above the ascent keeps the top rows at the top", 2, 4, 0, 12, 10, 6, 4, 0, 0, 2, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.ascent = c.ascent;
    fake_.Box(c.box_w, c.box_h, c.origin_x, c.origin_y);
    std::vector<uint8_t> cell = Render(c.cell_h, c.cell_w);
    for (int y = 0; y < c.cell_h; ++y) {
      for (int x = 0; x < c.cell_w; ++x) {
        // Pixels outside the rectangle must be 0, which also proves that the 0xEE fill was
        // cleared.
        bool in = x >= c.left && x < c.left + c.columns && y >= c.top && y < c.top + c.rows;
        uint8_t want = in ? Shown(c.box_w, c.first_x + x - c.left, c.first_y + y - c.top) : 0;
        ASSERT_EQ(cell[static_cast<size_t>(y * c.cell_w + x)], want) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(GlyphCell, ShortBitmapSitsAtTheBottomOfItsBox) {
  // The outline claims 5 rows but the bitmap holds 3: they move down by the difference.
  fake_.ascent = 10;
  fake_.Box(4, 3, 0, 10);
  // Must follow Box, which sets this height itself. The box starts at row 0, so the 5 - 3 missing
  // rows put the bitmap in rows 2 to 4.
  fake_.metrics.gmBlackBoxY = 5;
  std::vector<uint8_t> cell = Render(8, 4);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(cell[static_cast<size_t>(y * 4)], y >= 2 && y < 5 ? Shown(4, 0, y - 2) : 0);
}

TEST_F(GlyphCell, BlankAndFailedGlyphsClearTheCell) {
  fake_.Box(0, 0, 0, 0);  // a space: no bitmap
  EXPECT_EQ(Render(3, 3), std::vector<uint8_t>(9, 0));
  fake_.fail = true;
  EXPECT_EQ(Render(3, 3), std::vector<uint8_t>(9, 0));
  std::vector<uint8_t> cell(9, 0xEE);
  // Without a device context the cell must still be cleared.
  RenderGlyphBitmap(true, 3, 3, 0xA082, cell.data(), nullptr);
  EXPECT_EQ(cell, std::vector<uint8_t>(9, 0));
}

TEST(StyleFonts, StyleTable) {
  struct Case {
    FontStyle style;
    bool font;
    int face;
    int weight;
    int italic;
    int pitch;
  };
  // The low 16 bits pick the face, 1 to 6; 0x10000 adds bold and 0x20000 italic, so 0x30004 is
  // face 4 with both. A flag without a face, such as 0x10000, is refused.
  const Case cases[] = {
      {1, true, 1, 400, 0, 0x31},
      {0x10002, true, 2, 700, 0, 0x32},
      {0x20003, true, 3, 400, 1, 0x11},
      {0x30004, true, 4, 700, 1, 0x12},
      {5, true, 5, 700, 0, 0x32},  // the UI faces are always bold
      {0x10005, true, 5, 700, 0, 0x32},
      {6, true, 6, 700, 0, 0x32},
      {0, false, 0, 0, 0, 0},
      {7, false, 0, 0, 0, 0},
      {0x10000, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    platform::LOGFONT lf;
    ASSERT_EQ(StyleLogFont(c.style, 28, &lf), c.font);
    if (!c.font) {
      EXPECT_EQ(CreateStyleFont(c.style, 28), nullptr);
      continue;
    }
    EXPECT_EQ(lf.lfFaceIndex, c.face);
    // In a LOGFONT a negative height asks for the character height rather than the cell height.
    EXPECT_EQ(lf.lfHeight, -28);
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_EQ(lf.lfItalic, c.italic);
    EXPECT_EQ(lf.lfPitchAndFamily, c.pitch);
    EXPECT_EQ(lf.lfCharSet, 128);
    EXPECT_EQ(lf.lfOutPrecision, 3);
    EXPECT_EQ(lf.lfClipPrecision, 2);
    EXPECT_EQ(lf.lfQuality, 5);
  }
}

TEST(StyleFonts, DefaultFontKeepsStyleAndSize) {
  ASSERT_EQ(SelectDefaultFont(0x10002, 24), 1);
  EXPECT_NE(DefaultFontDC(), nullptr);
  EXPECT_EQ(DefaultFontSize(), 24);
  EXPECT_EQ(DefaultFontStyle(), 0x10002u);
  // A failed replacement leaves no default font at all.
  EXPECT_EQ(SelectDefaultFont(7, 24), 0);
  EXPECT_EQ(DefaultFontDC(), nullptr);
  EXPECT_EQ(DefaultFontSize(), 0);
  // The failed selection left nothing to free, so a font is selected again before FreeDefaultFont
  // is tried.
  ASSERT_EQ(SelectDefaultFont(1, 28), 1);
  FreeDefaultFont();
  EXPECT_EQ(DefaultFontDC(), nullptr);
  EXPECT_EQ(DefaultFontSize(), 0);
  FreeDefaultFont();  // twice is harmless
}

}  // namespace
}  // namespace kirto
