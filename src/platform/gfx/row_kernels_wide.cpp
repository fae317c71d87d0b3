// The 256-bit row kernels. Only these functions are compiled for AVX2, so that nothing of
// the rest of the program depends on it; WideKernels() hands them out only on a processor
// that runs them. Each finishes its row (the last pixels short of a whole group) with the
// 128-bit form.
#include "platform/gfx/row_kernels.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/shader.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define KIRTO_WIDE __attribute__((target("avx2")))

namespace kirto::platform::gfx {

namespace {

KIRTO_WIDE inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
KIRTO_WIDE inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// The step from l towards r by f / 256 on 16-bit lanes, by a rounding multiply with
// f x 128: l + ((r - l) f + 128) >> 8 is (l (256 - f) + r f + 128) >> 8 for f < 256.
KIRTO_WIDE inline __m256i StepRight(__m256i l, __m256i r, __m256i w) {
  return _mm256_add_epi16(l, _mm256_mulhrs_epi16(_mm256_sub_epi16(r, l), w));
}

// round(x / 255) on 16-bit lanes holding at most 65025, as Div255Lanes.
KIRTO_WIDE inline __m256i Div255(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// SRCALPHA / INVSRCALPHA on pixels widened to 16-bit channels.
KIRTO_WIDE inline __m256i BlendAlpha16(__m256i s, __m256i d) {
  __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
  __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  return Div255(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, ia)));
}

// Blends eight source pixels into dst: transparent ones leave it, opaque ones are stored.
KIRTO_WIDE inline void BlendEight(__m256i s, uint32_t* dst, __m256i orv) {
  const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  if (_mm256_testz_si256(s, alpha_mask)) return;
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alpha_mask), alpha_mask)) == -1) {
    Store(dst, _mm256_or_si256(s, orv));
    return;
  }
  const __m256i zero = _mm256_setzero_si256();
  __m256i d = Load(dst);
  __m256i lo = BlendAlpha16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
  __m256i hi = BlendAlpha16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
  Store(dst, _mm256_or_si256(_mm256_packus_epi16(lo, hi), orv));
}

KIRTO_WIDE void WideLerpRows(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out) {
  int i = 0;
  if (w < 256) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wv = _mm256_set1_epi16(static_cast<short>(w << 7));
    for (; i + 8 <= n; i += 8) {
      __m256i x = Load(a + i), y = Load(b + i);
      __m256i lo = StepRight(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero), wv);
      __m256i hi = StepRight(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero), wv);
      Store(out + i, _mm256_packus_epi16(lo, hi));
    }
  }
  if (i < n) LerpRows(a + i, b + i, w, n - i, out + i);
}

KIRTO_WIDE void WideLerpAlphas(const uint16_t* a, const uint16_t* b, uint32_t w, int n, uint16_t* out) {
  int i = 0;
  if (w < 256) {
    const __m256i wv = _mm256_set1_epi16(static_cast<short>(w << 7));
    for (; i + 16 <= n; i += 16) Store(out + i, StepRight(Load(a + i), Load(b + i), wv));
  }
  if (i < n) LerpAlphas(a + i, b + i, w, n - i, out + i);
}

// Each group of eight pixels takes its left and right columns out of one load of eight by
// two permutes.
KIRTO_WIDE void WideColumnRow(const uint32_t* columns, int64_t c0, const ColumnStep* steps, const ColumnGroup* groups,
                              int n, uint32_t* out) {
  int i = 0;
  if (groups != nullptr) {
    const __m256i zero = _mm256_setzero_si256();
    for (const ColumnGroup* g = groups; i < n; i += 8, ++g) {
      if (g->first == ColumnGroup::kNoGroup) {
        ColumnRow(columns, c0, steps + i, nullptr, std::min(8, n - i), out + i);
        continue;
      }
      __m256i run = Load(columns + (g->first - c0));
      __m256i left = _mm256_permutevar8x32_epi32(run, Load(g->left));
      __m256i right = _mm256_permutevar8x32_epi32(run, Load(g->right));
      __m256i lo = StepRight(_mm256_unpacklo_epi8(left, zero), _mm256_unpacklo_epi8(right, zero), Load(g->weight_lo));
      __m256i hi = StepRight(_mm256_unpackhi_epi8(left, zero), _mm256_unpackhi_epi8(right, zero), Load(g->weight_hi));
      Store(out + i, _mm256_packus_epi16(lo, hi));
    }
  }
  if (i < n) ColumnRow(columns, c0, steps + i, nullptr, n - i, out + i);
}

