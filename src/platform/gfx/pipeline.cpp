// The pixel pipeline: samples, the fixed-function stages or the pixel shader, blending.
// Work goes in chunks of a row; each step has a general form and fast forms that the
// chunk's values select, all computing the same numbers.
#include "platform/gfx/pipeline.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/gfx/formats.h"
#include "platform/gfx/pixel_math.h"
#include "platform/gfx/row_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kirto::platform::gfx {

namespace {

constexpr int kChunk = 512;  // a multiple of 16
constexpr int64_t kOneTexel = int64_t{1} << 32;
constexpr uint32_t kUnbound = 0xFF000000u;

// A plane value in texels snapped to 1/256 texel.
inline int64_t Snap(int64_t s) { return (s + (int64_t{1} << 23)) >> 24; }

inline int Address(int64_t i, int size, bool wrap) {
  if (wrap) {
    int64_t m = i % size;
    if (m < 0) m += size;
    return static_cast<int>(m);
  }
  return i < 0 ? 0 : (i >= size ? size - 1 : static_cast<int>(i));
}

inline const uint32_t* TexRow(const TextureView& t, int y) { return t.texels + static_cast<size_t>(y) * t.width; }

// ---- Sampling --------------------------------------------------------------------------

void SampleGeneral(const SamplerSlot& s, bool linear, int64_t su, int64_t sv, int64_t du, int64_t dv, int n,
                   uint32_t* out) {
  const TextureView& t = s.texture;
  if (!linear) {
    for (int i = 0; i < n; ++i, su += du, sv += dv) {
      int x = Address(Snap(su) >> 8, t.width, s.wrap_u);
      int y = Address(Snap(sv) >> 8, t.height, s.wrap_v);
      out[i] = TexRow(t, y)[x];
    }
    return;
  }
  for (int i = 0; i < n; ++i, su += du, sv += dv) {
    int64_t u8 = Snap(su) - 128, v8 = Snap(sv) - 128;
    int64_t ix = u8 >> 8, iy = v8 >> 8;
    int x0 = Address(ix, t.width, s.wrap_u), x1 = Address(ix + 1, t.width, s.wrap_u);
    const uint32_t* r0 = TexRow(t, Address(iy, t.height, s.wrap_v));
    const uint32_t* r1 = TexRow(t, Address(iy + 1, t.height, s.wrap_v));
    out[i] = Bilerp(r0[x0], r0[x1], r1[x0], r1[x1], static_cast<uint32_t>(u8 & 255), static_cast<uint32_t>(v8 & 255));
  }
}

constexpr int kMaxColumns = 2 * kChunk + 2;

// out[i] = Bilerp(r0[i], r0[i + 1], r1[i], r1[i + 1], fx, fy); reads r0[n] and r1[n].
void BilerpRow(const RowKernels& k, const uint32_t* r0, const uint32_t* r1, uint32_t fx, uint32_t fy, int n,
               uint32_t* out) {
  alignas(16) uint32_t columns[kMaxColumns];
  k.lerp_rows(r0, r1, fy, n + 1, columns);
  k.lerp_rows(columns, columns + 1, fx, n, out);
}

inline uint32_t LerpEntry(uint32_t a, uint32_t b, uint32_t w) { return Lerp256(a, b, w); }
inline uint16_t LerpEntry(uint16_t a, uint16_t b, uint32_t w) {
  return static_cast<uint16_t>((a * (256 - w) + b * w + 128) >> 8);
}

// columns[k] = the texel column c0 + k of rows r0 and r1 (texels or alphas) filtered down
// with weight fy; columns outside the texture are addressed one by one, the rest go to the
// row kernel.
// With whole: where the columns inside reach the last, they are filtered in whole groups of
// sixteen (for rows readable that far past their end, into a buffer as long).
template <typename T>
void FilterDown(void (*lerp)(const T*, const T*, uint32_t, int, T*), const SamplerSlot& s, const T* r0, const T* r1,
                uint32_t fy, int64_t c0, int64_t count, T* columns, bool whole = false) {
  int width = s.texture.width;
  int64_t lo = std::clamp<int64_t>(-c0, 0, count), hi = std::clamp<int64_t>(width - c0, lo, count);
  int inside = static_cast<int>(hi - lo);
  if (whole && hi == count) inside = (inside + 15) & ~15;
  if (lo < hi) lerp(r0 + c0 + lo, r1 + c0 + lo, fy, inside, columns + lo);
  auto edge = [&](int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i) {
      int x = Address(c0 + i, width, s.wrap_u);
      columns[i] = LerpEntry(r0[x], r1[x], fy);
    }
  };
  edge(0, lo);
  edge(hi, count);
}

void FilterColumns(const RowKernels& k, const SamplerSlot& s, const uint32_t* r0, const uint32_t* r1, uint32_t fy,
                   int64_t c0, int64_t count, uint32_t* columns) {
  FilterDown(k.lerp_rows, s, r0, r1, fy, c0, count, columns);
}

// FilterColumns on rows of alphas (read up to 15 entries past the last column inside, and
// columns written as far).
void FilterAlphaColumns(const RowKernels& k, const SamplerSlot& s, const uint16_t* r0, const uint16_t* r1, uint32_t fy,
                        int64_t c0, int64_t count, uint16_t* columns) {
  FilterDown(k.lerp_alphas, s, r0, r1, fy, c0, count, columns, true);
}

// v constant along the row (an unrotated quad at any scale): each texel column of the two
// rows is filtered down once, then every pixel across. False when the span reads more
// columns than the buffer holds (a strong minification).
bool SampleSeparable(const RowKernels& kernels, const SamplerSlot& s, int64_t su, int64_t du, int64_t sv, int n, uint32_t* out) {
  const TextureView& t = s.texture;
  int64_t v8 = Snap(sv) - 128;
  const uint32_t* r0 = TexRow(t, Address(v8 >> 8, t.height, s.wrap_v));
  const uint32_t* r1 = TexRow(t, Address((v8 >> 8) + 1, t.height, s.wrap_v));
  uint32_t fy = static_cast<uint32_t>(v8 & 255);
  int64_t first = Snap(su) - 128, last = Snap(su + du * (n - 1)) - 128;
  int64_t c0 = std::min(first, last) >> 8, c1 = (std::max(first, last) >> 8) + 1;
  int64_t count = c1 - c0 + 1;
  if (count > kMaxColumns) return false;
  alignas(16) uint32_t columns[kMaxColumns];
  FilterColumns(kernels, s, r0, r1, fy, c0, count, columns);
  for (int i = 0; i < n; ++i, su += du) {
    int64_t u8 = Snap(su) - 128;
    int64_t k = (u8 >> 8) - c0;
    out[i] = Lerp256(columns[k], columns[k + 1], static_cast<uint32_t>(u8 & 255));
  }
  return true;
}

// A scaled quad's row through its column steps: each texel column of the two rows is
// filtered down once, then every pixel across with its stored weights. False when the span
// reads more columns than the buffer holds.
bool SampleColumns(const RowKernels& kernels, const SamplerSlot& s, const ColumnStep* steps, const ColumnGroup* groups,
                   int64_t sv, int n, uint32_t* out) {
  const TextureView& t = s.texture;
  int64_t v8 = Snap(sv) - 128;
  const uint32_t* r0 = TexRow(t, Address(v8 >> 8, t.height, s.wrap_v));
  const uint32_t* r1 = TexRow(t, Address((v8 >> 8) + 1, t.height, s.wrap_v));
  uint32_t fy = static_cast<uint32_t>(v8 & 255);
  int64_t c0 = std::min(steps[0].texel, steps[n - 1].texel), c1 = std::max(steps[0].texel, steps[n - 1].texel) + 1;
  int64_t count = c1 - c0 + 1;
  if (count > kMaxColumns) return false;
  alignas(32) uint32_t columns[kMaxColumns + 8];
  FilterColumns(kernels, s, r0, r1, fy, c0, count, columns);
  std::fill(columns + count, columns + count + 8, 0u);  // read, never used, by whole groups
  kernels.column_row(columns, c0, steps, groups, n, out);
  return true;
}

