// Plain 32-bit pixel areas, the two-pass resampler that scales one 32-bit image to another
// size, and the export of an object's graphic pixels into a file. Pixels are B, G, R, A
// bytes, rows top-down. The resampler keeps no state and runs on any thread; the rest is
// main-thread code.
#pragma once

#include <cstdint>
#include <memory>

namespace kirto {

struct GraphicObject;

struct PixelBuffer {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t rect[4] = {};           // 0, 0, width, height
  void* bitmap = nullptr;         // never set for these buffers
  std::unique_ptr<uint32_t[]> pixels;  // width x height, zeroed; null when it could not be had
  void* dc = nullptr;             // never set
};

// A new buffer, or null without memory or for a negative size; the pixels may still be
// missing when their allocation fails (callers check them).
PixelBuffer* CreatePixelBuffer(int32_t x, int32_t y, int32_t width, int32_t height);
void FreePixelBuffer(PixelBuffer* buffer);

// Scales the source image into the destination, each of the four channels on its own:
// first across into a work area of source-height rows, then down. Enlarging interpolates
// between the two nearest pixels; reducing averages the covered interval. Nothing happens
// for an empty size, a row length shorter than its width, or when the work area cannot be
// had.
void ResamplePixels(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
                    uint32_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                    int32_t destinationRowBytes);

// With a header, the file is created (or replaced) holding the header first; then the
// object's graphic pixels (width x height, no border) are appended. 1 when the pixels were
// appended; 0 without an object, graphic pixels or a header that could be written.
int WriteObjectPixels(const GraphicObject* object, const char* path, const void* header, int32_t headerLength);

}  // namespace kirto
