#include "graphics/render/blend_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace kirto {
namespace {

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// One kernel per mode: f(dc, sc, a) per colour channel, alpha 255. The formulas are those
// of the packed two-pixel arithmetic, which never carries between channels (every product
// of two bytes fits in 16 bits), so a plain loop gives the same bytes.
template <typename F>
void Kernel(uint32_t* destination, int32_t x, int32_t y, int32_t width, int32_t rows, int32_t destinationRowBytes,
            const uint32_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceRowBytes, uint32_t opacity,
            bool divideWeight, F f) {
  ptrdiff_t dstride = destinationRowBytes / 4, sstride = sourceRowBytes / 4;
  for (int32_t r = 0; r < rows; r++) {
    uint32_t* d = destination + (y + r) * dstride + x;
    const uint32_t* s = source + (sourceY + r) * sstride + sourceX;
    for (int32_t i = 0; i < width; i++) {
      uint32_t sp = s[i], dp = d[i];
      uint32_t a = divideWeight ? std::min<uint32_t>((sp >> 24) * opacity / 255, 255) : ((sp >> 24) * opacity) >> 8;
      d[i] = 0xFF000000u | f(Ch(dp, 16), Ch(sp, 16), a) << 16 | f(Ch(dp, 8), Ch(sp, 8), a) << 8 |
             f(Ch(dp, 0), Ch(sp, 0), a);
    }
  }
}

// The rule curve: row = level, column = rule value; built once.
const std::array<uint8_t, 256 * 256>& RuleCurve() {
  static const std::array<uint8_t, 256 * 256> curve = [] {
    std::array<uint8_t, 256 * 256> t{};
    for (int k = 0; k < 256; k++) {
      int threshold = 383 * k / 255;
      for (int i = 0; i < 256; i++) {
        uint8_t e = 0;
        if (i <= threshold) {
          int c = (threshold - i) * 255 / 128;
          e = c >= 255 ? 255 : static_cast<uint8_t>((1.0 - std::cos(c * 1.57079632675 / 255)) * 255);
        }
        t[k * 256 + i] = e;
      }
    }
    return t;
  }();
  return curve;
}

}  // namespace

void BlendImageRect(int32_t mode, uint32_t* destination, int32_t x, int32_t y, int32_t width, int32_t rows,
                    int32_t destinationRowBytes, const uint32_t* source, int32_t sourceX, int32_t sourceY,
                    int32_t sourceRowBytes, int32_t opacity) {
  if (!destination || !source || width <= 0 || rows <= 0) return;
  uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
  auto run = [&](bool divide, auto f) {
    Kernel(destination, x, y, width, rows, destinationRowBytes, source, sourceX, sourceY, sourceRowBytes, o, divide, f);
  };
  switch (mode) {
    case kImageBlendNormal:
      run(false, [](uint32_t dc, uint32_t sc, uint32_t a) { return (sc * a >> 8) + (dc * (255 - a) >> 8); });
      break;
    case kImageBlendMultiply:
      run(false, [](uint32_t dc, uint32_t sc, uint32_t a) {
        uint32_t k = (255 - sc) * a >> 8;
        return dc * (255 - k) >> 8;
      });
      break;
    case kImageBlendScreen:
      run(false, [](uint32_t dc, uint32_t sc, uint32_t a) {
        uint32_t s = sc * a >> 8;
        return 255 - ((255 - dc) * (255 - s) >> 8);
      });
      break;
    case kImageBlendDodge:
      run(true, [](uint32_t dc, uint32_t sc, uint32_t a) {
        uint32_t s = sc * a / 255;
        return s == 255 ? 255u : std::min<uint32_t>(dc * 255 / (255 - s), 255);
      });
      break;
    case kImageBlendInvert:
      run(false, [](uint32_t dc, uint32_t, uint32_t a) { return (dc * (255 - a) + (255 - dc) * a) >> 8; });
      break;
    case kImageBlendAdd:
    case kImageBlendTrueAdd:
      run(false, [](uint32_t dc, uint32_t sc, uint32_t a) { return std::min(dc + (sc * a >> 8), 255u); });
      break;
    case kImageBlendSubtract:
      run(false, [](uint32_t dc, uint32_t sc, uint32_t a) {
        uint32_t s = sc * a >> 8;
        return dc > s ? dc - s : 0u;
      });
      break;
    default: break;
  }
}

void RuleBlendPixels(const uint32_t* oldImage, const uint32_t* newImage, const uint32_t* rule, uint32_t* output,
                     int32_t x, int32_t y, int32_t width, int32_t rows, int32_t rowBytes, int32_t level) {
  if (!oldImage || !newImage || !rule || !output || width <= 0 || rows <= 0) return;
  const uint8_t* curve = RuleCurve().data() + std::clamp(level, 0, 255) * 256;
  ptrdiff_t stride = rowBytes / 4;
  // A whole screen runs every frame of a rule transition, so each row goes in pieces the
  // compiler turns into vector code: the weights looked up, then every byte blended alike
  // (a byte's product with a weight fits in 16 bits and the two halves sum to at most 254,
  // so nothing carries between channels), then the output's alpha put back.
  constexpr int32_t kPiece = 256;
  alignas(32) uint8_t weight[kPiece * 4];
  alignas(32) uint8_t blended[kPiece * 4];
  for (int32_t r = 0; r < rows; r++) {
    ptrdiff_t row = (y + r) * stride + x;
    for (int32_t from = 0; from < width; from += kPiece) {
      const int32_t n = std::min(kPiece, width - from);
      const ptrdiff_t at = row + from;
      for (int32_t i = 0; i < n; i++) {
        const uint32_t w = curve[rule[at + i] & 0xFF] * 0x01010101u;
        std::memcpy(weight + i * 4, &w, 4);
      }
      const auto* o = reinterpret_cast<const uint8_t*>(oldImage + at);
      const auto* nw = reinterpret_cast<const uint8_t*>(newImage + at);
      for (int32_t b = 0; b < n * 4; b++) {
        const uint16_t w = weight[b];
        const uint16_t in = static_cast<uint16_t>(nw[b] * w), out = static_cast<uint16_t>(o[b] * (255 - w));
        blended[b] = static_cast<uint8_t>((in >> 8) + (out >> 8));
      }
      for (int32_t i = 0; i < n; i++) {
        uint32_t mixed;
        std::memcpy(&mixed, blended + i * 4, 4);
        output[at + i] = (output[at + i] & 0xFF000000u) | (mixed & 0x00FFFFFFu);
      }
    }
  }
}

}  // namespace kirto
