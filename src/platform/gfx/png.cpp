/*
 * Moves 32-bit pixels between memory and PNG files through libpng's simplified API. Both
 * directions zero a png_image, set its version, and let libpng convert between the file's layout
 * and packed BGRA rows.
 */
#include "platform/gfx/png.h"

#include <png.h>

#include <bit>
#include <cstring>

namespace kirto::platform {

// ARGB in memory is the byte order B, G, R, A on the little-endian machines we run on.
static_assert(std::endian::native == std::endian::little);

bool WritePng(const std::string& path, const uint32_t* argb, int width, int height) {
  if (argb == nullptr || width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  // The stride counts components, one byte each here: a row of 3 pixels is 12.
  int ok = png_image_write_to_file(&image, path.c_str(), 0, argb, width * 4, nullptr);
  png_image_free(&image);
  return ok != 0;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>* argb, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Bounds the allocation below: 16384 x 16384 pixels already take 1 GiB.
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return false;
  }
  // Reading the header set format to the file's own; replacing it makes libpng convert grey,
  // palette or RGB files.
  image.format = PNG_FORMAT_BGRA;
  // Decoded into a local vector, so a failed read leaves the caller's outputs untouched.
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(image.width * 4), nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  *argb = std::move(pixels);
  return true;
}

}  // namespace kirto::platform
