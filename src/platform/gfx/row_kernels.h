// Row kernels of the pixel pipeline: the steps that run over every pixel, in a 128-bit form
// for every x86-64 processor and a 256-bit form for those that have it. Both forms compute
// exactly the same numbers; the pipeline picks one per draw.
#pragma once

#include <cstdint>

namespace kirto::platform::gfx {

struct RowKernels {
  // out[k] = Lerp256(a[k], b[k], w) for k < n, four channels.
  void (*lerp_rows)(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out);
  // The same on single channels kept in 16 bits.
  void (*lerp_alphas)(const uint16_t* a, const uint16_t* b, uint32_t w, int n, uint16_t* out);
  // SRCALPHA / INVSRCALPHA of a row of source pixels into the target.
  void (*alpha_blend_row)(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask);
  // Per channel (b, g, r, a) min(255, round(texel x m / 255) + k), blended as above.
  void (*affine_alpha_blend_row)(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, uint32_t* dst, int n,
                                 uint32_t or_mask);
};

const RowKernels& NarrowKernels();
// Null when the processor (or its operating system) does not run the 256-bit form.
const RowKernels* WideKernels();

// The 128-bit forms, which the wide ones finish their rows with.
void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out);
void LerpAlphas(const uint16_t* a, const uint16_t* b, uint32_t w, int n, uint16_t* out);
void AlphaBlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask);
void AffineAlphaBlendRow(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, uint32_t* dst, int n,
                         uint32_t or_mask);
// min(255, round(texel x m / 255) + k) per channel, without blending.
void AffineSpan(const uint32_t m[4], const uint32_t k[4], const uint32_t* t, int n, uint32_t* out);

}  // namespace kirto::platform::gfx