// The samples of one slot for n pixels from (x, y): a pointer into the texture when texels
// map one to one onto pixels, else filled into buf.
const uint32_t* SampleSpan(const PreparedDraw& d, const PrimitiveAttributes& a, int slot, int x, int y, int n,
                           uint32_t* buf) {
  const SamplerSlot& s = d.slots[slot];
  const TextureView& t = s.texture;
  const Plane& pu = a.u[slot];
  const Plane& pv = a.v[slot];
  bool linear = a.linear[slot];
  int64_t su = PlaneAt(pu, x, y), sv = PlaneAt(pv, x, y);
  int64_t du = pu.gx, dv = pv.gx;
  auto general = [&](int from, int to) {
    if (from < to) SampleGeneral(s, linear, su + du * from, sv + dv * from, du, dv, to - from, buf + from);
  };
  if (d.fast && du == kOneTexel && dv == 0) {
    // Texels step one per pixel along the row.
    int64_t u8 = Snap(su), v8 = Snap(sv);
    bool whole_texels = !linear || ((u8 & 255) == 128 && (v8 & 255) == 128);
    int64_t ix = linear ? (u8 - 128) >> 8 : u8 >> 8;
    int64_t iy = linear ? (v8 - 128) >> 8 : v8 >> 8;
    int64_t reach = whole_texels ? 0 : 1;  // the filter also reads the next column
    int64_t col = s.wrap_u ? Address(ix, t.width, true) : ix;
    // Pixels lo <= i < hi read only columns inside the texture.
    int64_t lo = std::clamp<int64_t>(-col, 0, n), hi = std::clamp<int64_t>(t.width - reach - col, 0, n);
    if (s.wrap_u && (lo != 0 || hi != n)) lo = hi = 0;  // wrapping inside the span: no shortcut
    if (whole_texels) {
      const uint32_t* row = TexRow(t, Address(iy, t.height, s.wrap_v));
      if (lo == 0 && hi == n) return row + col;
      if (lo < hi) std::memcpy(buf + lo, row + col + lo, static_cast<size_t>(hi - lo) * 4);
    } else if (lo < hi) {
      const uint32_t* r0 = TexRow(t, Address(iy, t.height, s.wrap_v)) + col;
      const uint32_t* r1 = TexRow(t, Address(iy + 1, t.height, s.wrap_v)) + col;
      BilerpRow(*d.kernels, r0 + lo, r1 + lo, static_cast<uint32_t>((u8 - 128) & 255), static_cast<uint32_t>((v8 - 128) & 255),
                static_cast<int>(hi - lo), buf + lo);
    }
    if (lo < hi) {
      general(0, static_cast<int>(lo));
      general(static_cast<int>(hi), n);
      return buf;
    }
  }
  if (d.fast && a.columns[slot] != nullptr) {
    int from = x - a.columns_x0;
    const ColumnGroup* groups = a.groups[slot] != nullptr && from % 8 == 0 ? a.groups[slot] + from / 8 : nullptr;
    if (SampleColumns(*d.kernels, s, a.columns[slot] + from, groups, sv, n, buf)) return buf;
  }
  if (d.fast && dv == 0 && linear && SampleSeparable(*d.kernels, s, su, du, sv, n, buf)) return buf;
  general(0, n);
  return buf;
}

// ---- Alpha-only sampling ------------------------------------------------------------------
// The four-texture shader reads only the alpha of its samples; the filter works on each
// channel alone, so filtering alpha alone gives the same alpha.

void TexelAlphas(const uint32_t* p, int n, uint16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    __m128i a = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), 24);
    __m128i b = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 4)), 24);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<uint16_t>(p[i] >> 24);
}

void AlphaSpan(const PreparedDraw& d, const PrimitiveAttributes& a, int slot, int x, int y, int n, uint16_t* out,
               uint32_t* scratch) {
  const SamplerSlot& s = d.slots[slot];
  const TextureView& t = s.texture;
  const Plane& pu = a.u[slot];
  const Plane& pv = a.v[slot];
  if (pu.gx == kOneTexel && pv.gx == 0 && !s.wrap_u) {
    bool linear = a.linear[slot];
    int64_t su = PlaneAt(pu, x, y), sv = PlaneAt(pv, x, y);
    int64_t u8 = Snap(su), v8 = Snap(sv);
    bool whole_texels = !linear || ((u8 & 255) == 128 && (v8 & 255) == 128);
    int64_t ix = linear ? (u8 - 128) >> 8 : u8 >> 8;
    int64_t iy = linear ? (v8 - 128) >> 8 : v8 >> 8;
    // Pixels lo <= i < hi read only columns inside the texture; the others (at most a few
    // at a glyph page's edge) go through the general path.
    int64_t lo = std::clamp<int64_t>(-ix, 0, n), hi = std::clamp<int64_t>(t.width - (whole_texels ? 0 : 1) - ix, 0, n);
    if (lo < hi) {
      int m = static_cast<int>(hi - lo);
      const uint32_t* r0 = TexRow(t, Address(iy, t.height, s.wrap_v)) + ix + lo;
      if (whole_texels) {
        TexelAlphas(r0, m, out + lo);
      } else {
        const uint32_t* r1 = TexRow(t, Address(iy + 1, t.height, s.wrap_v)) + ix + lo;
        alignas(16) uint16_t top[kChunk + 8], bottom[kChunk + 8], columns[kChunk + 8];
        TexelAlphas(r0, m + 1, top);
        TexelAlphas(r1, m + 1, bottom);
        d.kernels->lerp_alphas(top, bottom, static_cast<uint32_t>((v8 - 128) & 255), m + 1, columns);
        d.kernels->lerp_alphas(columns, columns + 1, static_cast<uint32_t>((u8 - 128) & 255), m, out + lo);
      }
      auto edge = [&](int from, int to) {
        if (from >= to) return;
        SampleGeneral(s, linear, su + pu.gx * from, sv, pu.gx, 0, to - from, scratch);
        for (int i = from; i < to; ++i) out[i] = static_cast<uint16_t>(scratch[i - from] >> 24);
      };
      edge(0, static_cast<int>(lo));
      edge(static_cast<int>(hi), n);
      return;
    }
  }
  TexelAlphas(SampleSpan(d, a, slot, x, y, n, scratch), n, out);
}

// ---- Source colour ----------------------------------------------------------------------

void DiffuseSpan(const PrimitiveAttributes& a, int x, int y, int n, uint32_t* out) {
  int64_t c[4], g[4];
  for (int ch = 0; ch < 4; ++ch) {
    c[ch] = PlaneAt(a.colour[ch], x, y);
    g[ch] = a.colour[ch].gx;
  }
  for (int i = 0; i < n; ++i) {
    uint32_t p = 0;
    for (int ch = 0; ch < 4; ++ch) {
      int64_t v = (c[ch] + 32768) >> 16;
      v = v < 0 ? 0 : (v > 255 ? 255 : v);
      p |= static_cast<uint32_t>(v) << (8 * ch);
      c[ch] += g[ch];
    }
    out[i] = p;
  }
}

inline uint32_t ArgValue(DWORD arg, uint32_t diffuse, uint32_t current, uint32_t texel) {
  DWORD sel = arg & D3DTA_SELECTMASK;
  uint32_t v = sel == D3DTA_DIFFUSE ? diffuse : (sel == D3DTA_TEXTURE ? texel : current);
  if (arg & 0x20) v = (v >> 24) * 0x01010101u;  // alpha replicate
  if (arg & 0x10) v = ~v;                      // complement
  return v;
}

inline uint32_t StageOp(DWORD op, uint32_t a1, uint32_t a2) {
  switch (op) {
    case D3DTOP_SELECTARG2:
      return a2;
    case D3DTOP_MODULATE:
      return Modulate(a1, a2);
    default:  // SELECTARG1, and what the device does not know
      return a1;
  }
}

void FixedSpan(const PreparedDraw& d, const uint32_t* diffuse, const uint32_t* const* samples, int n, uint32_t* out) {
  for (int i = 0; i < n; ++i) {
    uint32_t cur = diffuse[i];
    for (int st = 0; st < d.stage_count; ++st) {
      // A stage without a texture passes the previous result on.
      if (!d.stage_textured[st]) continue;
      const StageStates& s = d.stages[st];
      int slot = d.slot_of_stage[st];
      uint32_t t = slot >= 0 ? samples[slot][i] : kUnbound;
      uint32_t colour = StageOp(s.colorop, ArgValue(s.colorarg1, diffuse[i], cur, t), ArgValue(s.colorarg2, diffuse[i], cur, t));
      uint32_t alpha = s.alphaop == D3DTOP_DISABLE
                           ? cur
                           : StageOp(s.alphaop, ArgValue(s.alphaarg1, diffuse[i], cur, t),
                                     ArgValue(s.alphaarg2, diffuse[i], cur, t));
      cur = (alpha & 0xFF000000u) | (colour & 0x00FFFFFFu);
    }
    out[i] = cur;
  }
}