// The eight pixels' (left, right) pairs of 16-bit columns come out of one permute of the
// pairs (c[k], c[k + 1]); one multiply-add with the weight pairs does each lerp.
KIRTO_WIDE void WideAlphaColumnRow(const uint16_t* columns, int64_t c0, const ColumnStep* steps,
                                   const ColumnGroup* groups, int n, uint16_t* out) {
  int i = 0;
  if (groups != nullptr) {
    const __m256i half = _mm256_set1_epi32(128);
    for (const ColumnGroup* g = groups; i < n; i += 8, ++g) {
      if (g->first == ColumnGroup::kNoGroup) {
        AlphaColumnRow(columns, c0, steps + i, nullptr, std::min(8, n - i), out + i);
        continue;
      }
      const uint16_t* run = columns + (g->first - c0);
      __m256i a = Load(run), b = Load(run + 1);
      __m256i pairs = _mm256_permute2x128_si256(_mm256_unpacklo_epi16(a, b), _mm256_unpackhi_epi16(a, b), 0x20);
      __m256i picked = _mm256_permutevar8x32_epi32(pairs, Load(g->left));
      __m256i sum = _mm256_madd_epi16(picked, Load(g->weight_pairs));
      __m256i r = _mm256_srli_epi32(_mm256_add_epi32(sum, half), 8);
      __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(r, r), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
  }
  if (i < n) AlphaColumnRow(columns, c0, steps + i, nullptr, n - i, out + i);
}

// Where v0's alpha is 1 (all eight pixels) the shader is the byte sum of the four alphas,
// stopped at 255 (see RunFourTextureAlphas); other groups go through the 128-bit form.
KIRTO_WIDE void WideFourTextureAlphas(int n, const uint32_t* diffuse, const uint16_t* const alpha[4], uint32_t* out) {
  const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i rgb_mask = _mm256_set1_epi32(0xFFFFFF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i dv = Load(diffuse + i);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(dv, alpha_mask), alpha_mask)) != -1) {
      const uint16_t* part[4] = {alpha[0] + i, alpha[1] + i, alpha[2] + i, alpha[3] + i};
      RunFourTextureAlphas(8, diffuse + i, part, out + i);
      continue;
    }
    __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha[0] + i));
    for (int s = 1; s < 4; ++s) sum = _mm_add_epi16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha[s] + i)));
    __m256i a = _mm256_cvtepu16_epi32(_mm_min_epi16(sum, _mm_set1_epi16(255)));
    Store(out + i, _mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_and_si256(dv, rgb_mask)));
  }
  if (i < n) {
    const uint16_t* part[4] = {alpha[0] + i, alpha[1] + i, alpha[2] + i, alpha[3] + i};
    RunFourTextureAlphas(n - i, diffuse + i, part, out + i);
  }
}

// The lanes below r (of eight).
KIRTO_WIDE inline __m256i FirstLanes(int r) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(r), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
KIRTO_WIDE inline __m256i LoadLanes(const uint32_t* p, __m256i lanes) {
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
}

// BlendEight for the last pixels of a row: only the lanes given are read and written. (A
// blend by alpha 255 or 0 gives the source or the target itself, as BlendEight's shortcuts
// do.)
KIRTO_WIDE inline void BlendLanes(__m256i s, uint32_t* dst, __m256i orv, __m256i lanes) {
  if (_mm256_testz_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)))) return;
  const __m256i zero = _mm256_setzero_si256();
  __m256i d = LoadLanes(dst, lanes);
  __m256i lo = BlendAlpha16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
  __m256i hi = BlendAlpha16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
  _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), lanes, _mm256_or_si256(_mm256_packus_epi16(lo, hi), orv));
}

KIRTO_WIDE void WideAlphaBlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask) {
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(or_mask));
  int i = 0;
  for (; i + 8 <= n; i += 8) BlendEight(Load(src + i), dst + i, orv);
  if (i < n) {
    __m256i lanes = FirstLanes(n - i);
    BlendLanes(LoadLanes(src + i, lanes), dst + i, orv, lanes);
  }
}

