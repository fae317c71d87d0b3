/*
 * Checks the exact results of the pixel routines on 0xAARRGGBB words: hue conversion, tint, mono
 * and sepia, two families of blending, and a dissolve driven by a rule image. Blend and Kernel
 * wrap the rectangle routines for a single pixel, so that each table row is one call with one
 * expected word. The families round differently: the raster operations work in 255ths, while the
 * image kernels and the dissolve shift right by 8 and lose a little even at full strength. A
 * change in rounding therefore fails these tests.
 */
#include "graphics/scene/pixel_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/render/blend_kernels.h"

namespace kirto {
namespace {

// A packed HSV word holds the hue in degrees from bit 16, saturation in bits 8 to 15 and value in
// the low byte. In the second case -30.1 is cut to -30 before 360 is added, which gives 330;
// cutting 329.9 afterwards would give 329.
TEST(Hsv, ConversionsOfKnownColours) {
  EXPECT_EQ(RgbToHsv(0xFF0000), (0u << 16 | 255 << 8 | 255));
  // Blue above green with red largest: 60 x (0 - 128) / 255 + 360.
  EXPECT_EQ(RgbToHsv(0xFF0080), (330u << 16 | 255 << 8 | 255));
  EXPECT_EQ(RgbToHsv(0x808080), 128u);
  EXPECT_EQ(RgbToHsv(0x00FF00), (120u << 16 | 255 << 8 | 255));
  EXPECT_EQ(RgbToHsv(0x0000FF), (240u << 16 | 255 << 8 | 255));
  // Ties go to green over red.
  EXPECT_EQ(RgbToHsv(0xFFFF00) >> 16, 60u);
  EXPECT_EQ(HsvToRgb(120u << 16 | 255 << 8 | 255), 0x00FF00u);
  EXPECT_EQ(HsvToRgb(0u << 16 | 255 << 8 | 255), 0xFF0000u);
  EXPECT_EQ(HsvToRgb(240u << 16 | 255 << 8 | 255), 0x0000FFu);
  // With saturation 0 the value goes to all three channels, and 77 is 0x4D.
  EXPECT_EQ(HsvToRgb(77), 0x4D4D4Du);
}

TEST(ColourTypes, TintMonoAndSepia) {
  std::vector<uint32_t> px = {0x80808080, 0xFFFFFFFF, 0x40FF0000, 0x00000000};
  std::vector<uint32_t> out(px.size());
  TintPixels(0x0000FF, px.data(), 2, 2, out.data());
  EXPECT_EQ(out[0], 0x80808080u);  // grey stays grey
  EXPECT_EQ(out[1], 0xFFFFFFFFu);
  EXPECT_EQ(out[2], 0x400000FFu);  // red takes blue's hue, keeps its alpha
  MonoPixels(px.data(), 2, 2, out.data());
  EXPECT_EQ(out[1], 0xFFFFFFFFu);  // 77 + 154 + 25 = 256
  EXPECT_EQ(out[2], 0x404C4C4Cu);  // 77 x 255 / 256
  SepiaPixels(px.data(), 2, 2, out.data());
  // White has a grey level of 255, so it shows the full sepia colour: 220, 195 and 164 are DC, C3
  // and A4.
  EXPECT_EQ(out[1], 0xFFDCC3A4u);  // 220, 195, 164
  EXPECT_EQ(out[3], 0u);
  // In place, as the cache converts.
  std::vector<uint32_t> same = px;
  ApplyColourType(kColourSepia, same.data(), 2, 2);
  // out still holds the sepia result from above, so this compares converting in place with
  // converting into a second buffer.
  EXPECT_EQ(same, out);
  same = px;
  ApplyColourType(kColourNormal, same.data(), 2, 2);
  EXPECT_EQ(same, px);
}

// d is a copy of the caller's value. The routine blends into it as a rectangle of one pixel with
// rows of 4 bytes.
uint32_t Blend(uint32_t d, uint32_t s, int32_t op) {
  BlendPixelRect(&d, 0, 0, 4, &s, 0, 0, 4, 1, 1, op);
  return d;
}

// Multiply, screen, dodge, invert, add and subtract work on the colours even where the source
// alpha is 0, and keep the destination's alpha. Subtract stops at 0 (0x10 - 0x40) and add stops at
// 255. Alpha multiply gives 0x80 x 0x80 / 255 = 0x40. Numbers that are no operation, 13 and -1,
// leave the pixel alone.
TEST(RasterBlend, EveryOp) {
  struct Case {
    int32_t op;
    uint32_t d, s, expected;
  } cases[] = {
      {kBlendOver, 0xFF112233, 0x00FFFFFF, 0xFF112233},   // transparent source leaves D
      {kBlendOver, 0x00102030, 0x00305070, 0x00203850},   // both transparent: averaged, alpha 0
      {kBlendOver, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
      {kBlendOver, 0x00000000, 0x80FF0000, 0x80FF0000},   // over nothing: S itself
      {kBlendOver, 0xFF000000, 0x80FF0000, 0xFF800000},   // (255 x 128 + 0) / 255 = 128
      {kBlendMultiply, 0x7F808080, 0x00FF8000, 0x7F804000},
      {kBlendScreen, 0x7F808080, 0x00FF8000, 0x7FFFC080},
      {kBlendDodge, 0x01102030, 0x00FF0000, 0x01FF2030},  // a source channel of 255 gives 255
      {kBlendDodge, 0x01808080, 0x00008000, 0x0180FF80},
      {kBlendInvert, 0x12345678, 0xFFFFFFFF, 0x12CBA987},
      {kBlendAdd, 0x22F01000, 0x99204080, 0x22FF5080},
      {kBlendTrueAdd, 0x22F01000, 0x99204080, 0x22FF5080},
      {kBlendSubtract, 0x22F01000, 0x99204080, 0x22D00000},
      {kBlendBehind, 0xFF112233, 0x80FFFFFF, 0xFF112233},  // D opaque in front
      {kBlendBehind, 0x00112233, 0x80FFFFFF, 0x80FFFFFF},
      {kBlendCopy, 0x12345678, 0x9ABCDEF0, 0x9ABCDEF0},
      {kBlendAlphaWrite, 0x12345678, 0x9ABCDEF0, 0x9A345678},
      {kBlendAlphaMultiply, 0x80345678, 0x80BCDEF0, 0x40345678},
      {kBlendOverHalf, 0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F},  // a = 127
      {13, 0x12345678, 0x9ABCDEF0, 0x12345678},
      {-1, 0x12345678, 0x9ABCDEF0, 0x12345678},
  };
  for (const auto& c : cases) EXPECT_EQ(Blend(c.d, c.s, c.op), c.expected) << "op " << c.op << " d " << std::hex << c.d;
}

TEST(RasterBlend, RectanglesUseTheirOwnRowLengths) {
  std::vector<uint32_t> dst(5 * 4, 0xFF000000), src(3 * 3, 0);
  // Each source pixel gets its own number, so reading from a wrong row or column shows up. The
  // first copied pixel, at 2, 1, must come from source index 1 x 3 + 1 = 4.
  for (size_t i = 0; i < src.size(); i++) src[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
  BlendPixelRect(dst.data(), 2, 1, 5 * 4, src.data(), 1, 1, 3 * 4, 2, 2, kBlendCopy);
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 5; x++) {
      uint32_t want = 0xFF000000;
      if (x >= 2 && x < 4 && y >= 1 && y < 3) want = src[(y - 1 + 1) * 3 + (x - 2 + 1)];
      EXPECT_EQ(dst[y * 5 + x], want) << x << "," << y;
    }
  }
}

uint32_t Kernel(int32_t mode, uint32_t d, uint32_t s, int32_t opacity) {
  BlendImageRect(mode, &d, 0, 0, 1, 1, 4, &s, 0, 0, 4, opacity);
  return d;
}

// Full opacity gives a weight of 254, so white over black reaches only 255 x 254 >> 8 = 253, or
// FD. A source channel of 0x80 counts as 0x7F, so add gives 0x10 + 0x7F = 0x8F and subtract gives
// 0xF0 - 0x7F = 0x71. Each known mode sets the alpha to FF, while the unknown mode 8 leaves the
// whole pixel as it was.
TEST(ImageBlend, KernelsByMode) {
  struct Case {
    int32_t mode;
    uint32_t d, s;
    int32_t opacity;
    uint32_t expected;
  } cases[] = {
      {kImageBlendNormal, 0x00FFFFFF, 0xFF000000, 0, 0xFFFEFEFE},      // weight 0: 255 x 255 >> 8
      {kImageBlendNormal, 0x00000000, 0xFFFFFFFF, 255, 0xFFFDFDFD},    // weight 254
      {kImageBlendNormal, 0x00000000, 0xFFFFFFFF, 1000, 0xFFFDFDFD},   // opacity clamped
      {kImageBlendNormal, 0x00FFFFFF, 0xFF000000, -5, 0xFFFEFEFE},
      {kImageBlendMultiply, 0x00808080, 0xFF000000, 255, 0xFF010101},  // k = 253
      {kImageBlendScreen, 0x00000000, 0xFFFFFFFF, 255, 0xFFFEFEFE},
      {kImageBlendDodge, 0x00808080, 0xFFFF0000, 255, 0xFFFF8080},
      {kImageBlendInvert, 0x00000000, 0xFF000000, 255, 0xFFFDFDFD},
      {kImageBlendAdd, 0x00F01010, 0xFF808080, 255, 0xFFFF8F8F},
      {kImageBlendTrueAdd, 0x00F01010, 0xFF808080, 255, 0xFFFF8F8F},
      {kImageBlendSubtract, 0x00F01010, 0xFF808080, 255, 0xFF710000},
      {8, 0x12345678, 0xFFFFFFFF, 255, 0x12345678},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Kernel(c.mode, c.d, c.s, c.opacity), c.expected) << "mode " << c.mode << " d " << std::hex << c.d;
  }
  // An odd row's last pixel is treated like the others.
  std::vector<uint32_t> d(3, 0x00101010), s(3, 0x80FFFFFF);
  BlendImageRect(kImageBlendNormal, d.data(), 0, 0, 3, 1, 12, s.data(), 0, 0, 12, 255);
  EXPECT_EQ(d[2], d[0]);
  // The source alpha is only 0x80, but the result is still fully opaque.
  EXPECT_EQ(d[2] >> 24, 0xFFu);
}

TEST(RuleBlend, EndsShowOneImageEach) {
  std::vector<uint32_t> old_img(16, 0x11204060), new_img(16, 0x22C0A080), rule(16), out(16, 0x7F000000);
  // The rule values climb evenly from 0 to 15 x 17 = 255, so the first and last pixels are the
  // extremes.
  for (size_t i = 0; i < rule.size(); i++) rule[i] = static_cast<uint32_t>(i * 17);
  // The last argument is the progress: at 0 every pixel shows the old image, and at 300, past the
  // end, every pixel shows the new one. The 0x7F already in out survives, so neither image's alpha
  // is copied.
  RuleBlendPixels(old_img.data(), new_img.data(), rule.data(), out.data(), 0, 0, 4, 4, 16, 0);
  for (uint32_t p : out) EXPECT_EQ(p, 0x7F1F3F5Fu);  // old x 255 >> 8, alpha untouched
  RuleBlendPixels(old_img.data(), new_img.data(), rule.data(), out.data(), 0, 0, 4, 4, 16, 300);
  for (uint32_t p : out) EXPECT_EQ(p, 0x7FBF9F7Fu);  // new x 255 >> 8
  // Halfway, low rule values have switched and high ones still show the old image.
  RuleBlendPixels(old_img.data(), new_img.data(), rule.data(), out.data(), 0, 0, 4, 4, 16, 128);
  // At 128 only the two extremes are checked, since the pixels between them may be a mix of both
  // images.
  EXPECT_EQ(out[0], 0x7FBF9F7Fu);
  EXPECT_EQ(out[15], 0x7F1F3F5Fu);
}

}  // namespace
}  // namespace kirto
