// Glyph outlines made once per atlas cell: the two outline passes of a glyph (four offset
// samples each, summed and saturated) worked out into coverage pages, so that a fully
// opaque outline at one texel a pixel costs two plain sprite quads a frame instead of the
// four-texture shader. The numbers are the device's: bilinear samples at the texel
// positions its rasterizer reaches for the same quad, summed in the shader's order.
#pragma once

#include <cstdint>

namespace kirto {

// The texel offsets of the two passes (diagonal, then axial), per stage, in page units.
struct GlyphOutlineOffsets {
  float uv[2][4][2] = {};
};

GlyphOutlineOffsets OutlineOffsetsOf(float diagonal_offset, float axial_offset);

// Fills the block [x0, x0 + w) x [y0, y0 + h) of the two 256 x 256 outline pages from the
// glyph page as a quad of w x h pixels with corner texture coordinates u_left..u_right,
// v_top..v_bottom (the sprite's) and the offsets draws it: white with the pass's coverage.
void PrepareGlyphOutline(const uint32_t* page, int32_t x0, int32_t y0, int32_t w, int32_t h, float u_left,
                         float u_right, float v_top, float v_bottom, const GlyphOutlineOffsets& offsets,
                         uint32_t* pass0, uint32_t* pass1);

// Whether the atlas draws prepared outlines where it can (on by default); off, every
// outline goes through the shader, the reference the prepared ones are checked against.
void SetPreparedGlyphOutlines(bool on);
bool PreparedGlyphOutlines();

}  // namespace kirto
