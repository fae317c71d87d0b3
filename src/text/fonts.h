// Fonts and glyph bitmaps: the fonts of each FontStyle, the default font and its device
// context, one character rendered into an 8-bit coverage cell, and the bitmap fonts
// ("fontdata.000" to "fontdata.099") that serve styles by number.
#pragma once

#include <cstdint>

#include "platform/font.h"
#include "platform/sjis.h"

namespace kirto {

// FontStyle: face index 1 to 6 in bits 0-15, bold bit 16, italic bit 17. The whole value
// also numbers a bitmap font.
using FontStyle = uint32_t;
constexpr FontStyle kFontStyleFaceMask = 0xFFFF;
constexpr FontStyle kFontStyleBold = 1u << 16;
constexpr FontStyle kFontStyleItalic = 1u << 17;

// Codes 0xFF00 and above are special glyphs (second byte 0xFF), served by the bitmap font
// whose glyph size is the text size.
constexpr uint32_t kFirstSpecialGlyph = 0xFF00;

// The LOGFONT of a style at a pixel size; false for a face index outside 1 to 6.
bool StyleLogFont(FontStyle style, int size, platform::LOGFONT* out);
// A new font for the style at the pixel size, owned by the caller; null for a face index
// outside 1 to 6 or when the font cannot be made.
platform::HFONT CreateStyleFont(FontStyle style, int size);

// Replaces the default font: 1 on success; 0 when the font or the device context cannot be
// made (there is then no default font).
int SelectDefaultFont(FontStyle style, int size);
// Frees the default font and its device context; the default size becomes 0.
void FreeDefaultFont();
// The default font's device context, or null when there is none.
platform::HDC DefaultFontDC();
// The default font's pixel size (0 without one) and the style it was made with.
int DefaultFontSize();
FontStyle DefaultFontStyle();

// Draws one character of the font current in dc into a cell of cell_height x cell_width
// bytes (row by row, coverage 0 to 255). code is as it stands in the text (first byte low)
// for a double-byte character, else the single byte. A character the font cannot draw, a
// blank one or a null dc leaves the cell clear.
void RenderGlyphBitmap(bool double_byte, int cell_height, int cell_width, uint32_t code, uint8_t* cell,
                       platform::HDC dc);

// What RenderGlyphBitmap asks for its pixels: the font layer, or a fake in tests.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // The ascent of the font current in dc (GetTextMetrics' tmAscent); 0 when unknown.
  virtual int Ascent(platform::HDC dc) = 0;
  // GetGlyphOutline with GGO_GRAY8_BITMAP and the identity matrix.
  virtual uint32_t GlyphOutline(platform::HDC dc, uint32_t code, platform::GLYPHMETRICS* gm, uint32_t size,
                                void* buffer) = 0;
};
// Replaces the glyph source (null restores the font layer); returns the previous one.
// For tests: call it while no other thread renders.
GlyphSource* SetGlyphSource(GlyphSource* source);

// Loads every present "fontdata.NNN", 000 to 099, from loose files or "archive.dat": 1
// when every present file loaded, 0 when one failed (loading stops there; the fonts loaded
// before it stay).
int LoadBitmapFonts();
// Frees every bitmap font.
void FreeBitmapFonts();
// True for a special glyph, or when a bitmap font numbered style is loaded.
bool HasBitmapGlyph(FontStyle style, uint32_t code);
// The glyph's bitmap or null. For a special glyph the font is the first whose glyph size
// is *size; otherwise the one numbered style, and *size becomes its glyph size.
// *bytes_per_glyph gets the bitmap's length, *single_width the font's single-byte width
// (each may be null).
const uint8_t* FindBitmapGlyph(FontStyle style, uint32_t code, int* size, int* bytes_per_glyph,
                               int* single_width);
// Copies a bitmap glyph found by FindBitmapGlyph into a cell: min(glyph width, cell width)
// columns by min(glyph size, cell height) rows at the glyph's own row width, the rest of
// the cell clear. The glyph width is the glyph size for a double-byte or special code,
// else the single-byte width.
void CopyBitmapGlyph(const uint8_t* glyph, uint32_t code, int glyph_size, int single_width, int cell_height,
                     int cell_width, uint8_t* cell);

}  // namespace kirto
