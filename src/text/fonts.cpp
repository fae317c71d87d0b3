/*
 * Turns a style and pixel size into a font, and one character of a font into an 8-bit coverage
 * cell. Font creation runs from StyleLogFont through CreateStyleFont to SelectDefaultFont, which
 * keeps the result selected in a memory device context held in the globals below.
 * RenderGlyphBitmap works on whatever device context it is given and takes its pixels and ascent
 * from the current glyph source. The globals have no lock here, so changes to them must not
 * overlap with their use on another thread.
 */
#include "text/fonts.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kirto {
namespace {

using platform::HDC;
using platform::HFONT;

// Pitch-and-family bytes of the face table: fixed or variable pitch, modern or roman.
constexpr platform::BYTE kPitchAndFamily[platform::kLastFontFace + 1] = {0, 0x31, 0x32, 0x11, 0x12, 0x32, 0x32};

class FontLayerSource final : public GlyphSource {
 public:
  int Ascent(HDC dc) override {
    platform::TEXTMETRIC tm;
    return platform::GetTextMetrics(dc, &tm) ? tm.tmAscent : 0;
  }
  uint32_t GlyphOutline(HDC dc, uint32_t code, platform::GLYPHMETRICS* gm, uint32_t size, void* buffer) override {
    return platform::GetGlyphOutline(dc, code, platform::GGO_GRAY8_BITMAP, gm, size, buffer, &platform::kIdentityMat2);
  }
};

FontLayerSource g_font_layer_source;
GlyphSource* g_glyph_source = &g_font_layer_source;

HFONT g_default_font = nullptr;
// Made once and kept when the default font changes, so it can exist while g_default_font is null.
HDC g_default_dc = nullptr;
int g_default_size = 0;
FontStyle g_default_style = 0;

}  // namespace

bool StyleLogFont(FontStyle style, int size, platform::LOGFONT* out) {
  int face = static_cast<int>(style & kFontStyleFaceMask);
  if (face < platform::kFirstFontFace || face > platform::kLastFontFace || out == nullptr) return false;
  platform::LOGFONT lf;
  // A negative LOGFONT height asks for the character height, a positive one for the whole cell
  // height.
  lf.lfHeight = -size;
  // The two UI faces are always bold.
  lf.lfWeight = (face >= 5 || (style & kFontStyleBold) != 0) ? platform::FW_BOLD : platform::FW_NORMAL;
  lf.lfItalic = (style & kFontStyleItalic) != 0 ? 1 : 0;
  lf.lfPitchAndFamily = kPitchAndFamily[face];
  lf.lfFaceIndex = face;
  *out = lf;
  return true;
}

HFONT CreateStyleFont(FontStyle style, int size) {
  platform::LOGFONT lf;
  if (!StyleLogFont(style, size, &lf)) return nullptr;
  return platform::CreateFont(lf);
}

int SelectDefaultFont(FontStyle style, int size) {
  if (g_default_font != nullptr) platform::DeleteObject(g_default_font);
  g_default_font = nullptr;
  g_default_size = 0;
  g_default_style = 0;
  HFONT font = CreateStyleFont(style, size);
  if (font == nullptr) return 0;
  if (g_default_dc == nullptr) g_default_dc = platform::CreateCompatibleDC(nullptr);
  if (g_default_dc == nullptr) {
    // The new font is not in g_default_font yet, so nothing else would free it.
    platform::DeleteObject(font);
    return 0;
  }
  platform::SelectObject(g_default_dc, font);
  g_default_font = font;
  g_default_size = size;
  // Kept with the size: glyphs drawn with the default font are cached under its style.
  g_default_style = style;
  return 1;
}

void FreeDefaultFont() {
  if (g_default_font != nullptr) platform::DeleteObject(g_default_font);
  if (g_default_dc != nullptr) platform::DeleteDC(g_default_dc);
  g_default_font = nullptr;
  g_default_dc = nullptr;
  g_default_size = 0;
  g_default_style = 0;
}

