// One loaded "fontdata.NNN": the file image and the index of its glyphs. Its reader is
// separate from the font list so that a damaged file can be tried on its own.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kirto {

// The largest glyph size a font file may declare: the glyph atlas draws no larger text.
constexpr int32_t kMaxBitmapGlyphSize = 250;

struct BitmapFont {
  int number = 0;  // the file number, 0 to 99: the style it serves
  std::vector<uint8_t> image;
  // Code (first byte low) to the offset of its bitmap in the image; the first record of a
  // code wins.
  std::unordered_map<uint16_t, uint32_t> glyphs;
  int32_t count = 0;  // whole records found
  int32_t glyph_size = 0;
  int32_t single_width = 0;
  int32_t double_bytes = 0;
  int32_t single_bytes = 0;
};

// Reads a font file image: false (font untouched) when the header is short or its values
// cannot be trusted (a glyph size outside 1 to 250, a negative count or width, bitmap
// lengths below width x glyph size). A count that runs past the end keeps the whole
// records before it.
bool ParseBitmapFont(std::vector<uint8_t> image, int number, BitmapFont* font);

}  // namespace kirto
