// The device's colour arithmetic, shared by the general path and the fast paths so that
// both give the same pixels: 8-bit channels, products rounded to nearest, bilinear
// filtering in two rounded 1/256 steps (down, then across).
#pragma once

#include <algorithm>
#include <cstdint>

namespace kirto::platform::gfx {

// round(x / 255) for 0 <= x <= 65025 (the rounding never meets a tie: 255 is odd).
inline uint32_t Div255(uint32_t x) {
  uint32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}

// round(a * b / 255) of two channels.
inline uint32_t Mul8(uint32_t a, uint32_t b) { return Div255(a * b); }

inline uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }
inline uint32_t Alpha(uint32_t argb) { return argb >> 24; }

// Linear step between two pixels, all four channels, weight w / 256 of b (0 <= w <= 256).
inline uint32_t Lerp256(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t iw = 256 - w;
  uint32_t rb = ((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8;
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

// Bilinear filter of the four texels around a sample point with fractions fx, fy in 1/256:
// down each column first, then across, so that a row of samples from two texture rows can
// share the column steps.
inline uint32_t Bilerp(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fx, uint32_t fy) {
  return Lerp256(Lerp256(t00, t01, fy), Lerp256(t10, t11, fy), fx);
}

// The per-channel MODULATE of two pixels.
inline uint32_t Modulate(uint32_t a, uint32_t b) {
  return Mul8(a >> 24, b >> 24) << 24 | Mul8(Channel(a, 16), Channel(b, 16)) << 16 |
         Mul8(Channel(a, 8), Channel(b, 8)) << 8 | Mul8(a & 0xFF, b & 0xFF);
}

}  // namespace kirto::platform::gfx