// ---- Blending -----------------------------------------------------------------------------

void StoreRow(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask) {
  if (or_mask == 0) {
    std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  const __m128i orv = _mm_set1_epi32(static_cast<int>(or_mask));
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, orv));
  }
#endif
  for (; i < n; ++i) dst[i] = src[i] | or_mask;
}

inline uint32_t FactorValue(DWORD f, uint32_t sc, uint32_t dc, uint32_t sa, uint32_t da) {
  switch (f) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_SRCCOLOR:
      return sc;
    case D3DBLEND_INVSRCCOLOR:
      return 255 - sc;
    case D3DBLEND_SRCALPHA:
      return sa;
    case D3DBLEND_INVSRCALPHA:
      return 255 - sa;
    case D3DBLEND_DESTALPHA:
      return da;
    case D3DBLEND_INVDESTALPHA:
      return 255 - da;
    case D3DBLEND_DESTCOLOR:
      return dc;
    case D3DBLEND_INVDESTCOLOR:
      return 255 - dc;
    default:  // ONE
      return 255;
  }
}

inline uint32_t BlendPairPixel(uint32_t s, uint32_t d, DWORD sf, DWORD df) {
  uint32_t sa = s >> 24, da = d >> 24, out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t sc = (s >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
    uint32_t x = sc * FactorValue(sf, sc, dc, sa, da) + dc * FactorValue(df, sc, dc, sa, da);
    out |= std::min(255u, (x + 127) / 255) << sh;
  }
  return out;
}

template <DWORD SF, DWORD DF>
void BlendPairRow(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask, DWORD, DWORD) {
  for (int i = 0; i < n; ++i) dst[i] = BlendPairPixel(src[i], dst[i], SF, DF) | or_mask;
}

void BlendAnyRow(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask, DWORD sf, DWORD df) {
  for (int i = 0; i < n; ++i) dst[i] = BlendPairPixel(src[i], dst[i], sf, df) | or_mask;
}

bool KnownFactor(DWORD f) { return f >= D3DBLEND_ZERO && f <= D3DBLEND_INVDESTCOLOR; }

// ---- Fixed-function analysis -----------------------------------------------------------

// The channel of one argument for a constant diffuse colour: the texel's channel (tex) or a
// constant; false when it is neither (a complemented or replicated texel).
bool ArgTerm(DWORD arg, int ch, uint32_t diffuse, bool* tex, uint32_t* c) {
  DWORD sel = arg & D3DTA_SELECTMASK;
  bool replicate = (arg & 0x20) != 0, complement = (arg & 0x10) != 0;
  if (sel == D3DTA_TEXTURE) {
    if (complement || (replicate && ch != 3)) return false;
    *tex = true;
    return true;
  }
  uint32_t v = replicate ? diffuse >> 24 : Channel(diffuse, 8 * ch);
  *tex = false;
  *c = complement ? 255 - v : v;
  return true;
}

bool AffineChannel(DWORD op, DWORD arg1, DWORD arg2, int ch, uint32_t diffuse, uint32_t* m, uint32_t* k) {
  bool t1, t2;
  uint32_t c1 = 0, c2 = 0;
  if (!ArgTerm(arg1, ch, diffuse, &t1, &c1) || !ArgTerm(arg2, ch, diffuse, &t2, &c2)) return false;
  auto one = [&](bool t, uint32_t c) {
    *m = t ? 255 : 0;
    *k = t ? 0 : c;
    return true;
  };
  switch (op) {
    case D3DTOP_SELECTARG2:
      return one(t2, c2);
    case D3DTOP_MODULATE:
      if (t1 && t2) return false;
      if (!t1 && !t2) return one(false, Mul8(c1, c2));
      *m = t1 ? c2 : c1;
      *k = 0;
      return true;
    default:
      return one(t1, c1);
  }
}

bool UsesTexture(DWORD op, DWORD arg1, DWORD arg2) {
  auto is_tex = [](DWORD a) { return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
  switch (op) {
    case D3DTOP_DISABLE:
      return false;
    case D3DTOP_SELECTARG2:
      return is_tex(arg2);
    case D3DTOP_MODULATE:
      return is_tex(arg1) || is_tex(arg2);
    default:
      return is_tex(arg1);
  }
}

}  // namespace

void BuildColumnSteps(const Plane& u, int x0, int x1, ColumnStep* steps) {
  int64_t su = PlaneAt(u, x0, 0);
  for (int x = x0; x < x1; ++x, su += u.gx) {
    int64_t u8 = Snap(su) - 128;
    ColumnStep& st = steps[x - x0];
    st.texel = static_cast<int32_t>(u8 >> 8);
    uint16_t f = static_cast<uint16_t>(u8 & 255);
    for (int k = 0; k < 4; ++k) {
      st.weights[k] = static_cast<uint16_t>(256 - f);
      st.weights[k + 4] = f;
    }
  }
}

void PrepareDraw(const DrawSetup& setup, PreparedDraw* out) {
  PreparedDraw& d = *out;
  d = PreparedDraw{};
  Surface* target = setup.target;
  d.target = target;
  d.pixels = target->argb.data();
  d.width = target->width;
  d.height = target->height;
  d.target_format = target->format;
  d.quantize = NeedsQuantizing(target->format);
  d.force_alpha = !d.quantize && IgnoresAlpha(target->format);
  d.fast = setup.fast_paths;
  d.kernels = setup.wide_kernels && WideKernels() != nullptr ? WideKernels() : &NarrowKernels();
  d.band_rows = setup.band_rows;
  d.kept_outlines = setup.kept_outlines;

  // Factors the device does not know act as the defaults, ONE and ZERO.
  d.src_blend = KnownFactor(setup.src_blend) ? setup.src_blend : DWORD{D3DBLEND_ONE};
  d.dest_blend = KnownFactor(setup.dest_blend) ? setup.dest_blend : DWORD{D3DBLEND_ZERO};
  if (!setup.blend_enabled || (d.src_blend == D3DBLEND_ONE && d.dest_blend == D3DBLEND_ZERO)) {
    d.blend = PreparedDraw::Blend::kStore;
  } else if (d.src_blend == D3DBLEND_SRCALPHA && d.dest_blend == D3DBLEND_INVSRCALPHA) {
    d.blend = PreparedDraw::Blend::kAlpha;
  } else {
    d.blend = PreparedDraw::Blend::kPair;
    struct Pair {
      DWORD sf, df;
      void (*row)(const uint32_t*, uint32_t*, int, uint32_t, DWORD, DWORD);
    };
    static const Pair kPairs[] = {
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, BlendPairRow<D3DBLEND_ZERO, D3DBLEND_SRCCOLOR>},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, BlendPairRow<D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE>},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ONE, BlendPairRow<D3DBLEND_DESTCOLOR, D3DBLEND_ONE>},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA, BlendPairRow<D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA>},
        {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, BlendPairRow<D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR>},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, BlendPairRow<D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR>},
        {D3DBLEND_ONE, D3DBLEND_ONE, BlendPairRow<D3DBLEND_ONE, D3DBLEND_ONE>},
    };
    d.blend_row = BlendAnyRow;
    if (d.fast) {
      for (const Pair& p : kPairs) {
        if (p.sf == d.src_blend && p.df == d.dest_blend) d.blend_row = p.row;
      }
    }
  }

  d.shader = setup.shader;
  if (d.shader != nullptr) {
    for (int st = 0; st < kStages; ++st) {
      if ((d.shader->textures & (1u << st)) && setup.textures[st].texels != nullptr) {
        d.slot_of_stage[st] = d.slot_count;
        SamplerSlot& s = d.slots[d.slot_count++];
        s.stage = st;
        s.coord_set = st;
      }
    }
  } else {
    while (d.stage_count < kStages && setup.stages[d.stage_count].colorop != D3DTOP_DISABLE) ++d.stage_count;
    for (int st = 0; st < d.stage_count; ++st) {
      const StageStates& s = setup.stages[st];
      d.stages[st] = s;
      d.stage_textured[st] = setup.textures[st].texels != nullptr;
      if (!d.stage_textured[st]) continue;
      ++d.textured_stages;
      bool sampled = UsesTexture(s.colorop, s.colorarg1, s.colorarg2) ||
                     (s.alphaop != D3DTOP_DISABLE && UsesTexture(s.alphaop, s.alphaarg1, s.alphaarg2));
      if (!sampled) continue;
      d.slot_of_stage[st] = d.slot_count;
      SamplerSlot& slot = d.slots[d.slot_count++];
      slot.stage = st;
      slot.coord_set = static_cast<int>(s.texcoordindex & 0xFFFF);
    }
  }
  for (int i = 0; i < d.slot_count; ++i) {
    SamplerSlot& s = d.slots[i];
    const SamplerStates& ss = setup.samplers[s.stage];
    s.texture = setup.textures[s.stage];
    s.wrap_u = ss.addressu == D3DTADDRESS_WRAP;
    s.wrap_v = ss.addressv == D3DTADDRESS_WRAP;
    s.mag_linear = ss.magfilter >= D3DTEXF_LINEAR;
    s.min_linear = ss.minfilter >= D3DTEXF_LINEAR;
  }
}