KIRTO_WIDE void WideAffineAlphaBlendRow(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, uint32_t* dst,
                                        int n, uint32_t or_mask) {
  const __m256i zero = _mm256_setzero_si256();
  const short m0 = static_cast<short>(m[0]), m1 = static_cast<short>(m[1]);
  const short m2 = static_cast<short>(m[2]), m3 = static_cast<short>(m[3]);
  const __m256i mul = _mm256_setr_epi16(m0, m1, m2, m3, m0, m1, m2, m3, m0, m1, m2, m3, m0, m1, m2, m3);
  const __m256i add = _mm256_set1_epi32(static_cast<int>(k[3] << 24 | k[2] << 16 | k[1] << 8 | k[0]));
  const __m256i orv = _mm256_set1_epi32(static_cast<int>(or_mask));
  auto affine = [&](__m256i tx) KIRTO_WIDE {
    __m256i lo = Div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(tx, zero), mul));
    __m256i hi = Div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(tx, zero), mul));
    return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), add);
  };
  // Without an alpha added, texels of alpha 0 blend with alpha 0 and leave the target as it
  // is: a group of them (most of a glyph's cell) is passed over before any arithmetic.
  const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const bool clear_stays_clear = k[3] == 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i tx = Load(t + i);
    if (clear_stays_clear && _mm256_testz_si256(tx, alpha_mask)) continue;
    BlendEight(affine(tx), dst + i, orv);
  }
  if (i < n) {
    __m256i lanes = FirstLanes(n - i);
    BlendLanes(affine(LoadLanes(t + i, lanes)), dst + i, orv, lanes);
  }
}

// A coverage blend's constants, made once for a rectangle. It does BlendEight's arithmetic
// on the alphas themselves: the source's channels are the white texel's colour and the
// alpha, so they need not be made as pixels and widened again.
struct CoverageBlender {
  __m256i rgbv, orv, full, zero, rgb16, ff16, spread_lo, spread_hi, full_lo, full_hi, orv16;
  __m256i mav;
  __m128i ma16;
  bool whole_alpha;  // the colour's alpha is 255: each alpha is its coverage

  KIRTO_WIDE CoverageBlender(const uint32_t m[4], const uint32_t k[4], uint32_t or_mask) {
    rgbv = _mm256_set1_epi32(static_cast<int>(WhiteTexelColour(m, k)));
    orv = _mm256_set1_epi32(static_cast<int>(or_mask));
    full = _mm256_or_si256(_mm256_or_si256(rgbv, _mm256_set1_epi32(static_cast<int>(0xFF000000u))), orv);
    zero = _mm256_setzero_si256();
    rgb16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(WhiteTexelColour(m, k))));
    ff16 = _mm256_set1_epi16(255);
    // Each pixel's alpha into its four 16-bit channels, in the order unpacklo / unpackhi
    // take the pixels of a 256-bit row (0, 1 and 4, 5; 2, 3 and 6, 7).
    spread_lo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                 4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
    spread_hi = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                 6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    full_lo = _mm256_unpacklo_epi8(full, zero);
    full_hi = _mm256_unpackhi_epi8(full, zero);
    orv16 = _mm256_unpacklo_epi8(orv, zero);
    mav = _mm256_set1_epi32(static_cast<int>(m[3]));
    ma16 = _mm_set1_epi16(static_cast<short>(m[3]));
    whole_alpha = m[3] == 255;
  }

  // The alphas of eight coverage bytes: Div255 of coverage x the colour's alpha.
  KIRTO_WIDE uint64_t Alphas(uint64_t coverage) const {
    if (whole_alpha || coverage == 0) return coverage;
    __m128i t = _mm_add_epi16(
        _mm_mullo_epi16(_mm_cvtepu8_epi16(_mm_cvtsi64_si128(static_cast<long long>(coverage))), ma16),
        _mm_set1_epi16(128));
    __m128i a = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(a, a)));
  }

  // Eight target pixels widened to 16-bit channels (as unpacklo / unpackhi lay them out)
  // blended by eight alphas (or_mask not applied but for alphas all 255).
  KIRTO_WIDE void Blend(uint64_t eight, __m256i* lo, __m256i* hi) const {
    if (eight == ~uint64_t{0}) {
      *lo = full_lo;
      *hi = full_hi;
      return;
    }
    const __m256i alphas = _mm256_set1_epi64x(static_cast<long long>(eight));
    auto blend = [&](__m256i a, __m256i d) KIRTO_WIDE {
      __m256i s = _mm256_blend_epi16(rgb16, a, 0x88);
      return Div255(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(ff16, a))));
    };
    *lo = blend(_mm256_shuffle_epi8(alphas, spread_lo), *lo);
    *hi = blend(_mm256_shuffle_epi8(alphas, spread_hi), *hi);
  }

  // Eight alphas, each in the low half of its lane (the high halves stay 0 through the
  // product and the division), as eight source pixels.
  KIRTO_WIDE __m256i Source(uint64_t eight) const {
    __m256i a = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(eight)));
    a = Div255(_mm256_mullo_epi16(a, mav));
    return _mm256_or_si256(_mm256_slli_epi32(a, 24), rgbv);
  }

  // The last n (under 8) pixels of a row.
  KIRTO_WIDE void BlendLast(const uint8_t* c, uint32_t* dst, int n) const {
    uint64_t eight = 0;
    std::memcpy(&eight, c, static_cast<size_t>(n));
    if (eight != 0) BlendLanes(Source(eight), dst, orv, FirstLanes(n));
  }
};

