// CPU pixel operations on 32-bit ARGB pixels: the colour conversions a graphic gets when
// it is loaded with a colour type, and the rectangle blend of overlay parts, rectangle
// blends between graphics and image-buffer jobs. Stateless; any thread.
#pragma once

#include <cstdint>

namespace kirto {

// The 13 ways BlendPixelRect combines a source pixel S into a destination pixel D.
enum RasterBlendOp : int32_t {
  kBlendOver = 0,         // S over D by S's alpha ("b_none", "b_normal")
  kBlendMultiply = 1,     // "b_multi"
  kBlendScreen = 2,       // "b_screen"
  kBlendDodge = 3,        // "b_dodge"
  kBlendInvert = 4,       // "b_invert": D's colour inverted, S unread
  kBlendAdd = 5,          // "b_add"
  kBlendSubtract = 6,     // "b_sub"
  kBlendTrueAdd = 7,      // "b_trueadd", the same as add here
  kBlendBehind = 8,       // "b_back": D over S
  kBlendCopy = 9,         // "b_write": D = S, alpha included
  kBlendAlphaWrite = 10,  // "ba_write": D takes S's alpha
  kBlendAlphaMultiply = 11,  // "ba_multi"
  kBlendOverHalf = 12,    // S over D with half S's alpha
};
constexpr int32_t kRasterBlendOpCount = 13;

// Colour types of graphics: 0 unchanged, 1 monochrome, 2 sepia, anything else a colour
// whose hue the pixels take.
constexpr uint32_t kColourNormal = 0;
constexpr uint32_t kColourMono = 1;
constexpr uint32_t kColourSepia = 2;

// Packed HSV: V in bits 0-7, S in bits 8-15, H (degrees 0-359) in bits 16-31.
uint32_t RgbToHsv(uint32_t colour);
// The colour of a packed HSV value, alpha 0.
uint32_t HsvToRgb(uint32_t hsv);

// Conversions of width x height pixels; source and destination may be the same buffer.
void TintPixels(uint32_t colour, const uint32_t* source, int32_t width, int32_t height, uint32_t* destination);
void MonoPixels(const uint32_t* source, int32_t width, int32_t height, uint32_t* destination);
void SepiaPixels(const uint32_t* source, int32_t width, int32_t height, uint32_t* destination);
// Applies a colour type (monochrome, sepia or a hue) in place; 0 does nothing.
void ApplyColourType(uint32_t colourType, uint32_t* pixels, int32_t width, int32_t height);

// Blends width x rows pixels of the source rectangle at (sourceX, sourceY) into the
// destination at (x, y); rows advance by the row lengths in bytes. The rectangles must lie
// inside their buffers (callers clip). An op outside 0-12 does nothing.
void BlendPixelRect(uint32_t* destination, int32_t x, int32_t y, int32_t destinationRowBytes,
                    const uint32_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceRowBytes,
                    int32_t width, int32_t rows, int32_t op);

}  // namespace kirto
