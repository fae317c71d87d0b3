// Row kernels of the pixel pipeline: the steps that run over every pixel, in a 128-bit form
// for every x86-64 processor and a 256-bit form for those that have it. Both forms compute
// exactly the same numbers; the pipeline picks one per draw.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kirto::platform::gfx {

// One pixel's column of an unrotated, scaled quad: the texel left of its sample point and
// the weights of that texel and the next (256 - f four times, then f four times).
struct ColumnStep {
  int32_t texel;
  int32_t unused[3];
  uint16_t weights[8];
};
static_assert(sizeof(ColumnStep) == 32);

// Eight pixels of such a row: the first texel column they read, each pixel's left column
// counted from there (the right one is the next), and the weights of the right columns in
// the order the 256-bit kernel widens pixels (0, 1, 4, 5, then 2, 3, 6, 7; four channels
// each), and again as pairs for single channels. `first` is kNoGroup where the eight pixels read more than eight columns.
struct ColumnGroup {
  static constexpr int32_t kNoGroup = INT32_MIN;
  int32_t first;
  int32_t unused[7];
  int32_t left[8];
  int32_t right[8];          // left + 1
  uint16_t weight_lo[16];    // f x 128 (the 256-bit kernel's rounding multiply)
  uint16_t weight_hi[16];
  uint32_t weight_pairs[8];  // per pixel in order: 256 - f in the low half, f in the high
};
static_assert(sizeof(ColumnGroup) == 192);

// groups[g] for the pixels 8g to 8g + 7 of steps[0, n), (n + 7) / 8 of them.
void BuildColumnGroups(const ColumnStep* steps, int n, ColumnGroup* groups);

struct RowKernels {
  // out[k] = Lerp256(a[k], b[k], w) for k < n, four channels.
  void (*lerp_rows)(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out);
  // The same on single channels kept in 16 bits.
  void (*lerp_alphas)(const uint16_t* a, const uint16_t* b, uint32_t w, int n, uint16_t* out);
  // out[i] = Lerp256 of columns[steps[i].texel - c0] and the next by the step's weight;
  // groups, when not null, are the same steps in groups (the 128-bit form ignores them),
  // and then out is written up to the next multiple of eight. columns is readable eight
  // entries past the last read.
  void (*column_row)(const uint32_t* columns, int64_t c0, const ColumnStep* steps, const ColumnGroup* groups, int n,
                     uint32_t* out);
  // column_row on single channels kept in 16 bits; columns is readable 24 entries past
  // the last read.
  void (*alpha_column_row)(const uint16_t* columns, int64_t c0, const ColumnStep* steps, const ColumnGroup* groups,
                           int n, uint16_t* out);
  // The four-texture shader from the alphas of its four samples (see shader.h).
  void (*four_texture_alphas)(int n, const uint32_t* diffuse, const uint16_t* const alpha[4], uint32_t* out);
  // SRCALPHA / INVSRCALPHA of a row of source pixels into the target.
  void (*alpha_blend_row)(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask);
  // Per channel (b, g, r, a) min(255, round(texel x m / 255) + k), blended as above.
  void (*affine_alpha_blend_row)(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, uint32_t* dst, int n,
                                 uint32_t or_mask);
  // affine_alpha_blend_row over white texels given by their alphas alone (c), with no
  // alpha added (k[3] = 0): the same pixels from a quarter of the texel bytes. A texel of
  // alpha 0 leaves the target as it is whatever its colour.
  void (*coverage_blend_row)(const uint32_t m[4], const uint32_t k[4], const uint8_t* c, uint32_t* dst, int n,
                             uint32_t or_mask);
  // coverage_blend_row over h rows of n (c and dst advancing by their strides): a glyph
  // quad's constants are made once for all its rows.
  void (*coverage_blend_rect)(const uint32_t m[4], const uint32_t k[4], const uint8_t* c, size_t c_stride,
                              uint32_t* dst, size_t dst_stride, int n, int h, uint32_t or_mask);
  // coverage_blend_rect of c0, then of c1, into the same rectangle in the same colour (a
  // glyph's two outline pages): each pixel is read and written once for both.
  void (*coverage_blend_rect_pair)(const uint32_t m[4], const uint32_t k[4], const uint8_t* c0, size_t c0_stride,
                                   const uint8_t* c1, size_t c1_stride, uint32_t* dst, size_t dst_stride, int n, int h,
                                   uint32_t or_mask);
};

const RowKernels& NarrowKernels();
// Null when the processor (or its operating system) does not run the 256-bit form.
const RowKernels* WideKernels();

// The 128-bit forms, which the wide ones finish their rows with.
void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out);
void LerpAlphas(const uint16_t* a, const uint16_t* b, uint32_t w, int n, uint16_t* out);
void ColumnRow(const uint32_t* columns, int64_t c0, const ColumnStep* steps, const ColumnGroup* groups, int n,
               uint32_t* out);
void AlphaColumnRow(const uint16_t* columns, int64_t c0, const ColumnStep* steps, const ColumnGroup* groups, int n,
                    uint16_t* out);
void AlphaBlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask);
void AffineAlphaBlendRow(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, uint32_t* dst, int n,
                         uint32_t or_mask);
void CoverageBlendRow(const uint32_t m[4], const uint32_t k[4], const uint8_t* c, uint32_t* dst, int n,
                      uint32_t or_mask);
void CoverageBlendRect(const uint32_t m[4], const uint32_t k[4], const uint8_t* c, size_t c_stride, uint32_t* dst,
                       size_t dst_stride, int n, int h, uint32_t or_mask);
void CoverageBlendRectPair(const uint32_t m[4], const uint32_t k[4], const uint8_t* c0, size_t c0_stride,
                           const uint8_t* c1, size_t c1_stride, uint32_t* dst, size_t dst_stride, int n, int h,
                           uint32_t or_mask);
// The colour of a white texel through the affine combine (alpha 0).
inline uint32_t WhiteTexelColour(const uint32_t m[4], const uint32_t k[4]) {
  uint32_t rgb = 0;
  for (int ch = 0; ch < 3; ++ch) rgb |= (m[ch] + k[ch] < 255 ? m[ch] + k[ch] : 255) << (8 * ch);
  return rgb;
}
// min(255, round(texel x m / 255) + k) per channel, without blending.
void AffineSpan(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, int n, uint32_t* out);

}  // namespace kirto::platform::gfx