KIRTO_WIDE void WideCoverageBlendRect(const uint32_t m[4], const uint32_t k[4], const uint8_t* c, size_t c_stride,
                                      uint32_t* dst, size_t dst_stride, int n, int h, uint32_t or_mask) {
  const CoverageBlender b(m, k, or_mask);
  for (int y = 0; y < h; ++y, c += c_stride, dst += dst_stride) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t coverage;
      std::memcpy(&coverage, c + i, 8);
      const uint64_t eight = b.Alphas(coverage);
      if (eight == 0) continue;
      if (eight == ~uint64_t{0}) {
        Store(dst + i, b.full);
        continue;
      }
      const __m256i d = Load(dst + i);
      __m256i lo = _mm256_unpacklo_epi8(d, b.zero), hi = _mm256_unpackhi_epi8(d, b.zero);
      b.Blend(eight, &lo, &hi);
      Store(dst + i, _mm256_or_si256(_mm256_packus_epi16(lo, hi), b.orv));
    }
    if (i < n) b.BlendLast(c + i, dst + i, n - i);
  }
}

KIRTO_WIDE void WideCoverageBlendRectPair(const uint32_t m[4], const uint32_t k[4], const uint8_t* c0,
                                          size_t c0_stride, const uint8_t* c1, size_t c1_stride, uint32_t* dst,
                                          size_t dst_stride, int n, int h, uint32_t or_mask) {
  const CoverageBlender b(m, k, or_mask);
  for (int y = 0; y < h; ++y, c0 += c0_stride, c1 += c1_stride, dst += dst_stride) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t coverage0, coverage1;
      std::memcpy(&coverage0, c0 + i, 8);
      std::memcpy(&coverage1, c1 + i, 8);
      const uint64_t first = b.Alphas(coverage0), second = b.Alphas(coverage1);
      if ((first | second) == 0) continue;
      if (second == ~uint64_t{0}) {
        Store(dst + i, b.full);  // the second blend stores over whatever the first made
        continue;
      }
      // The first blend's pixels go on to the second as they would be stored.
      const __m256i d = Load(dst + i);
      __m256i lo = _mm256_unpacklo_epi8(d, b.zero), hi = _mm256_unpackhi_epi8(d, b.zero);
      if (first != 0) {
        b.Blend(first, &lo, &hi);
        lo = _mm256_or_si256(lo, b.orv16);
        hi = _mm256_or_si256(hi, b.orv16);
      }
      if (second != 0) b.Blend(second, &lo, &hi);
      Store(dst + i, _mm256_or_si256(_mm256_packus_epi16(lo, hi), b.orv));
    }
    if (i < n) {
      b.BlendLast(c0 + i, dst + i, n - i);
      b.BlendLast(c1 + i, dst + i, n - i);
    }
  }
}

KIRTO_WIDE void WideCoverageBlendRow(const uint32_t m[4], const uint32_t k[4], const uint8_t* c, uint32_t* dst, int n,
                                     uint32_t or_mask) {
  WideCoverageBlendRect(m, k, c, 0, dst, 0, n, 1, or_mask);
}

}  // namespace

const RowKernels* WideKernels() {
  static const RowKernels kernels{WideLerpRows,       WideLerpAlphas,        WideColumnRow,
                                  WideAlphaColumnRow, WideFourTextureAlphas, WideAlphaBlendRow,
                                  WideAffineAlphaBlendRow, WideCoverageBlendRow, WideCoverageBlendRect,
                                  WideCoverageBlendRectPair};
  static const bool runs = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return runs ? &kernels : nullptr;
}

}  // namespace kirto::platform::gfx

#else

namespace kirto::platform::gfx {
const RowKernels* WideKernels() { return nullptr; }
}  // namespace kirto::platform::gfx

#endif
