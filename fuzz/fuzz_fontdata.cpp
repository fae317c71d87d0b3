// Any bytes as a bitmap font file; every glyph found is looked up and copied into a cell.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/bitmap_font_file.h"
#include "text/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kirto::BitmapFont font;
  if (!kirto::ParseBitmapFont(std::vector<uint8_t>(data, data + size), 0, &font)) return 0;
  std::vector<uint8_t> cell(static_cast<size_t>(font.glyph_size) * static_cast<size_t>(font.glyph_size));
  for (const auto& [code, offset] : font.glyphs) {
    kirto::CopyBitmapGlyph(font.image.data() + offset, code, font.glyph_size, font.single_width, font.glyph_size,
                           font.glyph_size, cell.data());
  }
  return 0;
}
