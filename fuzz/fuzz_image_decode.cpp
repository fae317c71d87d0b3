// Any bytes through the image decoders: the first byte picks the border mode and the
// stream's row width, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/scene/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::span<const uint8_t> file(data + 1, size - 1);
  int32_t w = 0, h = 0, bits = 0;
  kirto::PixelImage image = kirto::DecodeImage(data[0] % 3, file, &w, &h, &bits);
  if (image && (w <= 0 || h <= 0)) __builtin_trap();
  kirto::MaskImage mask = kirto::DecodeMaskImage(file, &w, &h, &bits);
  if (mask && (w < 0 || h < 0)) __builtin_trap();
  // The stream decoder alone, into a small output of its own shape.
  uint32_t row = 1u + (data[0] >> 2), rows = 1u + (data[0] & 3);
  std::vector<uint8_t> out(static_cast<size_t>(row) * rows);
  kirto::DecodeEpaStream(file, out.data(), row, rows);
  return 0;
}