void ChooseCombine(const PreparedDraw& d, PrimitiveAttributes* a) {
  using Combine = PrimitiveAttributes::Combine;
  if (d.shader != nullptr) {
    a->combine = Combine::kShader;
    return;
  }
  if (d.textured_stages == 0) {
    a->combine = Combine::kDiffuse;
    return;
  }
  a->combine = Combine::kFixed;
  if (!a->constant_diffuse || d.textured_stages != 1) return;
  int st = 0;
  while (!d.stage_textured[st]) ++st;
  const StageStates& s = d.stages[st];
  for (int ch = 0; ch < 4; ++ch) {
    bool ok = ch < 3 ? AffineChannel(s.colorop, s.colorarg1, s.colorarg2, ch, a->diffuse, &a->affine_m[ch], &a->affine_k[ch])
          : s.alphaop == D3DTOP_DISABLE
              ? (a->affine_m[3] = 0, a->affine_k[3] = a->diffuse >> 24, true)
              : AffineChannel(s.alphaop, s.alphaarg1, s.alphaarg2, 3, a->diffuse, &a->affine_m[3], &a->affine_k[3]);
    if (!ok) return;
  }
  a->combine = Combine::kAffine;
  a->affine_slot = d.slot_of_stage[st];
  bool reads = false, identity = true;
  for (int ch = 0; ch < 4; ++ch) {
    reads = reads || a->affine_m[ch] != 0;
    identity = identity && a->affine_m[ch] == 255 && a->affine_k[ch] == 0;
  }
  if (!reads) a->affine_slot = -1;
  a->affine_identity = identity && a->affine_slot >= 0;
}

