// Image files read whole into memory, turned into pixels: the EP format (plain and
// difference images), uncompressed BMP and TGA, the save thumbnails and 8-bit masks.
// Every routine keeps no state and runs on whichever thread calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kirto {

// Pixels are 32-bit ARGB words (bytes blue, green, red, alpha in memory), rows top-down
// with no padding. Masks are one byte per pixel.
using PixelImage = std::unique_ptr<uint32_t[]>;
using MaskImage = std::unique_ptr<uint8_t[]>;

enum ImageBorderMode : int32_t {
  kBorderNone = 0,
  kBorderAdd = 1,        // repeat the edge pixels one pixel outward
  kBorderClearEdge = 2,  // make the image's own edge transparent, then add the border
};

// ParseEpaHeader and the EP decoders' results.
constexpr int kEpaOk = 0;
constexpr int kEpaBadMagic = -1;
constexpr int kEpaBadVersion = -2;
constexpr int kEpaBadFormat = -3;   // mode or pixel type
constexpr int kEpaNoMemory = -4;    // DecodeEpaPixels: the work buffer
constexpr int kEpaNotIndexed = -4;  // DecodeEpaIndices: not an 8-bit type
// The data is an EP image of the right version but damaged: the header or palette is cut
// short, the size is not positive or too large, or the stream ends early or copies from
// before the start of its output.
constexpr int kEpaDamaged = -5;

constexpr uint32_t kEpaAlphaPlane = 0x1;
constexpr uint32_t kEpaDifference = 0x2;

struct EpaImageInfo {
  int32_t flags = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t paletteCount = 0;
  int32_t paletteCount2 = 0;
  char baseName[32] = {};  // always zero-terminated here
  int32_t x = 0;
  int32_t y = 0;
};

// The largest image any decoder accepts; a larger header is treated as damaged so that a
// few bytes of a bad file cannot ask for gigabytes.
constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

int ParseEpaHeader(std::span<const uint8_t> file, EpaImageInfo* info);

// Decompresses the stream until w x n bytes are out. 0, or kEpaDamaged when the stream
// ends first or a copy reaches before the start of the output (nothing is read or
// written outside the two buffers either way).
int DecodeEpaStream(std::span<const uint8_t> stream, uint8_t* output, uint32_t w, uint32_t n);

// Decodes into width x height pixels (as the header gives them). A difference image
// decodes as its own rectangle alone.
int DecodeEpaPixels(std::span<const uint8_t> file, uint32_t* output);
// Decodes only the index plane of an 8-bit image into width x height bytes.
int DecodeEpaIndices(std::span<const uint8_t> file, uint8_t* output);

// A new image, or null on failure. Width and height include the border when one was added;
// bitsPerPixel is the source's (EP 8, 24 or 32; BMP and TGA 24 or 32; thumbnails 32).
// Difference images open their base image in "graph" through the data files.
PixelImage DecodeImage(int32_t borderMode, std::span<const uint8_t> file, int32_t* width, int32_t* height,
                       int32_t* bitsPerPixel);
// A new mask, or null: EP index planes (24- and 32-bit EP images give zeros), 8-bit BMP
// and TGA.
MaskImage DecodeMaskImage(std::span<const uint8_t> file, int32_t* width, int32_t* height, int32_t* bitsPerPixel);

// Sets alpha to 0 on the outer ring of pixels (of a picture whose rows are `stride` pixels
// apart, in the second form).
void ClearEdgeAlpha(uint32_t* image, int32_t width, int32_t height);
void ClearEdgeAlpha(uint32_t* image, int32_t width, int32_t height, size_t stride);
// A new (width + 2) x (height + 2) image whose outer ring repeats the edge pixels; null on
// a bad size or no memory.
PixelImage AddImageBorder(const uint32_t* image, int32_t width, int32_t height);

}  // namespace kirto
