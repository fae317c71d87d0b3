#include "text/glyph_outline.h"

#include <cmath>

#include "platform/gfx/pixel_math.h"

namespace kirto {

namespace {

constexpr int32_t kPage = 256;
bool prepared_on = true;

// A vertex texture coordinate as the rasterizer takes it: texels with 16 fractional bits,
// rounded half away from zero.
int64_t TexelCoord(float u) {
  const double v = static_cast<double>(u) * kPage * 65536.0;
  return static_cast<int64_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// The texel positions (1/256 texel, less the half texel of the filter) of the n pixel
// centres of a quad whose edges carry the coordinates a and b: the plane value at each
// centre, rounded, then snapped the way the sampler does.
void Positions(float a, float b, int32_t n, int64_t* out) {
  const int64_t sa = TexelCoord(a), sb = TexelCoord(b);
  for (int32_t k = 0; k < n; ++k) {
    // sa + (sb - sa) (k + 1/2) / n, in 2^-32 texels, rounded half up.
    const __int128 num = static_cast<__int128>(sb - sa) * 65536 * (2 * k + 1);
    const __int128 den = 2 * static_cast<__int128>(n);
    __int128 q = (2 * num + den);
    const __int128 d2 = 2 * den;
    __int128 r = q / d2;
    if (q % d2 != 0 && q < 0) --r;
    const int64_t value = static_cast<int64_t>(static_cast<__int128>(sa) * 65536 + r);
    out[k] = ((value + (int64_t{1} << 23)) >> 24) - 128;
  }
}

int Clamp(int64_t i) { return i < 0 ? 0 : (i >= kPage ? kPage - 1 : static_cast<int>(i)); }

uint32_t SampleAlpha(const uint32_t* page, int64_t u8, int64_t v8) {
  const int64_t ix = u8 >> 8, iy = v8 >> 8;
  const int x0 = Clamp(ix), x1 = Clamp(ix + 1);
  const uint32_t* r0 = page + static_cast<size_t>(Clamp(iy)) * kPage;
  const uint32_t* r1 = page + static_cast<size_t>(Clamp(iy + 1)) * kPage;
  return platform::gfx::Bilerp(r0[x0], r0[x1], r1[x0], r1[x1], static_cast<uint32_t>(u8 & 255),
                               static_cast<uint32_t>(v8 & 255)) >>
         24;
}

// The shader's sum: the first sample, then each further one added and saturated.
struct Unit {
  float value[256];
  Unit() {
    for (int i = 0; i < 256; ++i) value[i] = static_cast<float>(i) * (1.0f / 255.0f);
  }
};
const Unit kUnit;

inline float Sat(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace

GlyphOutlineOffsets OutlineOffsetsOf(float diagonal_offset, float axial_offset) {
  const float dd = diagonal_offset / kPage, a = axial_offset / kPage;
  return GlyphOutlineOffsets{{{{-dd, -dd}, {dd, -dd}, {-dd, dd}, {dd, dd}}, {{a, 0}, {-a, 0}, {0, a}, {0, -a}}}};
}

void PrepareGlyphOutline(const uint32_t* page, int32_t x0, int32_t y0, int32_t w, int32_t h, float u_left,
                         float u_right, float v_top, float v_bottom, const GlyphOutlineOffsets& offsets,
                         uint32_t* pass0, uint32_t* pass1) {
  if (w < 1 || h < 1 || w > kPage || h > kPage || x0 < 0 || y0 < 0 || x0 + w > kPage || y0 + h > kPage) return;
  int64_t us[4][kPage], vs[4][kPage];
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t* out = pass == 0 ? pass0 : pass1;
    for (int t = 0; t < 4; ++t) {
      const float du = offsets.uv[pass][t][0], dv = offsets.uv[pass][t][1];
      // The same float sums as the vertices of the shader's quad.
      Positions(u_left + du, u_right + du, w, us[t]);
      Positions(v_top + dv, v_bottom + dv, h, vs[t]);
    }
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = out + static_cast<size_t>(y0 + y) * kPage + static_cast<size_t>(x0);
      for (int32_t x = 0; x < w; ++x) {
        float a = kUnit.value[SampleAlpha(page, us[0][x], vs[0][y])];
        for (int t = 1; t < 4; ++t) a = Sat(kUnit.value[SampleAlpha(page, us[t][x], vs[t][y])] + a);
        const uint32_t m = static_cast<uint32_t>(Sat(a) * 255.0f + 0.5f);
        row[x] = m << 24 | 0xFFFFFFu;
      }
    }
  }
}

void SetPreparedGlyphOutlines(bool on) { prepared_on = on; }
bool PreparedGlyphOutlines() { return prepared_on; }

}  // namespace kirto