namespace {

// The samples one chunk of a span hands on: per slot, or per stage as alphas alone for the
// four-texture shader.
struct ChunkSamples {
  const uint32_t* rgba[kStages] = {};
  const uint16_t* alpha[kStages] = {};
  // The alphas and the diffuse colours may be read (and the shader's results written) up
  // to here, past n, in whole groups.
  int padded = 0;
};

bool AlphasOnly(const PreparedDraw& d, const PrimitiveAttributes& a) {
  return a.combine == PrimitiveAttributes::Combine::kShader && d.fast && d.shader->kernel == ShaderKernel::kFourTexture;
}

bool SamplesSlot(const PrimitiveAttributes& a, int slot) {
  using Combine = PrimitiveAttributes::Combine;
  if (a.combine == Combine::kDiffuse) return false;
  return a.combine != Combine::kAffine || slot == a.affine_slot;
}

// Blends n source pixels into dst.
void BlendSource(const PreparedDraw& d, const PrimitiveAttributes& a, const uint32_t* src, int n, uint32_t* dst) {
  using Combine = PrimitiveAttributes::Combine;
  const uint32_t or_mask = d.force_alpha ? 0xFF000000u : 0u;
  switch (d.blend) {
    case PreparedDraw::Blend::kStore:
      StoreRow(src, dst, n, or_mask);
      break;
    case PreparedDraw::Blend::kAlpha:
      if (d.fast && a.combine == Combine::kAffine && a.affine_identity && d.slots[a.affine_slot].texture.opaque) {
        // Samples of an opaque texture have alpha 255 (a filter between 255s gives 255),
        // so the blend stores them as they are, alpha included.
        StoreRow(src, dst, n, 0);
      } else if (d.fast) {
        d.kernels->alpha_blend_row(src, dst, n, or_mask);
      } else {
        for (int i = 0; i < n; ++i) dst[i] = BlendPairPixel(src[i], dst[i], d.src_blend, d.dest_blend) | or_mask;
      }
      break;
    case PreparedDraw::Blend::kPair:
      d.blend_row(src, dst, n, or_mask, d.src_blend, d.dest_blend);
      break;
  }
  if (d.quantize) {
    for (int i = 0; i < n; ++i) dst[i] = NormalizePixel(d.target_format, dst[i]);
  }
}

// Makes the source colour of n pixels from their diffuse colours and samples, and blends it
// into dst. The four-texture shader's source is also copied to keep, when given.
void FinishChunk(const PreparedDraw& d, const PrimitiveAttributes& a, const uint32_t* diffuse, const ChunkSamples& s,
                 int n, uint32_t* dst, uint32_t* keep = nullptr) {
  using Combine = PrimitiveAttributes::Combine;
  uint32_t or_mask = d.force_alpha ? 0xFF000000u : 0u;
  alignas(16) uint32_t src_buf[kChunk];
  const uint32_t* src = src_buf;
  if (AlphasOnly(d, a)) {
    d.kernels->four_texture_alphas(std::max(n, s.padded), diffuse, s.alpha, src_buf);
    if (keep != nullptr) std::memcpy(keep, src_buf, static_cast<size_t>(n) * sizeof(uint32_t));
  } else {
    switch (a.combine) {
      case Combine::kShader: {
        const uint32_t* tex[kStages] = {};
        for (int st = 0; st < kStages; ++st) {
          if (d.slot_of_stage[st] >= 0) tex[st] = s.rgba[d.slot_of_stage[st]];
        }
        if (!d.fast || !RunShaderKernel(*d.shader, n, diffuse, tex, src_buf))
          RunShaderGeneral(*d.shader, n, diffuse, tex, src_buf);
        break;
      }
      case Combine::kDiffuse:
        src = diffuse;
        break;
      case Combine::kAffine:
        if (a.affine_slot < 0) {
          uint32_t k = a.affine_k[3] << 24 | a.affine_k[2] << 16 | a.affine_k[1] << 8 | a.affine_k[0];
          std::fill(src_buf, src_buf + n, k);
        } else if (a.affine_identity && d.fast) {
          src = s.rgba[a.affine_slot];
        } else if (d.fast && d.blend == PreparedDraw::Blend::kAlpha && !d.quantize) {
          d.kernels->affine_alpha_blend_row(a.affine_m, a.affine_k, s.rgba[a.affine_slot], dst, n, or_mask);
          return;
        } else {
          AffineSpan(a.affine_m, a.affine_k, s.rgba[a.affine_slot], n, src_buf);
        }
        break;
      case Combine::kFixed:
        FixedSpan(d, diffuse, s.rgba, n, src_buf);
        break;
    }
  }
  BlendSource(d, a, src, n, dst);
}


// Whether the blend reads the target (so the next row is worth asking for early).
bool ReadsTarget(const PreparedDraw& d, const PrimitiveAttributes& a) {
  using Combine = PrimitiveAttributes::Combine;
  if (d.blend == PreparedDraw::Blend::kStore) return d.quantize;
  return !(d.fast && d.blend == PreparedDraw::Blend::kAlpha && a.combine == Combine::kAffine && a.affine_identity &&
           d.slots[a.affine_slot].texture.opaque);
}

void PrefetchRow(const PreparedDraw& d, int y, int x0, int x1) {
#if defined(__SSE2__)
  if (y < 0 || y >= d.height) return;
  const char* p = reinterpret_cast<const char*>(d.pixels + static_cast<size_t>(y) * d.width + x0);
  for (int off = 0; off < (x1 - x0) * 4; off += 64) _mm_prefetch(p + off, _MM_HINT_T0);
#else
  (void)d, (void)y, (void)x0, (void)x1;
#endif
}

// A slot that reads one texel per pixel over a rectangle: wherever its snapped texel
// position moves by exactly one texel with each pixel across and each row down, the filter
// weights are the same for every pixel and the texels read move with the pixel.
struct DirectSlot {
  int64_t column = 0;  // the first texel column read at the rectangle's left edge, top row
  int64_t row = 0;
  uint32_t fx = 0, fy = 0;
  bool whole = true;  // reads one texel (point sampling, or both weights 0)
};

// Snap(p(x, y)) - 256 (x or y) is the floor of an affine function, so it is the same at
// every pixel of a rectangle when it is the same at the four corners.
bool StepsOneTexel(const Plane& p, bool along_x, int x0, int y0, int x1, int y1, int64_t* first) {
  // A plane of exactly one texel a pixel (the glyph and sprite quads) has that offset
  // without evaluating it: 2^32 x is a whole number of 1/256 texels. Far from the limits
  // PlaneAt clamps to, which the bounds here keep it.
  constexpr int64_t kOne = int64_t{1} << 32;
  constexpr __int128 kNear = static_cast<__int128>(1) << 60;
  constexpr int kSmall = 1 << 20;
  if ((along_x ? p.gx == kOne && p.gy == 0 : p.gy == kOne && p.gx == 0) && p.a < kNear && p.a > -kNear &&
      x0 > -kSmall && x1 < kSmall && y0 > -kSmall && y1 < kSmall) {
    *first = Snap(static_cast<int64_t>(p.a)) + 256 * static_cast<int64_t>(along_x ? x0 : y0);
    return true;
  }
  auto offset = [&](int x, int y) { return Snap(PlaneAt(p, x, y)) - 256 * static_cast<int64_t>(along_x ? x : y); };
  int64_t o = offset(x0, y0);
  if (offset(x1 - 1, y0) != o || offset(x0, y1 - 1) != o || offset(x1 - 1, y1 - 1) != o) return false;
  *first = o + 256 * static_cast<int64_t>(along_x ? x0 : y0);
  return true;
}

bool MakeDirectSlot(const PrimitiveAttributes& a, int slot, int x0, int y0, int x1, int y1, DirectSlot* out) {
  int64_t u8, v8;
  if (!StepsOneTexel(a.u[slot], true, x0, y0, x1, y1, &u8) || !StepsOneTexel(a.v[slot], false, x0, y0, x1, y1, &v8))
    return false;
  if (a.linear[slot]) {
    out->column = (u8 - 128) >> 8;
    out->row = (v8 - 128) >> 8;
    out->fx = static_cast<uint32_t>((u8 - 128) & 255);
    out->fy = static_cast<uint32_t>((v8 - 128) & 255);
    out->whole = out->fx == 0 && out->fy == 0;
  } else {
    out->column = u8 >> 8;
    out->row = v8 >> 8;
    out->whole = true;
  }
  return true;
}

// n rounded up to whole groups of sixteen 16-bit entries.
inline int Padded(int n) { return (n + 15) & ~15; }

// Entries [c, c + count) of a texture row (texels or alphas), addressed as the general
// path addresses them: a pointer into the row where they all lie inside it, else gathered
// into buf, with buf zero from count to `readable`.
template <typename T>
__attribute__((noinline)) const T* GatherRowEntries(const SamplerSlot& s, const T* row, int64_t c, int count,
                                                    int readable, T* buf) {
  int width = s.texture.width;
  int64_t lo = std::clamp<int64_t>(-c, 0, count), hi = std::clamp<int64_t>(width - c, lo, count);
  // Entries lo <= k < hi lie inside the row; those before lie left of it, those after right.
  std::copy(row + c + lo, row + c + hi, buf + lo);
  if (s.wrap_u) {
    for (int64_t k = 0; k < lo; ++k) buf[k] = row[Address(c + k, width, true)];
    for (int64_t k = hi; k < count; ++k) buf[k] = row[Address(c + k, width, true)];
  } else {
    std::fill(buf, buf + lo, row[0]);
    std::fill(buf + hi, buf + count, row[width - 1]);
  }
  std::fill(buf + count, buf + std::max(count, readable), T{0});
  return buf;
}

template <typename T>
inline const T* RowEntries(const SamplerSlot& s, const T* row, int64_t c, int count, int readable, T* buf) {
  if (c >= 0 && c + count <= s.texture.width) return row + c;
  return GatherRowEntries(s, row, c, count, readable, buf);
}

// Whether texels [c, c + w) x [r, r + h), inside the texture, all have alpha 255.
bool ReadsOpaqueTexels(const TextureView& t, int64_t c, int64_t r, int w, int h) {
  if (t.opaque_runs == nullptr) return false;
  for (int64_t y = r; y < r + h; ++y)
    if (t.opaque_runs[y] < c + w) return false;
  return true;
}

// Where the rectangle's texels start, when it reads whole texels from inside the texture.
bool WholeTexelsAt(const PreparedDraw& d, const PrimitiveAttributes& a, int slot, int y0, int y1, int x0, int x1,
                   DirectSlot* ds) {
  if (!MakeDirectSlot(a, slot, x0, y0, x1, y1, ds)) return false;
  const TextureView& t = d.slots[slot].texture;
  return ds->whole && ds->column >= 0 && ds->column + (x1 - x0) <= t.width && ds->row >= 0 &&
         ds->row + (y1 - y0) <= t.height;
}

void PlaceWholeTexelRows(const PreparedDraw& d, const DirectSlot& ds, int y0, int x0, int x1, WholeTexelPlan* plan) {
  plan->x0 = x0;
  plan->x1 = x1;
  plan->y0 = y0;
  plan->first = static_cast<size_t>(ds.row) * static_cast<size_t>(d.slots[plan->slot].texture.width) +
                static_cast<size_t>(ds.column);
}

}  // namespace

// The common sprite and glyph quad: one texture read one whole texel a pixel, all from
// inside it. Its rows go straight to the row kernels, without the general loop's
// bookkeeping, which for a 32 x 32 glyph quad costs about as much as its pixels. The
// samples and the kernels are the general loop's.
bool PlanWholeTexelRows(const PreparedDraw& d, const PrimitiveAttributes& a, int y0, int y1, int x0, int x1,
                        WholeTexelPlan* plan) {
  using Kernel = WholeTexelPlan::Kernel;
  if (!d.fast || a.combine != PrimitiveAttributes::Combine::kAffine || a.affine_slot < 0 || x0 >= x1 || y0 >= y1)
    return false;
  const int slot = a.affine_slot;
  DirectSlot ds;
  if (!WholeTexelsAt(d, a, slot, y0, y1, x0, x1, &ds)) return false;
  const TextureView& t = d.slots[slot].texture;
  // The row kernel FinishChunk would choose for every chunk, chosen once. Where every texel
  // read has alpha 255 the blend stores the samples as they are (as for an opaque texture).
  // A coverage page (white wherever it is not transparent) under a combine that adds no
  // alpha is read as its alphas alone: the glyph faces and outlines.
  Kernel kernel = Kernel::kFinish;
  const bool alpha = d.blend == PreparedDraw::Blend::kAlpha;
  plan->by_texels = false;
  if (!d.quantize) {
    if (a.affine_identity && d.blend == PreparedDraw::Blend::kStore) kernel = Kernel::kStore;
    if (a.affine_identity && alpha) {
      plan->by_texels = !t.opaque;
      kernel = t.opaque || ReadsOpaqueTexels(t, ds.column, ds.row, x1 - x0, y1 - y0) ? Kernel::kCopy : Kernel::kBlend;
    }
    if (!a.affine_identity && alpha) kernel = Kernel::kAffineBlend;
    if (alpha && kernel != Kernel::kCopy && t.coverage != nullptr && a.affine_k[3] == 0) kernel = Kernel::kCoverage;
  }
  plan->kernel = kernel;
  plan->reads = kernel != Kernel::kCopy && ReadsTarget(d, a);
  plan->slot = slot;
  std::copy(a.affine_m, a.affine_m + 4, plan->affine_m);
  std::copy(a.affine_k, a.affine_k + 4, plan->affine_k);
  PlaceWholeTexelRows(d, ds, y0, x0, x1, plan);
  return true;
}

