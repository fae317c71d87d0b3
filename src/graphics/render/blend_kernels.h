// Image blend kernels for the eight blend modes with a global opacity (image-buffer file
// blends, screen transitions) and the rule blend of the rule-image transition. Pixels
// are 32-bit ARGB; rows advance by row lengths in bytes; rectangles must lie inside their
// buffers (callers clip).
#pragma once

#include <cstdint>

namespace kirto {

// Blend modes of the kernels, the blend-mode numbers of a BlendKey.
enum ImageBlendMode : int32_t {
  kImageBlendNormal = 0,
  kImageBlendMultiply = 1,
  kImageBlendScreen = 2,
  kImageBlendDodge = 3,
  kImageBlendInvert = 4,
  kImageBlendAdd = 5,
  kImageBlendSubtract = 6,
  kImageBlendTrueAdd = 7,
};

// Blends the source rectangle at (sourceX, sourceY) into the destination at (x, y) by the
// mode, the source's alpha scaled by the opacity (clamped to 0-255); the result is opaque.
// A mode outside 0-7 does nothing.
void BlendImageRect(int32_t mode, uint32_t* destination, int32_t x, int32_t y, int32_t width, int32_t rows,
                    int32_t destinationRowBytes, const uint32_t* source, int32_t sourceX, int32_t sourceY,
                    int32_t sourceRowBytes, int32_t opacity);

// Writes the rule transition at the level (clamped to 0-255; 0 the old image, 255 the new)
// into the output rectangle; the four images share one row length. The output's alpha is
// left alone.
void RuleBlendPixels(const uint32_t* oldImage, const uint32_t* newImage, const uint32_t* rule, uint32_t* output,
                     int32_t x, int32_t y, int32_t width, int32_t rows, int32_t rowBytes, int32_t level);

}  // namespace kirto
