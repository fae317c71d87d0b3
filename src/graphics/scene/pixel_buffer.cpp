#include "graphics/scene/pixel_buffer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "files/data_file.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/graphic_object.h"

namespace kirto {

namespace {

// Channel c (0 blue to 3 alpha) of a pixel.
inline uint32_t Channel(uint32_t pixel, int c) { return pixel >> (c * 8) & 0xFF; }

// Truncation to a byte; the small allowance keeps float error in a covered-length sum
// (a constant run averaging to 254.9999) from losing a whole step.
inline uint32_t ToByte(double v) {
  if (v <= 0) return 0;
  double t = std::floor(v + 1e-6);
  return t >= 255 ? 255u : static_cast<uint32_t>(t);
}

// One pass over count lines: in[i * inStep + line * inLine] of inSize pixels become
// out[i * outStep + line * outLine] of outSize pixels.
void ResampleLines(const uint32_t* in, int64_t inSize, int64_t inStep, int64_t inLine, uint32_t* out, int64_t outSize,
                   int64_t outStep, int64_t outLine, int64_t lines) {
  const double r = static_cast<double>(inSize) / static_cast<double>(outSize);
  for (int64_t line = 0; line < lines; line++) {
    const uint32_t* s = in + line * inLine;
    uint32_t* d = out + line * outLine;
    for (int64_t i = 0; i < outSize; i++) {
      uint32_t result = 0;
      if (inSize < outSize) {
        double p = static_cast<double>(i) * r;
        int64_t k = static_cast<int64_t>(p);
        if (k >= inSize - 1) {
          result = s[(inSize - 1) * inStep];
        } else {
          double f = p - static_cast<double>(k);
          uint32_t a = s[k * inStep], b = s[(k + 1) * inStep];
          for (int c = 0; c < 4; c++) {
            result |= ToByte(Channel(a, c) * (1 - f) + Channel(b, c) * f) << (c * 8);
          }
        }
      } else {
        // The interval [start, end) of source pixels, each weighed by the part it covers.
        // A last interval that float error pushes past the final pixel reads no further:
        // the sum is divided by the length actually covered.
        double start = static_cast<double>(i) * r, end = static_cast<double>(i + 1) * r;
        int64_t first = static_cast<int64_t>(start);
        double sum[4] = {}, covered = 0;
        for (int64_t j = first; j < inSize && static_cast<double>(j) < end; j++) {
          double lo = std::max(start, static_cast<double>(j)), hi = std::min(end, static_cast<double>(j + 1));
          double w = hi - lo;
          if (w <= 0) continue;
          uint32_t px = s[j * inStep];
          for (int c = 0; c < 4; c++) sum[c] += Channel(px, c) * w;
          covered += w;
        }
        if (covered > 0) {
          for (int c = 0; c < 4; c++) result |= ToByte(sum[c] / covered) << (c * 8);
        }
      }
      d[i * outStep] = result;
    }
  }
}

}  // namespace

PixelBuffer* CreatePixelBuffer(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < 0 || height < 0) return nullptr;
  auto* b = new (std::nothrow) PixelBuffer;
  if (!b) return nullptr;
  b->x = x;
  b->y = y;
  b->width = width;
  b->height = height;
  b->rect[2] = width;
  b->rect[3] = height;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  b->pixels.reset(new (std::nothrow) uint32_t[n == 0 ? 1 : n]());
  return b;
}

void FreePixelBuffer(PixelBuffer* buffer) { delete buffer; }

void ResamplePixels(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
                    uint32_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                    int32_t destinationRowBytes) {
  if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
      destinationHeight <= 0) {
    return;
  }
  if (sourceRowBytes % 4 != 0 || destinationRowBytes % 4 != 0 || sourceRowBytes / 4 < sourceWidth ||
      destinationRowBytes / 4 < destinationWidth) {
    return;
  }
  std::vector<uint32_t> work;
  try {
    work.resize(static_cast<size_t>(sourceHeight) * static_cast<size_t>(destinationWidth));
  } catch (const std::bad_alloc&) {
    return;
  }
  // Across: each source row into a work row of destinationWidth.
  ResampleLines(source, sourceWidth, 1, sourceRowBytes / 4, work.data(), destinationWidth, 1, destinationWidth,
                sourceHeight);
  // Down: each work column into a destination column.
  ResampleLines(work.data(), sourceHeight, destinationWidth, 1, destination, destinationHeight,
                destinationRowBytes / 4, 1, destinationWidth);
}

int WriteObjectPixels(const GraphicObject* object, const char* path, const void* header, int32_t headerLength) {
  if (!object || !object->graphic || !path) return 0;
  int32_t w = 0, h = 0;
  PixelImage pixels = GetGraphicPixels(object->graphic, &w, &h);
  if (!pixels) return 0;
  int64_t bytes = int64_t{w} * h * 4;
  if (bytes > std::numeric_limits<int32_t>::max()) return 0;
  if (header && WriteWholeFile(path, header, headerLength) == 0) return 0;
  return AppendToFile(path, pixels.get(), static_cast<int32_t>(bytes));
}

}  // namespace kirto