bool ReplanWholeTexelRows(const PreparedDraw& d, const PrimitiveAttributes& a, const WholeTexelPlan& like, int y0,
                          int y1, int x0, int x1, WholeTexelPlan* plan) {
  if (like.by_texels) return PlanWholeTexelRows(d, a, y0, y1, x0, x1, plan);
  DirectSlot ds;
  if (x0 >= x1 || y0 >= y1 || !WholeTexelsAt(d, a, like.slot, y0, y1, x0, x1, &ds)) return false;
  *plan = like;
  PlaceWholeTexelRows(d, ds, y0, x0, x1, plan);
  return true;
}

void ShadeWholeTexelRows(const PreparedDraw& d, const PrimitiveAttributes* a, const WholeTexelPlan& plan, int y0,
                         int y1) {
  using Kernel = WholeTexelPlan::Kernel;
  const Kernel kernel = plan.kernel;
  const int slot = plan.slot, x0 = plan.x0, x1 = plan.x1;
  const TextureView& t = d.slots[slot].texture;
  const bool reads = plan.reads;
  const uint32_t or_mask = d.force_alpha ? 0xFF000000u : 0u;
  const RowKernels& k = *d.kernels;
  const size_t first = plan.first + static_cast<size_t>(y0 - plan.y0) * static_cast<size_t>(t.width);
  const uint32_t* texels = t.texels + first;
  const uint8_t* coverage = kernel == Kernel::kCoverage ? t.coverage + first : nullptr;
  if (kernel == Kernel::kCoverage) {
    // A glyph quad: all its rows in one call.
    for (int y = y0; y < y1; ++y) d.target->SettleRow(y, x0, x1, !reads);
    k.coverage_blend_rect(plan.affine_m, plan.affine_k, coverage, static_cast<size_t>(t.width),
                          d.pixels + static_cast<size_t>(y0) * d.width + x0, static_cast<size_t>(d.width), x1 - x0,
                          y1 - y0, or_mask);
    return;
  }
  for (int y = y0; y < y1; ++y, texels += t.width, coverage += kernel == Kernel::kCoverage ? t.width : 0) {
    if (reads) PrefetchRow(d, y + 1, x0, x1);
    d.target->SettleRow(y, x0, x1, !reads);
    uint32_t* row = d.pixels + static_cast<size_t>(y) * d.width;
    for (int x = x0; x < x1; x += kChunk) {
      const uint32_t* src = texels + (x - x0);
      const int n = std::min(kChunk, x1 - x);
      switch (kernel) {
        case Kernel::kStore:
          StoreRow(src, row + x, n, or_mask);
          break;
        case Kernel::kCopy:
          StoreRow(src, row + x, n, 0);
          break;
        case Kernel::kBlend:
          k.alpha_blend_row(src, row + x, n, or_mask);
          break;
        case Kernel::kAffineBlend:
          k.affine_alpha_blend_row(plan.affine_m, plan.affine_k, src, row + x, n, or_mask);
          break;
        case Kernel::kCoverage:
          k.coverage_blend_row(plan.affine_m, plan.affine_k, coverage + (x - x0), row + x, n, or_mask);
          break;
        case Kernel::kFinish:
        case Kernel::kNone: {
          ChunkSamples s;
          s.rgba[slot] = src;
          FinishChunk(d, *a, nullptr, s, n, row + x);  // an affine source reads no diffuse
          break;
        }
      }
    }
  }
}

bool ShadeWholeTexelPair(const PreparedDraw& d0, const WholeTexelPlan& p0, const PreparedDraw& d1,
                         const WholeTexelPlan& p1, int y0, int y1) {
  using Kernel = WholeTexelPlan::Kernel;
  if (p0.kernel != Kernel::kCoverage || p1.kernel != Kernel::kCoverage || p0.x0 != p1.x0 || p0.x1 != p1.x1 ||
      p0.reads != p1.reads ||
      d0.pixels != d1.pixels || d0.force_alpha != d1.force_alpha || d0.kernels != d1.kernels ||
      !std::equal(p0.affine_m, p0.affine_m + 4, p1.affine_m) || !std::equal(p0.affine_k, p0.affine_k + 4, p1.affine_k))
    return false;
  const TextureView& t0 = d0.slots[p0.slot].texture;
  const TextureView& t1 = d1.slots[p1.slot].texture;
  const int x0 = p0.x0, x1 = p0.x1;
  for (int y = y0; y < y1; ++y) d0.target->SettleRow(y, x0, x1, !p0.reads);
  const size_t w0 = static_cast<size_t>(t0.width), w1 = static_cast<size_t>(t1.width);
  d0.kernels->coverage_blend_rect_pair(p0.affine_m, p0.affine_k, t0.coverage + p0.first + static_cast<size_t>(y0 - p0.y0) * w0,
                                       w0, t1.coverage + p1.first + static_cast<size_t>(y0 - p1.y0) * w1, w1,
                                       d0.pixels + static_cast<size_t>(y0) * d0.width + x0, static_cast<size_t>(d0.width),
                                       x1 - x0, y1 - y0, d0.force_alpha ? 0xFF000000u : 0u);
  return true;
}

void ShadeSpan(const PreparedDraw& d, const PrimitiveAttributes& a, int y, int x0, int x1) {
  uint32_t* row = d.pixels + static_cast<size_t>(y) * d.width;
  alignas(16) uint32_t diffuse_buf[kChunk];
  alignas(16) uint32_t sample_buf[kStages][kChunk];
  alignas(16) uint16_t alpha_buf[kStages][kChunk];
  bool need_diffuse = a.combine != PrimitiveAttributes::Combine::kAffine;
  if (need_diffuse && a.constant_diffuse) std::fill(diffuse_buf, diffuse_buf + std::min(kChunk, x1 - x0), a.diffuse);
  bool alphas_only = AlphasOnly(d, a);
  bool reads = ReadsTarget(d, a);
  d.target->SettleRow(y, x0, x1, !reads);
  if (reads) PrefetchRow(d, y + 1, x0, x1);
  for (int x = x0; x < x1; x += kChunk) {
    int n = std::min(kChunk, x1 - x);
    if (need_diffuse && !a.constant_diffuse) DiffuseSpan(a, x, y, n, diffuse_buf);
    ChunkSamples s;
    if (alphas_only) {
      for (int st = 0; st < kStages; ++st) {
        int slot = d.slot_of_stage[st];
        if (slot >= 0) {
          AlphaSpan(d, a, slot, x, y, n, alpha_buf[st], sample_buf[st]);
        } else {
          std::fill(alpha_buf[st], alpha_buf[st] + n, static_cast<uint16_t>(kUnbound >> 24));
        }
        s.alpha[st] = alpha_buf[st];
      }
    } else {
      for (int slot = 0; slot < d.slot_count; ++slot) {
        if (SamplesSlot(a, slot)) s.rgba[slot] = SampleSpan(d, a, slot, x, y, n, sample_buf[slot]);
      }
    }
    FinishChunk(d, a, diffuse_buf, s, n, row + x);
  }
}

// The source pixels of glyph outlines drawn through the four-texture shader, kept from one
// frame to the next. Scaled (full screen), outlines cannot come from the pages prepared
// when a glyph enters the atlas, which hold them one texel a pixel; but a quad drawn again
// the same way (the same rectangle, texels, coordinates, filtering and colour) has the same
// source, eight filtered samples a pixel. A row is kept when it is first drawn.
class KeptOutlines {
 public:
  struct Entry {
    std::vector<uint32_t> pixels;  // rows of width
    std::vector<uint8_t> made;     // per row: kept
    int width = 0;
  };

