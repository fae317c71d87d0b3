#include "graphics/scene/image_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "graphics/scene/graphic_file.h"

namespace kirto {

static_assert(std::endian::native == std::endian::little, "pixels are little-endian ARGB words");

namespace {

constexpr size_t kEpaPlainHeader = 16;
constexpr size_t kEpaDifferenceHeader = 56;
constexpr size_t kEpaPalette = 768;

// Header fields at offsets the caller has checked against the file's size.
int32_t Le32(std::span<const uint8_t> d, size_t at) { return static_cast<int32_t>(LoadLe32(d.data() + at)); }
uint16_t Le16(std::span<const uint8_t> d, size_t at) { return LoadLe16(d.data() + at); }

bool SaneSize(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

template <typename T>
std::unique_ptr<T[]> Allocate(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

size_t HeaderLength(const EpaImageInfo& info) {
  return (info.flags & kEpaDifference) ? kEpaDifferenceHeader : kEpaPlainHeader;
}

// Planes of the stream and where it starts, by the header.
struct EpaLayout {
  uint32_t planes;
  size_t palette;  // offset of the palette, 0 when there is none
  size_t stream;
};

EpaLayout LayoutOf(const EpaImageInfo& info) {
  size_t h = HeaderLength(info);
  switch (info.bitsPerPixel) {
    case 32: return {4, 0, h};
    case 24: return {3, 0, h};
    default: return {(info.flags & kEpaAlphaPlane) ? 2u : 1u, h, h + kEpaPalette};
  }
}

// The stream must be able to produce the planes at all: no run turns fewer than two stream
// bytes into more than 2047 output bytes, so a claim beyond that is a damaged file, found
// before the work buffer is allocated.
bool StreamCanFill(std::span<const uint8_t> file, const EpaLayout& layout, uint64_t bytes) {
  if (file.size() < layout.stream) return false;
  uint64_t left = file.size() - layout.stream;
  return bytes <= left * 1024;
}

void PaletteOf(std::span<const uint8_t> file, size_t at, uint32_t alpha, uint32_t* table) {
  for (int i = 0; i < 256; i++) {
    const uint8_t* p = &file[at + i * 3];
    table[i] = p[0] | p[1] << 8 | p[2] << 16 | alpha;
  }
}

// Base images of difference images are named by the file itself; a name that could reach
// outside "graph" is refused rather than opened.
bool ReadBaseImage(const char* name, std::vector<uint8_t>* out) {
  return ReadGraphFolderFile(name, out);
}

PixelImage DecodeEpa(std::span<const uint8_t> file, const EpaImageInfo& info, int32_t* width, int32_t* height,
                     int32_t* bits) {
  size_t count = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
  PixelImage own = Allocate<uint32_t>(count);
  if (!own || DecodeEpaPixels(file, own.get()) != kEpaOk) return nullptr;
  if (!(info.flags & kEpaDifference)) {
    *width = info.width;
    *height = info.height;
    *bits = info.bitsPerPixel;
    return own;
  }
  std::vector<uint8_t> base_file;
  if (!ReadBaseImage(info.baseName, &base_file)) return nullptr;
  EpaImageInfo base_info;
  if (ParseEpaHeader(base_file, &base_info) != kEpaOk) return nullptr;
  size_t base_count = static_cast<size_t>(base_info.width) * static_cast<size_t>(base_info.height);
  PixelImage base = Allocate<uint32_t>(base_count);
  if (!base || DecodeEpaPixels(base_file, base.get()) != kEpaOk) return nullptr;
  // Paste opaque; what falls outside the base is left out, on every side.
  int64_t x0 = std::max<int64_t>(info.x, 0), y0 = std::max<int64_t>(info.y, 0);
  int64_t x1 = std::min<int64_t>(int64_t{info.x} + info.width, base_info.width);
  int64_t y1 = std::min<int64_t>(int64_t{info.y} + info.height, base_info.height);
  for (int64_t y = y0; y < y1 && x0 < x1; y++) {
    const uint32_t* from = own.get() + (y - info.y) * info.width + (x0 - info.x);
    std::memcpy(base.get() + y * base_info.width + x0, from, static_cast<size_t>(x1 - x0) * 4);
  }
  *width = base_info.width;
  *height = base_info.height;
  *bits = base_info.bitsPerPixel;
  return base;
}

// BMP, TGA and thumbnails: uncompressed rows of 24 or 32 bits.
struct RawLayout {
  int32_t width = 0, height = 0, depth = 0;
  size_t offset = 0;
  size_t rowBytes = 0;
  bool bottomUp = false;
};

bool RawFits(std::span<const uint8_t> file, const RawLayout& l) {
  if (!SaneSize(l.width, l.height)) return false;
  if (l.offset > file.size()) return false;
  return static_cast<uint64_t>(l.rowBytes) * static_cast<uint64_t>(l.height) <= file.size() - l.offset;
}

bool ReadRawLayout(std::span<const uint8_t> file, RawLayout* l) {
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
    if (file.size() < 30) return false;
    l->offset = static_cast<uint32_t>(Le32(file, 10));
    l->width = Le32(file, 18);
    l->height = Le32(file, 22);
    l->depth = Le16(file, 28);
    l->bottomUp = true;
    if (l->width <= 0 || l->height <= 0) return false;  // top-down BMPs are not supported
    l->rowBytes = (static_cast<size_t>(l->width) * (l->depth / 8) + 3) & ~size_t{3};
  } else if (file.size() >= 2 && file[0] == 'T' && file[1] == 'H') {
    if (file.size() < 16) return false;
    l->width = Le16(file, 8);
    l->height = Le16(file, 12);
    l->depth = 32;
    l->offset = 16;
    l->rowBytes = static_cast<size_t>(l->width) * 4;
  } else {
    if (file.size() < 18) return false;
    l->width = Le16(file, 12);
    l->height = Le16(file, 14);
    l->depth = static_cast<int8_t>(file[16]);
    l->offset = 18;
    l->bottomUp = true;
    if (l->width <= 0) return false;
    l->rowBytes = static_cast<size_t>(l->width) * (l->depth > 0 ? l->depth / 8 : 0);
  }
  return true;
}

// The border around a picture of width x height that sits one pixel in from the top left
// of `out` (rows of width + 2): each edge pixel repeated outwards, the corners too.
void FillBorder(uint32_t* out, size_t w, size_t h) {
  const size_t ow = w + 2;
  for (size_t r = 1; r <= h; r++) {
    uint32_t* row = out + r * ow;
    row[0] = row[1];
    row[w + 1] = row[w];
  }
  std::memcpy(out, out + ow, ow * 4);
  std::memcpy(out + (h + 1) * ow, out + h * ow, ow * 4);
}

// With `border` the picture is decoded one pixel in from the top left of a store one pixel
// larger on every side, its border left for the caller.
PixelImage DecodeRaw(std::span<const uint8_t> file, bool border, int32_t* width, int32_t* height, int32_t* bits) {
  RawLayout l;
  if (!ReadRawLayout(file, &l) || (l.depth != 24 && l.depth != 32) || !RawFits(file, l)) return nullptr;
  size_t w = static_cast<size_t>(l.width);
  const size_t b = border ? 1 : 0;
  const size_t ow = w + 2 * b;
  PixelImage out = Allocate<uint32_t>(ow * (static_cast<size_t>(l.height) + 2 * b));
  if (!out) return nullptr;
  for (int32_t r = 0; r < l.height; r++) {
    const uint8_t* row = file.data() + l.offset + static_cast<size_t>(r) * l.rowBytes;
    uint32_t* dst = out.get() + ow * (static_cast<size_t>(l.bottomUp ? l.height - 1 - r : r) + b) + b;
    if (l.depth == 32) {
      std::memcpy(dst, row, w * 4);
    } else {
      for (size_t i = 0; i < w; i++, row += 3) dst[i] = row[0] | row[1] << 8 | row[2] << 16 | 0xFF000000u;
    }
  }
  *width = l.width;
  *height = l.height;
  *bits = l.depth;
  return out;
}

}  // namespace

int ParseEpaHeader(std::span<const uint8_t> file, EpaImageInfo* info) {
  if (file.size() < 2 || file[0] != 'E' || file[1] != 'P') return kEpaBadMagic;
  if (file.size() < 3 || file[2] != 1) return kEpaBadVersion;
  if (file.size() < kEpaPlainHeader) return kEpaDamaged;
  uint8_t mode = file[3], type = file[4];
  if ((mode != 1 && mode != 2) || type == 3 || type > 4) return kEpaBadFormat;
  EpaImageInfo i;
  i.flags = (type == 4 ? kEpaAlphaPlane : 0) | (mode == 2 ? kEpaDifference : 0);
  i.width = Le32(file, 8);
  i.height = Le32(file, 12);
  i.bitsPerPixel = type == 1 ? 24 : type == 2 ? 32 : 8;
  if (i.bitsPerPixel == 8) {
    i.paletteCount = file[5] ? file[5] : 256;
    i.paletteCount2 = file[6] ? file[6] : 256;
  }
  if (mode == 2) {
    if (file.size() < kEpaDifferenceHeader) return kEpaDamaged;
    i.x = Le32(file, 16);
    i.y = Le32(file, 20);
    // At most 31 characters and a terminator; an unterminated field is damage, not a
    // longer name.
    const uint8_t* name = &file[24];
    const void* end = std::memchr(name, 0, sizeof i.baseName);
    if (!end) return kEpaDamaged;
    std::memcpy(i.baseName, name, static_cast<const uint8_t*>(end) - name);
  }
  if (!SaneSize(i.width, i.height)) return kEpaDamaged;
  if (info) *info = i;
  return kEpaOk;
}

int DecodeEpaStream(std::span<const uint8_t> stream, uint8_t* output, uint32_t w, uint32_t n) {
  const size_t total = static_cast<size_t>(w) * n;
  const ptrdiff_t wd = w;
  const ptrdiff_t distance[16] = {0,      1,      wd,     wd + 1, 2,          wd - 1, 2 * wd, 3,
                                  2 * wd + 2, wd + 2, 2 * wd + 1, 2 * wd - 1, 2 * wd - 2, wd - 2, 3 * wd, 4};
  const uint8_t* in = stream.data();
  const uint8_t* const in_end = in + stream.size();
  size_t pos = 0;
  while (pos < total) {
    if (in == in_end) return kEpaDamaged;
    uint8_t c = *in++;
    size_t room = total - pos;
    if (c < 16) {
      size_t len = std::min<size_t>(c, room);
      if (static_cast<size_t>(in_end - in) < len) return kEpaDamaged;
      std::memcpy(output + pos, in, len);
      in += len;
      pos += len;
      continue;
    }
    size_t len = c & 7;
    if (c & 8) {
      if (in == in_end) return kEpaDamaged;
      len = len << 8 | *in++;
    }
    len = std::min(len, room);
    if (len == 0) continue;
    ptrdiff_t d = distance[c >> 4];
    // A well-formed stream never reaches before its output; taking that as damage keeps
    // every read inside the buffer.
    if (d <= 0 || static_cast<size_t>(d) > pos) return kEpaDamaged;
    uint8_t* dst = output + pos;
    const uint8_t* src = dst - d;
    if (static_cast<size_t>(d) >= len) {
      std::memcpy(dst, src, len);
    } else if (d == 1) {
      std::memset(dst, *src, len);
    } else {
      for (size_t k = 0; k < len; k++) dst[k] = src[k];  // overlapping: repeats the last d bytes
    }
    pos += len;
  }
  return kEpaOk;
}

int DecodeEpaPixels(std::span<const uint8_t> file, uint32_t* output) {
  EpaImageInfo info;
  int rc = ParseEpaHeader(file, &info);
  if (rc != kEpaOk) return rc;
  EpaLayout layout = LayoutOf(info);
  const size_t n = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
  if (!StreamCanFill(file, layout, uint64_t{n} * layout.planes)) return kEpaDamaged;
  std::unique_ptr<uint8_t[]> work = Allocate<uint8_t>(n * layout.planes);
  if (!work) return kEpaNoMemory;
  rc = DecodeEpaStream(file.subspan(layout.stream), work.get(), static_cast<uint32_t>(info.width),
                       static_cast<uint32_t>(info.height) * layout.planes);
  if (rc != kEpaOk) return rc;
  const uint8_t* p0 = work.get();
  const uint8_t* p1 = p0 + n;
  const uint8_t* p2 = p1 + n;
  const uint8_t* p3 = p2 + n;
  switch (layout.planes) {
    case 4:
      for (size_t i = 0; i < n; i++) output[i] = p0[i] | p1[i] << 8 | p2[i] << 16 | static_cast<uint32_t>(p3[i]) << 24;
      break;
    case 3:
      for (size_t i = 0; i < n; i++) output[i] = p0[i] | p1[i] << 8 | p2[i] << 16 | 0xFF000000u;
      break;
    case 2: {
      uint32_t palette[256];
      PaletteOf(file, layout.palette, 0, palette);
      for (size_t i = 0; i < n; i++) output[i] = palette[p0[i]] | static_cast<uint32_t>(p1[i]) << 24;
      break;
    }
    default: {
      uint32_t palette[256];
      PaletteOf(file, layout.palette, 0xFF000000u, palette);
      for (size_t i = 0; i < n; i++) output[i] = palette[p0[i]];
      break;
    }
  }
  return kEpaOk;
}

int DecodeEpaIndices(std::span<const uint8_t> file, uint8_t* output) {
  EpaImageInfo info;
  int rc = ParseEpaHeader(file, &info);
  if (rc != kEpaOk) return rc;
  if (info.bitsPerPixel != 8) return kEpaNotIndexed;
  EpaLayout layout = LayoutOf(info);
  const size_t n = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
  if (!StreamCanFill(file, layout, n)) return kEpaDamaged;
  // The stream is sequential, so stopping after the first plane leaves the alpha plane alone.
  return DecodeEpaStream(file.subspan(layout.stream), output, static_cast<uint32_t>(info.width),
                         static_cast<uint32_t>(info.height));
}

PixelImage DecodeImage(int32_t borderMode, std::span<const uint8_t> file, int32_t* width, int32_t* height,
                       int32_t* bitsPerPixel) {
  int32_t w = 0, h = 0, bits = 0;
  PixelImage image;
  EpaImageInfo info;
  int rc = ParseEpaHeader(file, &info);
  if (rc == kEpaOk) {
    image = DecodeEpa(file, info, &w, &h, &bits);
  } else if (rc == kEpaDamaged) {
    // The right magic and version: a damaged image, not another format's bytes.
    return nullptr;
  } else {
    // A raw picture goes straight into its bordered store: a second picture of its size,
    // made only to be copied into the first, cost as much again in fresh pages.
    const bool border = borderMode == kBorderAdd || borderMode == kBorderClearEdge;
    image = DecodeRaw(file, border, &w, &h, &bits);
    if (image && border) {
      const size_t ow = static_cast<size_t>(w) + 2;
      if (borderMode == kBorderClearEdge) ClearEdgeAlpha(image.get() + ow + 1, w, h, ow);
      FillBorder(image.get(), static_cast<size_t>(w), static_cast<size_t>(h));
      if (width) *width = w + 2;
      if (height) *height = h + 2;
      if (bitsPerPixel) *bitsPerPixel = bits;
      return image;
    }
  }
  if (!image) return nullptr;
  if (borderMode == kBorderClearEdge) ClearEdgeAlpha(image.get(), w, h);
  if (borderMode == kBorderAdd || borderMode == kBorderClearEdge) {
    image = AddImageBorder(image.get(), w, h);
    if (!image) return nullptr;
    w += 2;
    h += 2;
  }
  if (width) *width = w;
  if (height) *height = h;
  if (bitsPerPixel) *bitsPerPixel = bits;
  return image;
}

MaskImage DecodeMaskImage(std::span<const uint8_t> file, int32_t* width, int32_t* height, int32_t* bitsPerPixel) {
  EpaImageInfo info;
  int rc = ParseEpaHeader(file, &info);
  if (rc == kEpaDamaged) return nullptr;
  if (rc == kEpaOk) {
    size_t n = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
    // Only 8-bit images carry mask values; the others give an empty mask of their size.
    if (info.bitsPerPixel == 8 && !StreamCanFill(file, LayoutOf(info), n)) return nullptr;
    MaskImage mask = Allocate<uint8_t>(n);
    if (!mask) return nullptr;
    std::memset(mask.get(), 0, n);
    rc = DecodeEpaIndices(file, mask.get());
    if (rc != kEpaOk && rc != kEpaNotIndexed) return nullptr;
    if (width) *width = info.width;
    if (height) *height = info.height;
    if (bitsPerPixel) *bitsPerPixel = info.bitsPerPixel;
    return mask;
  }
  RawLayout l;
  bool bmp = file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
  if (bmp) {
    if (!ReadRawLayout(file, &l)) return nullptr;
  } else {
    // Masks know BMP and TGA only: anything else is read as a TGA.
    if (file.size() < 18) return nullptr;
    l.width = Le16(file, 12);
    l.height = Le16(file, 14);
    l.depth = static_cast<int8_t>(file[16]);
    l.offset = 18;
    l.bottomUp = true;
    l.rowBytes = static_cast<size_t>(l.width);
  }
  if (l.depth != 8 || !RawFits(file, l)) return nullptr;
  size_t w = static_cast<size_t>(l.width);
  MaskImage mask = Allocate<uint8_t>(w * static_cast<size_t>(l.height));
  if (!mask) return nullptr;
  for (int32_t r = 0; r < l.height; r++) {
    std::memcpy(mask.get() + w * static_cast<size_t>(l.height - 1 - r),
                file.data() + l.offset + static_cast<size_t>(r) * l.rowBytes, w);
  }
  if (width) *width = l.width;
  if (height) *height = l.height;
  if (bitsPerPixel) *bitsPerPixel = 8;
  return mask;
}

void ClearEdgeAlpha(uint32_t* image, int32_t width, int32_t height) {
  ClearEdgeAlpha(image, width, height, static_cast<size_t>(width > 0 ? width : 0));
}

void ClearEdgeAlpha(uint32_t* image, int32_t width, int32_t height, size_t stride) {
  if (!image || width <= 0 || height <= 0 || stride < static_cast<size_t>(width)) return;
  size_t w = static_cast<size_t>(width);
  for (size_t x = 0; x < w; x++) {
    image[x] &= 0x00FFFFFFu;
    image[(static_cast<size_t>(height) - 1) * stride + x] &= 0x00FFFFFFu;
  }
  for (size_t y = 0; y < static_cast<size_t>(height); y++) {
    image[y * stride] &= 0x00FFFFFFu;
    image[y * stride + w - 1] &= 0x00FFFFFFu;
  }
}

PixelImage AddImageBorder(const uint32_t* image, int32_t width, int32_t height) {
  if (!image || width <= 0 || height <= 0 || width > kMaxImageSide + 2 || height > kMaxImageSide + 2) return nullptr;
  size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), ow = w + 2;
  PixelImage out = Allocate<uint32_t>(ow * (h + 2));
  if (!out) return nullptr;
  for (size_t r = 0; r < h; r++) std::memcpy(out.get() + (r + 1) * ow + 1, image + r * w, w * 4);
  FillBorder(out.get(), w, h);
  return out;
}

}  // namespace kirto
