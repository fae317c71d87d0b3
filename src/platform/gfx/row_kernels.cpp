// The 128-bit row kernels.
#include "platform/gfx/row_kernels.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/pixel_math.h"
#include "platform/gfx/shader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kirto::platform::gfx {

namespace {

// Blends all four channels, alpha included. 0x80FF0000 over 0xFF0000FF has a = 128 and ia = 127:
// red 128, blue 127 and alpha (128 x 128 + 255 x 127) / 255 = 191, so 0xBF80007F.
inline uint32_t AlphaBlendPixel(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24, ia = 255 - a, out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= Div255(((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * ia) << sh;
  return out;
}

}  // namespace

// out[k] = Lerp256(a[k], b[k], w) for k < n.
void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  // With w from 0 to 256 a lane's sum is at most 255 x 256 + 128 = 65408, which fits 16 unsigned
  // bits, so the shift must be logical. For 10 and 20 with w = 64: (1920 + 1280 + 128) >> 8 = 13.
  const __m128i zero = _mm_setzero_si128();
  const __m128i wv = _mm_set1_epi16(static_cast<short>(w)), iwv = _mm_set1_epi16(static_cast<short>(256 - w));
  const __m128i half = _mm_set1_epi16(128);
  auto lerp = [&](__m128i x, __m128i y) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, iwv), _mm_mullo_epi16(y, wv)), half), 8);
  };
  for (; i + 4 <= n; i += 4) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i lo = lerp(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    __m128i hi = lerp(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) out[i] = Lerp256(a[i], b[i], w);
}

// Does for alphas already in 16-bit lanes what LerpRows does for pixels, with no widening or
// packing. Inputs must be at most 255, or the sums overflow their lanes.
void LerpAlphas(const uint16_t* a, const uint16_t* b, uint32_t w, int n, uint16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i wv = _mm_set1_epi16(static_cast<short>(w)), iwv = _mm_set1_epi16(static_cast<short>(256 - w));
  const __m128i half = _mm_set1_epi16(128);
  for (; i + 8 <= n; i += 8) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, iwv), _mm_mullo_epi16(y, wv)), half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<uint16_t>((a[i] * (256 - w) + b[i] * w + 128) >> 8);
}

#if defined(__SSE2__)
// round(x / 255) on 16-bit lanes holding at most 65025: with t = x + 128, the high half of
// t x 257 is (t + (t >> 8)) >> 8 for every t below 65536, in two instructions for four.
inline __m128i Div255Lanes(__m128i x) {
  // The high multiply must be unsigned, as t can pass 32767. For x = 32640, t = 32768 and 32768 x
  // 257 >> 16 = 128, which is 32640 / 255.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Two pixels of min(255, round(texel x m / 255) + k): the multipliers for two widened
// pixels, and the addends for four packed ones.
struct AffineLanes {
  __m128i mul, add;
  // m and k go by channel from the low byte up, so index 3 is alpha. Each must be at most 255: a
  // larger m would overflow the 16-bit products, a larger k would spill into the next channel.
  AffineLanes(const uint32_t m[4], const uint32_t k[4]) {
    auto c = [&](int ch) { return static_cast<short>(m[ch]); };
    mul = _mm_set_epi16(c(3), c(2), c(1), c(0), c(3), c(2), c(1), c(0));
    add = _mm_set1_epi32(static_cast<int>(k[3] << 24 | k[2] << 16 | k[1] << 8 | k[0]));
  }
  // The saturating add gives the cap at 255. A channel of 200 with m = 128 and k = 180: 25600 /
  // 255 rounds to 100, and 280 becomes 255.
  __m128i Apply(__m128i texels) const {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = Div255Lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), mul));
    __m128i hi = Div255Lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), mul));
    return _mm_adds_epu8(_mm_packus_epi16(lo, hi), add);
  }
};
#endif

void AffineSpan(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, int n, uint32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const AffineLanes lanes(m, k);
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lanes.Apply(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i))));
#endif
  for (; i < n; ++i) {
    uint32_t p = 0;
    for (int ch = 0; ch < 4; ++ch) p |= std::min(255u, Div255(Channel(t[i], 8 * ch) * m[ch]) + k[ch]) << (8 * ch);
    out[i] = p;
  }
}