  // The entry of a quad, new (nothing kept yet) if it was not drawn so before; null when it
  // is too large to keep.
  Entry* Find(const std::vector<uint64_t>& key, int width, int rows) {
    auto found = entries_.find(key);
    if (found != entries_.end()) return &found->second;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(rows);
    if (pixels > kMaxPixels) return nullptr;
    // Text that moves or changes makes new entries: past the limit all go.
    if (pixels_ + pixels > kMaxPixels) {
      entries_.clear();
      pixels_ = 0;
    }
    Entry& e = entries_[key];
    e.pixels.resize(pixels);
    e.made.assign(static_cast<size_t>(rows), 0);
    e.width = width;
    pixels_ += pixels;
    return &e;
  }

 private:
  static constexpr size_t kMaxPixels = size_t{2} << 20;  // 8 MB
  struct Hash {
    size_t operator()(const std::vector<uint64_t>& key) const { return HashWords(key.data(), key.size()); }
  };
  std::unordered_map<std::vector<uint64_t>, Entry, Hash> entries_;
  size_t pixels_ = 0;
};

// Everything the four-texture shader's source over the rectangle depends on.
void OutlineKey(const PreparedDraw& d, const PrimitiveAttributes& a, int row0, int row1, int x0, int x1,
                std::vector<uint64_t>* key) {
  key->clear();
  auto plane = [&](const Plane& p) {
    key->push_back(static_cast<uint64_t>(static_cast<unsigned __int128>(p.a)));
    key->push_back(static_cast<uint64_t>(static_cast<unsigned __int128>(p.a) >> 64));
    key->push_back(static_cast<uint64_t>(p.gx));
    key->push_back(static_cast<uint64_t>(p.gy));
  };
  key->push_back(a.diffuse);
  key->push_back(static_cast<uint64_t>(static_cast<uint32_t>(row0)) << 32 | static_cast<uint32_t>(row1));
  key->push_back(static_cast<uint64_t>(static_cast<uint32_t>(x0)) << 32 | static_cast<uint32_t>(x1));
  for (int st = 0; st < kStages; ++st) {
    const int slot = d.slot_of_stage[st];
    if (slot < 0) {
      key->push_back(~uint64_t{0});
      continue;
    }
    const SamplerSlot& s = d.slots[slot];
    key->push_back(s.texture.serial);
    key->push_back(static_cast<uint64_t>(static_cast<uint32_t>(s.texture.width)) << 32 |
                   static_cast<uint32_t>(s.texture.height));
    key->push_back(static_cast<uint64_t>(s.coord_set) << 8 | uint64_t{s.wrap_u} << 4 | uint64_t{s.wrap_v} << 3 |
                   uint64_t{s.mag_linear} << 2 | uint64_t{s.min_linear} << 1 | uint64_t{a.linear[slot]});
    plane(a.u[slot]);
    plane(a.v[slot]);
  }
}

// The rows of a scaled sprite [x0, x1), whose steps (from x0 on) grow from left to right:
// the pixels of each row that read a texel of alpha above 0.
class SpriteRows {
 public:
  SpriteRows(const TextureView& t, const ColumnStep* steps, int x0, int x1)
      : t_(t), steps_(steps), x0_(x0), n_(x1 - x0), i1_(x1 - x0) {}

  // For texture rows at[0] and, when both is set, at[1]: false when no pixel reads a texel
  // of alpha above 0, else those that do in [*xs, *xe), *xs on a group of eight from x0.
  // *stores, when may_store: each texel they read has alpha 255 (so their samples too, a
  // filter between 255s giving 255).
  bool Span(const int64_t at[2], bool both, bool may_store, int* xs, int* xe, bool* stores) {
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int k = 0; k < (both ? 2 : 1); ++k) {
      const int32_t first = t_.visible_spans[2 * at[k]], end = t_.visible_spans[2 * at[k] + 1];
      if (first < end) {
        lo = std::min<int64_t>(lo, first);
        hi = std::max<int64_t>(hi, end);
      }
    }
    if (lo >= hi) return false;
    // A column past an edge reads the edge texel.
    constexpr int64_t kFar = int64_t{1} << 40;
    if (lo == 0) lo = -kFar;
    if (hi == t_.width) hi = kFar;
    // A pixel reads its step's texel and the next. The bounds move on from the last row's,
    // a few pixels for a picture's outline.
    auto reads_left = [&](int i) { return steps_[i].texel + int64_t{1} < lo; };
    auto reads_within = [&](int i) { return steps_[i].texel < hi; };
    while (i0_ > 0 && !reads_left(i0_ - 1)) --i0_;
    while (i0_ < n_ && reads_left(i0_)) ++i0_;
    while (i1_ > 0 && !reads_within(i1_ - 1)) --i1_;
    while (i1_ < n_ && reads_within(i1_)) ++i1_;
    if (i0_ >= i1_) return false;
    *xs = x0_ + (i0_ & ~7);
    *xe = x0_ + i1_;
    if (!may_store || t_.opaque_runs == nullptr) return true;
    // The runs count from each row's left, where the reads start then.
    const int64_t last = std::clamp<int64_t>(int64_t{steps_[i1_ - 1].texel} + 1, 0, t_.width - 1);
    bool opaque = true;
    for (int k = 0; k < (both ? 2 : 1) && opaque; ++k) opaque = t_.opaque_runs[at[k]] > last;
    *stores = opaque;
    return true;
  }

 private:
  const TextureView& t_;
  const ColumnStep* steps_;
  int x0_, n_;
  int i0_ = 0, i1_;
};

