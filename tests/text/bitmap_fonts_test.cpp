// Bitmap fonts: which file serves which style and size, the copy into a cell, and files
// whose header or records cannot be trusted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files_harness.h"
#include "fixture/font_files.h"
#include "text/bitmap_font_file.h"
#include "text/fonts.h"

namespace kirto {
namespace {

using fixture::FontDataGlyph;
using fixture::FontDataHeader;
using fixture::PatternGlyph;
using fixture::WriteFontData;

std::string FontName(int n) {
  char name[16];
  std::snprintf(name, sizeof(name), "fontdata.%03d", n);
  return name;
}

// A font of the glyph size with 'A' (single width 5), 0x7981 and the special glyph 0xFF41.
std::vector<uint8_t> SmallFont(int32_t size, uint8_t seed) {
  return WriteFontData({size, 5}, {{'A', PatternGlyph(5, size, seed)},
                                   {0x7981, PatternGlyph(size, size, static_cast<uint8_t>(seed + 1))},
                                   {0xFF41, PatternGlyph(size, size, static_cast<uint8_t>(seed + 2))}});
}

class BitmapFonts : public testing::GameFolderTest {
 protected:
  void TearDown() override {
    FreeBitmapFonts();
    GameFolderTest::TearDown();
  }
  void Put(int n, const std::vector<uint8_t>& bytes) { game_.Write(FontName(n), bytes); }
};

TEST_F(BitmapFonts, StyleNumberChoosesTheFile) {
  Put(3, SmallFont(16, 10));
  ASSERT_EQ(LoadBitmapFonts(), 1);
  EXPECT_TRUE(HasBitmapGlyph(3, 'A'));
  EXPECT_FALSE(HasBitmapGlyph(1, 'A'));  // style 1 is drawn from face 1
  EXPECT_FALSE(HasBitmapGlyph(0x10003, 'A'));

  // The font's glyph size replaces the one asked for.
  int size = 40, bytes = 0, width = 0;
  const uint8_t* g = FindBitmapGlyph(3, 0x7981, &size, &bytes, &width);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(bytes, 256);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(std::vector<uint8_t>(g, g + 256), PatternGlyph(16, 16, 11));
  size = 40;
  g = FindBitmapGlyph(3, 'A', &size, &bytes, &width);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(bytes, 80);
  EXPECT_EQ(std::vector<uint8_t>(g, g + 80), PatternGlyph(5, 16, 10));
  EXPECT_EQ(FindBitmapGlyph(3, 'B', &size, &bytes, &width), nullptr);  // a missing glyph draws blank
  EXPECT_EQ(FindBitmapGlyph(1, 'A', &size, &bytes, &width), nullptr);
}

TEST_F(BitmapFonts, SpecialGlyphsComeByGlyphSize) {
  Put(3, SmallFont(16, 10));
  Put(5, SmallFont(24, 50));
  ASSERT_EQ(LoadBitmapFonts(), 1);
  EXPECT_TRUE(HasBitmapGlyph(99, 0xFF41));  // any style may name one
  int size = 24, bytes = 0;
  const uint8_t* g = FindBitmapGlyph(1, 0xFF41, &size, &bytes, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(bytes, 24 * 24);
  EXPECT_EQ(std::vector<uint8_t>(g, g + 24 * 24), PatternGlyph(24, 24, 52));
  size = 20;  // no font of that size: the glyph is blank
  EXPECT_EQ(FindBitmapGlyph(1, 0xFF41, &size, &bytes, nullptr), nullptr);
  EXPECT_EQ(size, 20);
}

TEST_F(BitmapFonts, NoFontsNoGlyphs) {
  ASSERT_EQ(LoadBitmapFonts(), 1);
  int size = 16;
  EXPECT_EQ(FindBitmapGlyph(0, 0xFF41, &size, nullptr, nullptr), nullptr);
  EXPECT_TRUE(HasBitmapGlyph(0, 0xFF41));
  EXPECT_FALSE(HasBitmapGlyph(0, 'A'));
}

TEST(BitmapGlyphCopy, CopiesWhatBothTheFileAndTheCellHold) {
  // A narrow single-byte glyph: 5 columns at its own row width, the rest clear.
  std::vector<uint8_t> glyph = PatternGlyph(5, 4, 1);
  std::vector<uint8_t> cell(4 * 8, 0xEE);
  CopyBitmapGlyph(glyph.data(), 'A', 4, 5, 4, 8, cell.data());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(cell[y * 8 + x], x < 5 ? glyph[y * 5 + x] : 0) << x << "," << y;
  // A glyph wider and taller than the cell keeps its top-left part.
  glyph = PatternGlyph(6, 6, 7);
  cell.assign(4 * 4, 0xEE);
  CopyBitmapGlyph(glyph.data(), 0x7981, 6, 2, 4, 4, cell.data());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(cell[y * 4 + x], glyph[y * 6 + x]);
  // No glyph: a clear cell.
  cell.assign(16, 0xEE);
  CopyBitmapGlyph(nullptr, 0x7981, 6, 2, 4, 4, cell.data());
  EXPECT_EQ(cell, std::vector<uint8_t>(16, 0));
}

TEST_F(BitmapFonts, UntrustworthyFileStopsLoading) {
  struct Case {
    const char* what;
    FontDataHeader header;
  };
  const Case cases[] = {
      {"glyph size 0", {0, 5}},
      {"glyph size -6", {-6, 5}},
      {"glyph size 251", {251, 5}},
      {"negative count", {16, 5, -1}},
      {"negative single-byte width", {16, -5}},
      {"negative double-byte length", {16, 5, INT32_MIN, -256}},
      {"negative single-byte length", {16, 5, INT32_MIN, INT32_MIN, -80}},
      {"double-byte length below the glyph", {16, 5, INT32_MIN, 255}},
      {"single-byte length below its width", {16, 5, INT32_MIN, INT32_MIN, 79}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(2, SmallFont(16, 10));
    Put(4, WriteFontData(c.header, {{'A', PatternGlyph(5, 16, 1)}, {0x7981, PatternGlyph(16, 16, 2)}}));
    Put(6, SmallFont(24, 30));
    EXPECT_EQ(LoadBitmapFonts(), 0);
    EXPECT_TRUE(HasBitmapGlyph(2, 'A'));   // loaded before it
    EXPECT_FALSE(HasBitmapGlyph(4, 'A'));  // the failed file serves nothing
    EXPECT_FALSE(HasBitmapGlyph(6, 'A'));  // loading stopped there
    EXPECT_FALSE(HasBitmapGlyph(0, 'A'));
    FreeBitmapFonts();
  }
}

TEST_F(BitmapFonts, FailedFileServesNoSize) {
  // A failed file once stayed as an empty node: number 0, glyph size 0.
  Put(0, WriteFontData({0, 0}, {}));
  EXPECT_EQ(LoadBitmapFonts(), 0);
  int size = 0;
  EXPECT_EQ(FindBitmapGlyph(0, 0xFF41, &size, nullptr, nullptr), nullptr);
  EXPECT_FALSE(HasBitmapGlyph(0, 'A'));
}

TEST(BitmapFontFile, TruncatedFiles) {
  std::vector<uint8_t> whole = SmallFont(16, 10);  // 'A' (2 + 80), 0x7981 and 0xFF41 (2 + 256 each)
  BitmapFont font;
  EXPECT_FALSE(ParseBitmapFont(std::vector<uint8_t>(whole.begin(), whole.begin() + 31), 1, &font));
  EXPECT_FALSE(ParseBitmapFont({}, 1, &font));
  // Records cut off in the middle: the walk keeps the whole ones before the cut.
  for (size_t cut : {size_t{32}, size_t{33}, size_t{32 + 82}, size_t{32 + 82 + 100}, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(ParseBitmapFont(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)), 1, &font));
    int expected = cut >= 32 + 82 + 258 ? 2 : cut >= 32 + 82 ? 1 : 0;
    EXPECT_EQ(font.count, expected);
    EXPECT_EQ(font.glyphs.count('A'), expected >= 1 ? 1u : 0u);
    EXPECT_EQ(font.glyphs.count(0xFF41), 0u);
  }
  // A count that claims more records than there are.
  FontDataHeader lying{16, 5, 1000};
  ASSERT_TRUE(ParseBitmapFont(WriteFontData(lying, {{'A', PatternGlyph(5, 16, 1)}}), 1, &font));
  EXPECT_EQ(font.count, 1);
  // The first record of a code wins.
  ASSERT_TRUE(ParseBitmapFont(WriteFontData({4, 1}, {{'A', {1, 1, 1, 1}}, {'A', {2, 2, 2, 2}}}), 1, &font));
  EXPECT_EQ(font.image[font.glyphs.at('A')], 1);
}

}  // namespace
}  // namespace kirto