// columns starts at texel c0, and each step blends the entry at texel - c0 with the next one, so
// the array must reach one entry past the largest texel used. Positions and weights come from
// steps; the group argument is not read.
void ColumnRow(const uint32_t* columns, int64_t c0, const ColumnStep* steps, const ColumnGroup*, int n,
               uint32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128);
  // Loads both texels at once and multiplies them by their weights. The byte shift brings the
  // right texel's products down onto the left's, so the low half holds the sum; the high half is
  // dropped by the unpacking below.
  auto one = [&](const ColumnStep& st) {
    __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + (st.texel - c0))), zero);
    __m128i p = _mm_mullo_epi16(pair, _mm_loadu_si128(reinterpret_cast<const __m128i*>(st.weights)));
    return _mm_add_epi16(p, _mm_srli_si128(p, 8));
  };
  for (; i + 4 <= n; i += 4) {
    __m128i a = _mm_unpacklo_epi64(one(steps[i]), one(steps[i + 1]));
    __m128i b = _mm_unpacklo_epi64(one(steps[i + 2]), one(steps[i + 3]));
    a = _mm_srli_epi16(_mm_add_epi16(a, half), 8);
    b = _mm_srli_epi16(_mm_add_epi16(b, half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; ++i) {
    int64_t k = steps[i].texel - c0;
    // weights[4] is the first lane of the right texel, and so its weight out of 256.
    out[i] = Lerp256(columns[k], columns[k + 1], steps[i].weights[4]);
  }
}

void AlphaColumnRow(const uint16_t* columns, int64_t c0, const ColumnStep* steps, const ColumnGroup*, int n,
                    uint16_t* out) {
  for (int i = 0; i < n; ++i) {
    const uint16_t* c = columns + (steps[i].texel - c0);
    uint32_t w = steps[i].weights[4];
    out[i] = static_cast<uint16_t>((c[0] * (256 - w) + c[1] * w + 128) >> 8);
  }
}

// Packs the steps by eight, so groups needs room for n / 8 rounded up. With n = 10 the second
// group holds pixel 8 once and pixel 9 seven times; n = 0 writes nothing.
void BuildColumnGroups(const ColumnStep* steps, int n, ColumnGroup* groups) {
  static constexpr int kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (int g = 0; g * 8 < n; ++g) {
    // A last group short of eight repeats its last pixel.
    int32_t texel[8];
    uint16_t f[8];
    for (int i = 0; i < 8; ++i) {
      const ColumnStep& st = steps[std::min(g * 8 + i, n - 1)];
      texel[i] = st.texel;
      f[i] = st.weights[4];
    }
    int32_t lo = *std::min_element(texel, texel + 8), hi = *std::max_element(texel, texel + 8);
    ColumnGroup& out = groups[g];
    // The texels read, lo to hi + 1, must fit in eight neighbours. With lo = 5, hi = 11 passes (5
    // to 12) and hi = 12 does not. A refused group has only first written, so a reader must test
    // it before the other fields.
    if (hi + 1 - lo >= 8) {
      out.first = ColumnGroup::kNoGroup;
      continue;
    }
    out.first = lo;
    for (int i = 0; i < 8; ++i) {
      out.left[i] = texel[i] - lo;
      out.right[i] = texel[i] - lo + 1;
      // The left weight goes in the low 16 bits and the right in the high: f = 64 gives 192 and
      // 64.
      out.weight_pairs[i] = (256u - f[i]) | uint32_t{f[i]} << 16;
      // Each right weight is repeated for a pixel's four channels. kOrder puts pixels 0, 1, 4, 5
      // in weight_lo and 2, 3, 6, 7 in weight_hi, the order that unpacking within 128-bit halves
      // gives. A weight of 256 becomes 32768, which still fits uint16_t.
      uint16_t* w = (i < 4 ? out.weight_lo : out.weight_hi) + 4 * (i % 4);
      std::fill(w, w + 4, static_cast<uint16_t>(f[kOrder[i]] << 7));
    }
  }
}

#if defined(__SSE2__)
// SRCALPHA / INVSRCALPHA of four source pixels into dst.
inline void BlendFour(__m128i s, uint32_t* dst, __m128i orv) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  __m128i alpha = _mm_and_si128(s, alpha_mask);
  // Four transparent pixels leave dst unwritten, without even orv. A mixed group stores all four
  // with orv, so it matches the one-pixel loops when the target already holds the mask bits.
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) return;
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alpha_mask)) == 0xFFFF) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(s, orv));
    return;
  }
  auto blend = [](__m128i sv, __m128i dv) {
    // Copies each pixel's alpha over its four lanes. As a + ia = 255, the two products add up to
    // at most 65025, the limit of Div255Lanes.
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, 0xFF), 0xFF);
    __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(sv, a), _mm_mullo_epi16(dv, ia)));
  };
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
  __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_packus_epi16(lo, hi), orv));
}
#endif