void ShadeRectangle(const PreparedDraw& d, const PrimitiveAttributes& a, int y0, int y1, int x0, int x1, int row0,
                    int row1) {
  if (x0 >= x1 || y0 >= y1) return;
  bool alphas_only = AlphasOnly(d, a);
  // How each sampled slot is read: one texel per pixel, or through the column steps of a
  // scaled quad (u follows x alone, v follows y alone).
  DirectSlot direct[kStages];
  bool by_columns[kStages] = {};
  bool ok = d.fast;
  for (int slot = 0; slot < d.slot_count && ok; ++slot) {
    if (!alphas_only && !SamplesSlot(a, slot)) continue;
    if (alphas_only && d.slots[slot].texture.alphas == nullptr) ok = false;
    if (!ok || MakeDirectSlot(a, slot, x0, y0, x1, y1, &direct[slot])) continue;
    // Column steps start at the rectangle's left edge; a chunk's columns must fit the buffer.
    uint64_t step = static_cast<uint64_t>(a.u[slot].gx < 0 ? -a.u[slot].gx : a.u[slot].gx);
    by_columns[slot] = a.columns[slot] != nullptr && a.columns_x0 == x0 && ((step * kChunk) >> 32) + 3 <= kMaxColumns;
    ok = by_columns[slot];
  }
  if (!ok) {
    for (int y = y0; y < y1; ++y) ShadeSpan(d, a, y, x0, x1);
    return;
  }
  WholeTexelPlan plan;
  if (!alphas_only && PlanWholeTexelRows(d, a, y0, y1, x0, x1, &plan)) {
    ShadeWholeTexelRows(d, &a, plan, y0, y1);
    return;
  }
  // v of the column-stepped slots down the left edge, a row at a time: exact while the
  // plane stays far from its limits.
  int64_t v_left[kStages] = {};
  bool v_stepped = true;
  for (int slot = 0; slot < d.slot_count; ++slot) {
    if (!by_columns[slot]) continue;
    constexpr int64_t kFar = int64_t{1} << 60;
    int64_t top = PlaneAt(a.v[slot], x0, y0), bottom = PlaneAt(a.v[slot], x0, y1 - 1);
    v_stepped = v_stepped && top > -kFar && top < kFar && bottom > -kFar && bottom < kFar;
    v_left[slot] = top;
  }
  const RowKernels& k = *d.kernels;
  alignas(32) uint32_t diffuse_buf[kChunk];
  alignas(32) uint32_t sample_buf[kStages][kChunk];
  alignas(32) uint32_t gathered[2][kChunk + 1];
  alignas(32) uint32_t columns[kMaxColumns + 8];
  alignas(32) uint16_t alpha_buf[kStages][kChunk];
  alignas(32) uint16_t gathered_alphas[2][kChunk + 16], alpha_columns[kMaxColumns + 24];
  bool need_diffuse = a.combine != PrimitiveAttributes::Combine::kAffine;
  if (need_diffuse && a.constant_diffuse) std::fill(diffuse_buf, diffuse_buf + kChunk, a.diffuse);
  if (alphas_only) {
    for (int st = 0; st < kStages; ++st) {
      if (d.slot_of_stage[st] < 0) std::fill(alpha_buf[st], alpha_buf[st] + kChunk, static_cast<uint16_t>(kUnbound >> 24));
    }
  }
  bool reads = ReadsTarget(d, a);
  // Filtered samples that are stored as they are go straight into the target.
  using Combine = PrimitiveAttributes::Combine;
  bool store_samples = !d.quantize && a.combine == Combine::kAffine && a.affine_identity &&
                       ((d.blend == PreparedDraw::Blend::kAlpha && d.slots[a.affine_slot].texture.opaque) ||
                        (d.blend == PreparedDraw::Blend::kStore && !d.force_alpha));
  // A picture with clear parts scaled over the target, its samples blended by their alpha:
  // each row is drawn only where it reads texels of alpha above 0 (a sample of clear texels
  // leaves the target as it is), and stored where it reads only texels of alpha 255.
  const int sprite = a.combine == Combine::kAffine ? a.affine_slot : -1;
  const bool by_sprite_rows = sprite >= 0 && !alphas_only && d.fast && !d.quantize &&
                              d.blend == PreparedDraw::Blend::kAlpha && a.affine_k[3] == 0 && by_columns[sprite] &&
                              a.u[sprite].gx > 0 && !d.slots[sprite].wrap_u &&
                              d.slots[sprite].texture.visible_spans != nullptr;
  SpriteRows sprite_rows(d.slots[std::max(sprite, 0)].texture, a.columns[std::max(sprite, 0)], x0, x1);
  KeptOutlines::Entry* kept = nullptr;
  if (alphas_only && a.constant_diffuse && d.kept_outlines && row0 <= y0 && y1 <= row1) {
    static KeptOutlines outlines;  // main thread only
    static std::vector<uint64_t> key;
    OutlineKey(d, a, row0, row1, x0, x1, &key);
    kept = outlines.Find(key, x1 - x0, row1 - row0);
  }
  for (int y = y0; y < y1; ++y) {
    if (reads) PrefetchRow(d, y + 1, x0, x1);
    uint32_t* kept_row = kept != nullptr ? kept->pixels.data() + static_cast<size_t>(y - row0) * kept->width : nullptr;
    if (kept != nullptr && kept->made[static_cast<size_t>(y - row0)]) {
      d.target->SettleRow(y, x0, x1, !reads);
      uint32_t* row = d.pixels + static_cast<size_t>(y) * d.width;
      for (int x = x0; x < x1; x += kChunk) BlendSource(d, a, kept_row + (x - x0), std::min(kChunk, x1 - x), row + x);
      continue;
    }
    // The texture rows each slot reads for this row of pixels, and the filter weight down.
    const uint32_t* rows[kStages][2] = {};
    const uint16_t* alpha_rows[kStages][2] = {};
    uint32_t fy[kStages] = {};
    int64_t row_at[kStages][2] = {};
    for (int slot = 0; slot < d.slot_count; ++slot) {
      if (!alphas_only && !SamplesSlot(a, slot)) continue;
      const TextureView& t = d.slots[slot].texture;
      int64_t r;
      if (by_columns[slot]) {
        int64_t v8 = Snap(v_stepped ? v_left[slot] + a.v[slot].gy * (y - y0) : PlaneAt(a.v[slot], x0, y)) - 128;
        r = v8 >> 8;
        fy[slot] = static_cast<uint32_t>(v8 & 255);
      } else {
        r = direct[slot].row + (y - y0);
        fy[slot] = direct[slot].fy;
      }
      for (int row = 0; row < 2; ++row) {
        row_at[slot][row] = Address(r + row, t.height, d.slots[slot].wrap_v);
        size_t at = static_cast<size_t>(row_at[slot][row]) * t.width;
        rows[slot][row] = t.texels + at;
        if (alphas_only) alpha_rows[slot][row] = t.alphas + at;
      }
    }
    int xs = x0, xe = x1;
    bool row_reads = reads, row_stores = store_samples;
    if (by_sprite_rows) {
      if (!sprite_rows.Span(row_at[sprite], fy[sprite] != 0, a.affine_identity, &xs, &xe, &row_stores)) continue;
      row_reads = !row_stores;
    }
    d.target->SettleRow(y, xs, xe, !row_reads);
    uint32_t* row = d.pixels + static_cast<size_t>(y) * d.width;
    for (int x = xs; x < xe; x += kChunk) {
      int n = std::min(kChunk, xe - x);
      if (need_diffuse && !a.constant_diffuse) DiffuseSpan(a, x, y, n, diffuse_buf);
      ChunkSamples s;
      if (alphas_only && a.constant_diffuse) s.padded = (n + 7) & ~7;
      bool stored = false;
      for (int slot = 0; slot < d.slot_count; ++slot) {
        if (!alphas_only && !SamplesSlot(a, slot)) continue;
        const SamplerSlot& ss = d.slots[slot];
        uint16_t* out_alphas = alpha_buf[ss.stage];
        if (by_columns[slot]) {
          // Filter the texel columns the chunk reads down, then every pixel across.
          const ColumnStep* steps = a.columns[slot] + (x - x0);
          const ColumnGroup* groups = a.groups[slot] != nullptr ? a.groups[slot] + (x - x0) / 8 : nullptr;
          int64_t c0 = std::min(steps[0].texel, steps[n - 1].texel);
          int count = static_cast<int>(std::max(steps[0].texel, steps[n - 1].texel) - c0) + 2;
          if (alphas_only) {
            FilterAlphaColumns(k, ss, alpha_rows[slot][0], alpha_rows[slot][1], fy[slot], c0, count, alpha_columns);
            std::fill(alpha_columns + count, alpha_columns + count + 24, uint16_t{0});
            k.alpha_column_row(alpha_columns, c0, steps, groups, n, out_alphas);
            s.alpha[ss.stage] = out_alphas;
          } else {
            FilterColumns(k, ss, rows[slot][0], rows[slot][1], fy[slot], c0, count, columns);
            std::fill(columns + count, columns + count + 8, 0u);
            // Whole groups only: the kernel writes up to a multiple of eight.
            stored = row_stores && (groups == nullptr || n % 8 == 0);
            k.column_row(columns, c0, steps, groups, n, stored ? row + x : sample_buf[slot]);
            s.rgba[slot] = sample_buf[slot];
          }
          continue;
        }
        const DirectSlot& ds = direct[slot];
        int64_t c = ds.column + (x - x0);
        if (alphas_only) {
          // In whole groups of sixteen, a down pass one group longer than the pass across:
          // what lies past n is not used, and a row read in place is read at most 30
          // entries past its end (the alpha store's padding).
          int across = Padded(n), down = across + 16;
          if (ds.whole) {
            s.alpha[ss.stage] = RowEntries(ss, alpha_rows[slot][0], c, n, across, out_alphas);
            continue;
          }
          const uint16_t* a0 = RowEntries(ss, alpha_rows[slot][0], c, n + 1, down, gathered_alphas[0]);
          const uint16_t* a1 = RowEntries(ss, alpha_rows[slot][1], c, n + 1, down, gathered_alphas[1]);
          k.lerp_alphas(a0, a1, ds.fy, down, alpha_columns);
          k.lerp_alphas(alpha_columns, alpha_columns + 1, ds.fx, across, out_alphas);
          s.alpha[ss.stage] = out_alphas;
          continue;
        }
        if (ds.whole) {
          s.rgba[slot] = RowEntries(ss, rows[slot][0], c, n, n, sample_buf[slot]);
          continue;
        }
        const uint32_t* t0 = RowEntries(ss, rows[slot][0], c, n + 1, n + 1, gathered[0]);
        const uint32_t* t1 = RowEntries(ss, rows[slot][1], c, n + 1, n + 1, gathered[1]);
        stored = store_samples;
        BilerpRow(k, t0, t1, ds.fx, ds.fy, n, stored ? row + x : sample_buf[slot]);
        s.rgba[slot] = sample_buf[slot];
      }
      if (!stored) FinishChunk(d, a, diffuse_buf, s, n, row + x, kept_row != nullptr ? kept_row + (x - x0) : nullptr);
    }
    if (kept_row != nullptr) kept->made[static_cast<size_t>(y - row0)] = 1;
  }
}

}  // namespace kirto::platform::gfx
