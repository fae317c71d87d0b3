/*
 * Recolours whole 32-bit ARGB images and blends one pixel rectangle onto another, one pixel at a
 * time. ApplyColourType picks a recolouring and runs it in place, which works because each pixel
 * is read in full before its result is stored. Tinting passes through a packed HSV word with the
 * hue in degrees from bit 16, then saturation and value in a byte each. BlendPixelRect walks the
 * rows and leaves the arithmetic to BlendOne. No state is kept between calls.
 */
#include "graphics/scene/pixel_filters.h"

#include <algorithm>
#include <cstddef>

namespace kirto {
namespace {

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// The parts are not masked, so each must already lie within 0 to 255.
inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

// The front pixel F with alpha a over the back pixel K with alpha b.
inline uint32_t Over(uint32_t front, uint32_t a, uint32_t back, uint32_t b) {
  uint32_t out_a = a + b - a * b / 255;
  // Both pixels are fully transparent here, and the division below would be by zero. The colours
  // are averaged instead; clearing each channel's low bit first keeps the halving from leaking a
  // bit into the channel below.
  if (out_a == 0) return ((front & 0xFEFEFE) + (back & 0xFEFEFE)) >> 1;
  // This is the share of the back pixel that shows through. With a = 128 over an opaque back it is
  // 127 and out_a is 255, so channels 200 over 100 give 38300 / 255 = 150.
  uint32_t h = (255 - a) * b / 255;
  auto mix = [&](int shift) { return (Ch(front, shift) * a + Ch(back, shift) * h) / out_a; };
  return Pack(mix(16), mix(8), mix(0), out_a);
}

// The destination's alpha is kept. The function receives the destination channel first and must
// return at most 255, as its result is shifted into place unmasked.
template <typename F>
inline uint32_t PerChannel(uint32_t d, uint32_t s, F f) {
  return (d & 0xFF000000u) | f(Ch(d, 16), Ch(s, 16)) << 16 | f(Ch(d, 8), Ch(s, 8)) << 8 | f(Ch(d, 0), Ch(s, 0));
}

uint32_t BlendOne(uint32_t d, uint32_t s, int32_t op) {
  switch (op) {
    case kBlendOver: return Over(s, s >> 24, d, d >> 24);
    case kBlendMultiply: return PerChannel(d, s, [](uint32_t dc, uint32_t sc) { return sc * dc / 255; });
    case kBlendScreen: return PerChannel(d, s, [](uint32_t dc, uint32_t sc) { return dc + sc - dc * sc / 255; });
    case kBlendDodge:
      return PerChannel(d, s, [](uint32_t dc, uint32_t sc) {
        // A source of 255 is answered first because it would divide by zero. A destination of 100
        // under a source of 128 gives 25500 / 127 = 200.
        return sc == 255 ? 255u : std::min<uint32_t>(dc * 255 / (255 - sc), 255);
      });
    case kBlendInvert: return d ^ 0xFFFFFFu;
    case kBlendAdd:
    case kBlendTrueAdd: return PerChannel(d, s, [](uint32_t dc, uint32_t sc) { return std::min(dc + sc, 255u); });
    case kBlendSubtract: return PerChannel(d, s, [](uint32_t dc, uint32_t sc) { return dc > sc ? dc - sc : 0u; });
    // The roles are swapped: the destination lies in front and the source shows through where it
    // is transparent.
    case kBlendBehind: return Over(d, d >> 24, s, s >> 24);
    case kBlendCopy: return s;
    case kBlendAlphaWrite: return (d & 0xFFFFFFu) | (s & 0xFF000000u);
    case kBlendAlphaMultiply: return (d & 0xFFFFFFu) | ((s >> 24) * (d >> 24) / 255) << 24;
    case kBlendOverHalf: return Over(s, (s >> 24) >> 1, d, d >> 24);
    default: return d;
  }
}

// A size of zero or less gives no pixels, so the loops that use this count do not run.
size_t Count(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

uint32_t RgbToHsv(uint32_t colour) {
  int32_t r = static_cast<int32_t>(Ch(colour, 16)), g = static_cast<int32_t>(Ch(colour, 8)),
          b = static_cast<int32_t>(Ch(colour, 0));
  // Ties go to green over red and to blue over both.
  int largest = r > g ? (r > b ? 0 : 2) : (g > b ? 1 : 2);
  int32_t v = std::max({r, g, b}), lo = std::min({r, g, b});
  // Greys, black among them, leave here with hue and saturation 0, which also keeps the divisions
  // below from dividing by zero.
  if (v == lo) return static_cast<uint32_t>(v);
  int32_t s = (v - lo) * 255 / v;
  if (s == 0) return static_cast<uint32_t>(v);
  int32_t d = v - lo, h;
  if (largest == 0) {
    // For 0xFF8000 this is 60 x 128 / 255 = 30. When blue exceeds green the result is negative,
    // and the correction below turns -30 into 330.
    h = 60 * (g - b) / d;
  } else if (largest == 1) {
    h = 120 + 60 * (b - r) / d;
  } else {
    h = 240 + 60 * (r - g) / d;
  }
  if (h < 0) h += 360;
  return static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(s) << 8 | static_cast<uint32_t>(v);
}

uint32_t HsvToRgb(uint32_t hsv) {
  uint32_t v = hsv & 0xFF, s = (hsv >> 8) & 0xFF, h = hsv >> 16;
  if (s == 0) return v << 16 | v << 8 | v;
  // The hue splits into a 60-degree sector and a position within it counted in 360ths, so hue 90
  // is sector 1 at 180.
  uint32_t sector = h / 60, f = (h * 6) % 360;
  uint32_t p = (255 - s) * v / 255;
  // Within a sector t rises and q falls, while p is the lowest channel. Hue 30 at full saturation
  // and value gives t = 128 and p = 0, which is 0xFF8000 again.
  uint32_t t = (255 - (360 - f) * s / 360) * v / 255;
  uint32_t q = (255 - f * s / 360) * v / 255;
  uint32_t r, g, b;
  switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  return r << 16 | g << 8 | b;
}

void TintPixels(uint32_t colour, const uint32_t* source, int32_t width, int32_t height, uint32_t* destination) {
  // Only the hue of the colour is used; saturation and value come from each pixel, so grey pixels
  // stay grey. A grey colour has hue 0 and therefore tints towards red.
  uint32_t hue = RgbToHsv(colour) & 0xFFFF0000u;
  size_t n = Count(width, height);
  for (size_t i = 0; i < n; i++) {
    uint32_t p = source[i];
    destination[i] = (p & 0xFF000000u) | HsvToRgb(hue | (RgbToHsv(p) & 0xFFFF));
  }
}

void MonoPixels(const uint32_t* source, int32_t width, int32_t height, uint32_t* destination) {
  size_t n = Count(width, height);
  for (size_t i = 0; i < n; i++) {
    uint32_t p = source[i];
    // The weights add up to 256, so the shift divides by their sum and white stays 255. Pure red
    // becomes 19635 >> 8 = 76.
    uint32_t v = (77 * Ch(p, 16) + 154 * Ch(p, 8) + 25 * Ch(p, 0)) >> 8;
    destination[i] = (p & 0xFF000000u) | v << 16 | v << 8 | v;
  }
}

void SepiaPixels(const uint32_t* source, int32_t width, int32_t height, uint32_t* destination) {
  size_t n = Count(width, height);
  for (size_t i = 0; i < n; i++) {
    uint32_t p = source[i];
    float y = static_cast<float>(static_cast<double>(0.299f) * Ch(p, 16) + static_cast<double>(0.587f) * Ch(p, 8) +
                                 static_cast<double>(0.114f) * Ch(p, 0));
    // The factors are below 1, so no clamp is needed. White becomes 220, 195, 164.
    auto r = static_cast<uint32_t>(0.866f * y), g = static_cast<uint32_t>(0.768f * y),
         b = static_cast<uint32_t>(0.647f * y);
    destination[i] = (p & 0xFF000000u) | r << 16 | g << 8 | b;
  }
}

void ApplyColourType(uint32_t colourType, uint32_t* pixels, int32_t width, int32_t height) {
  if (colourType == kColourNormal || !pixels) return;
  if (colourType == kColourMono) {
    MonoPixels(pixels, width, height, pixels);
  } else if (colourType == kColourSepia) {
    SepiaPixels(pixels, width, height, pixels);
  } else {
    // A value that is none of the named types is itself taken as the tint colour.
    TintPixels(colourType, pixels, width, height, pixels);
  }
}

void BlendPixelRect(uint32_t* destination, int32_t x, int32_t y, int32_t destinationRowBytes,
                    const uint32_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceRowBytes,
                    int32_t width, int32_t rows, int32_t op) {
  // The rectangle is not clipped here, so it must lie within both images.
  if (op < 0 || op >= kRasterBlendOpCount || !destination || !source || width <= 0 || rows <= 0) return;
  // Row lengths come in bytes but the pointers step in pixels: 256 bytes are 64 pixels, so x = 3,
  // y = 2 starts at pixel 131.
  ptrdiff_t dstride = destinationRowBytes / 4, sstride = sourceRowBytes / 4;
  for (int32_t r = 0; r < rows; r++) {
    uint32_t* d = destination + (y + r) * dstride + x;
    const uint32_t* s = source + (sourceY + r) * sstride + sourceX;
    for (int32_t i = 0; i < width; i++) d[i] = BlendOne(d[i], s[i], op);
  }
}

}  // namespace kirto