// SRCALPHA / INVSRCALPHA: transparent source pixels leave the target alone and opaque ones
// are stored as they are, which is what the formula gives for alpha 0 and 255.
void AlphaBlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i orv = _mm_set1_epi32(static_cast<int>(or_mask));
  for (; i + 4 <= n; i += 4) BlendFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), dst + i, orv);
#endif
  for (; i < n; ++i) {
    uint32_t s = src[i], a = s >> 24;
    if (a == 0) continue;
    dst[i] = (a == 255 ? s : AlphaBlendPixel(s, dst[i])) | or_mask;
  }
}

// AffineSpan and AlphaBlendRow in one pass: a faded or tinted sprite over the target.
void AffineAlphaBlendRow(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, uint32_t* dst, int n,
                         uint32_t or_mask) {
  int i = 0;
#if defined(__SSE2__)
  const AffineLanes lanes(m, k);
  const __m128i orv = _mm_set1_epi32(static_cast<int>(or_mask));
  for (; i + 4 <= n; i += 4)
    BlendFour(lanes.Apply(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i))), dst + i, orv);
#endif
  if (i < n) {
    alignas(16) uint32_t rest[4];
    AffineSpan(m, k, t + i, n - i, rest);
    AlphaBlendRow(rest, dst + i, n - i, or_mask);
  }
}

// For a white texel round(255 x m / 255) is m, so only the alpha depends on the texel.
void CoverageBlendRow(const uint32_t m[4], const uint32_t k[4], const uint8_t* c, uint32_t* dst, int n,
                      uint32_t or_mask) {
  // Coverage scales m[3] alone and k[3] is not added to the alpha, so a caller needs k[3] to be 0
  // for the result of AffineAlphaBlendRow.
  const uint32_t rgb = WhiteTexelColour(m, k), ma = m[3];
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i orv = _mm_set1_epi32(static_cast<int>(or_mask));
  const __m128i rgbv = _mm_set1_epi32(static_cast<int>(rgb));
  const __m128i mav = _mm_set1_epi32(static_cast<int>(ma));
  for (; i + 4 <= n; i += 4) {
    uint32_t four;
    // memcpy reads the four bytes at any alignment, and the test on them passes over empty
    // stretches without touching the target.
    std::memcpy(&four, c + i, 4);
    if (four == 0) continue;
    // Each alpha in the low half of its 32-bit lane; the high halves stay 0 through the
    // product and the division.
    __m128i a = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
    a = Div255Lanes(_mm_mullo_epi16(a, mav));
    BlendFour(_mm_or_si128(_mm_slli_epi32(a, 24), rgbv), dst + i, orv);
  }
#endif
  for (; i < n; ++i) {
    const uint32_t a = Div255(c[i] * ma);
    // The alpha can round to 0 where there is coverage: 1 x 100 / 255 gives 0.
    if (a == 0) continue;
    const uint32_t s = a << 24 | rgb;
    dst[i] = (a == 255 ? s : AlphaBlendPixel(s, dst[i])) | or_mask;
  }
}

// Strides count elements, not bytes: one-byte alphas for c and 32-bit pixels for dst.
void CoverageBlendRect(const uint32_t m[4], const uint32_t k[4], const uint8_t* c, size_t c_stride, uint32_t* dst,
                       size_t dst_stride, int n, int h, uint32_t or_mask) {
  for (int y = 0; y < h; ++y, c += c_stride, dst += dst_stride) CoverageBlendRow(m, k, c, dst, n, or_mask);
}

// The second page is blended over the finished result of the first, so a pixel covered by both is
// blended twice, in that order.
void CoverageBlendRectPair(const uint32_t m[4], const uint32_t k[4], const uint8_t* c0, size_t c0_stride,
                           const uint8_t* c1, size_t c1_stride, uint32_t* dst, size_t dst_stride, int n, int h,
                           uint32_t or_mask) {
  CoverageBlendRect(m, k, c0, c0_stride, dst, dst_stride, n, h, or_mask);
  CoverageBlendRect(m, k, c1, c1_stride, dst, dst_stride, n, h, or_mask);
}

// The table is filled by position, so the order here must follow the fields of RowKernels. It is
// built on the first call, and later calls return the same object.
const RowKernels& NarrowKernels() {
  static const RowKernels kernels{LerpRows,      LerpAlphas,          ColumnRow,
                                  AlphaColumnRow, RunFourTextureAlphas, AlphaBlendRow,
                                  AffineAlphaBlendRow, CoverageBlendRow, CoverageBlendRect,
                                  CoverageBlendRectPair};
  return kernels;
}

}  // namespace kirto::platform::gfx