// Tests the font rather than the context, because a failed SelectDefaultFont can leave the context
// without a default font.
HDC DefaultFontDC() { return g_default_font != nullptr ? g_default_dc : nullptr; }
int DefaultFontSize() { return g_default_size; }
FontStyle DefaultFontStyle() { return g_default_style; }

GlyphSource* SetGlyphSource(GlyphSource* source) {
  // The built-in source is reported as null, so the returned value can be passed back to restore
  // it.
  GlyphSource* old = g_glyph_source == &g_font_layer_source ? nullptr : g_glyph_source;
  g_glyph_source = source != nullptr ? source : &g_font_layer_source;
  return old;
}

void RenderGlyphBitmap(bool double_byte, int cell_height, int cell_width, uint32_t code, uint8_t* cell, HDC dc) {
  if (cell == nullptr || cell_height <= 0 || cell_width <= 0) return;
  std::memset(cell, 0, static_cast<size_t>(cell_height) * static_cast<size_t>(cell_width));
  if (dc == nullptr) return;
  // The font wants the lead byte high; text holds it low.
  uint32_t font_code = double_byte ? ((code & 0xFF) << 8 | ((code >> 8) & 0xFF)) : (code & 0xFF);
  GlyphSource* source = g_glyph_source;
  platform::GLYPHMETRICS gm;
  // With no buffer the call returns only the byte count needed; a blank character such as a space
  // gives 0.
  uint32_t size = source->GlyphOutline(dc, font_code, &gm, 0, nullptr);
  if (size == 0 || size == platform::GDI_ERROR || size > 0x7FFFFFFF) return;
  std::vector<uint8_t> bits(size);
  uint32_t got = source->GlyphOutline(dc, font_code, &gm, size, bits.data());
  if (got == 0 || got == platform::GDI_ERROR) return;
  got = std::min(got, size);

  int64_t box_w = gm.gmBlackBoxX;
  int64_t box_h = gm.gmBlackBoxY;
  // Grey bitmap rows are padded to 4 bytes: a box 13 wide has a pitch of 16.
  int64_t pitch = (box_w + 3) & ~int64_t{3};
  if (pitch == 0) return;
  // Counted from the bytes returned, not the box height, so the copy below stays inside bits.
  int64_t rows = got / pitch;

  // Puts the baseline at the ascent: with ascent 24 and origin y 20 the glyph starts at row 4.
  int64_t top = static_cast<int64_t>(source->Ascent(dc)) - gm.gmptGlyphOrigin.y;
  if (rows != box_h) {
    // Keeps the bottom edge in place when the row count differs: a box of 20 with 16 rows moves
    // top from 4 to 8.
    top += box_h - rows;
    if (top < 0) top = 0;
  }
  rows = std::min<int64_t>(rows, cell_height);
  // A glyph that would cross the bottom edge is moved up, not cut: 20 rows at top 10 in a cell of
  // 28 start at 8.
  if (top + rows > cell_height) top = cell_height - rows;
  if (top < 0) {
    rows += top;
    top = 0;
  }

  int64_t columns = std::min<int64_t>(box_w, cell_width);
  int64_t left = gm.gmptGlyphOrigin.x;
  // The same shift sideways: 12 columns at left 3 in a cell 14 wide start at 2.
  if (left + columns > cell_width) left = cell_width - columns;
  if (left < 0) {
    columns += left;
    left = 0;
  }
  if (rows <= 0 || columns <= 0) return;

  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* src = bits.data() + r * pitch;
    uint8_t* dst = cell + (top + r) * cell_width + left;
    for (int64_t c = 0; c < columns; ++c) {
      unsigned v = src[c];
      // 65 levels: the top one is fully opaque.
      dst[c] = static_cast<uint8_t>(v >= 64 ? 255 : v * 4);
    }
  }
}

}  // namespace kirto
