#include "graphics/render/blend_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kirto {
namespace {

// The rule weight and the blend one pixel and one channel at a time.
uint8_t RuleWeight(int level, uint32_t rule) {
  const int threshold = 383 * level / 255, i = static_cast<int>(rule & 0xFF);
  if (i > threshold) return 0;
  const int c = (threshold - i) * 255 / 128;
  return c >= 255 ? 255 : static_cast<uint8_t>((1.0 - std::cos(c * 1.57079632675 / 255)) * 255);
}

uint32_t RuleBlendOne(uint32_t o, uint32_t n, uint32_t rule, uint32_t out, int level) {
  const uint32_t w = RuleWeight(level, rule);
  uint32_t result = out & 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const uint32_t nc = (n >> shift) & 0xFF, oc = (o >> shift) & 0xFF;
    result |= ((nc * w >> 8) + (oc * (255 - w) >> 8)) << shift;
  }
  return result;
}

// A rectangle of a wider buffer, longer than a row piece and not a multiple of one, at
// the levels of the ends, the first step, the ramp and the middle: each pixel as the plain
// formula gives it, alpha kept, nothing outside the rectangle written.
TEST(RuleBlendPixels, EveryPixelAsThePlainFormula) {
  constexpr int kRow = 600, kRows = 6, kX = 3, kY = 2, kWidth = 517, kHeight = 3;
  std::mt19937 rng(11);
  std::vector<uint32_t> o(kRow * kRows), n(kRow * kRows), rule(kRow * kRows), start(kRow * kRows);
  for (auto* v : {&o, &n, &rule, &start})
    for (uint32_t& p : *v) p = static_cast<uint32_t>(rng());
  for (int level : {-5, 0, 1, 77, 128, 200, 255, 300}) {
    std::vector<uint32_t> out = start;
    RuleBlendPixels(o.data(), n.data(), rule.data(), out.data(), kX, kY, kWidth, kHeight, kRow * 4, level);
    int wrong = 0;
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kRow; ++x) {
        const size_t i = static_cast<size_t>(y) * kRow + x;
        const bool inside = x >= kX && x < kX + kWidth && y >= kY && y < kY + kHeight;
        const uint32_t want = inside ? RuleBlendOne(o[i], n[i], rule[i], start[i], std::clamp(level, 0, 255)) : start[i];
        if (out[i] != want && wrong++ < 3)
          ADD_FAILURE() << "level " << level << " (" << x << ", " << y << "): " << std::hex << out[i] << " for " << want;
      }
    }
    EXPECT_EQ(wrong, 0) << "level " << level;
  }
}

}  // namespace
}  // namespace kirto
