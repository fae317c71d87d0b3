/*
 * Converts single pixels between 32-bit ARGB and the byte layouts of the 16-, 24- and 32-bit
 * colour formats. Packing drops the low bits of a channel the format narrows, and unpacking
 * spreads the kept bits over 0 to 255 again. Normalizing does one after the other, so a value that
 * has been through it once comes out unchanged the next time. No state is kept, and buffer sizes
 * are not checked: the caller's pointer must cover the format's bytes per pixel.
 */
#include "platform/gfx/formats.h"

namespace kirto::platform::gfx {

namespace {

// Widening replicates the top bits, so that the largest value of every field is 255.
constexpr uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
constexpr uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }
// Times 17 repeats the four bits in both halves: 0xA gives 0xAA.
constexpr uint32_t Widen4(uint32_t v) { return v * 17; }

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

int BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      return 2;
    default:
      return 0;
  }
}

bool IgnoresAlpha(D3DFORMAT format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R8G8B8 || format == D3DFMT_R5G6B5 ||
         format == D3DFMT_X1R5G5B5 || format == D3DFMT_X4R4G4B4;
}

// R8G8B8 keeps all the colour bits and loses only the alpha.
bool NeedsQuantizing(D3DFORMAT format) { return BytesPerPixel(format) == 2 || format == D3DFMT_R8G8B8; }

void PackPixel(D3DFORMAT format, uint32_t argb, uint8_t* out) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  uint32_t v = 0;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      if (format == D3DFMT_X8R8G8B8) a = 0xFF;
      out[0] = static_cast<uint8_t>(b);
      out[1] = static_cast<uint8_t>(g);
      out[2] = static_cast<uint8_t>(r);
      out[3] = static_cast<uint8_t>(a);
      return;
    case D3DFMT_R8G8B8:
      out[0] = static_cast<uint8_t>(b);
      out[1] = static_cast<uint8_t>(g);
      out[2] = static_cast<uint8_t>(r);
      return;
    case D3DFMT_R5G6B5:
      v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      // One bit of alpha is kept, and any value but 0 sets it: an alpha of 1 unpacks as 255.
      v = (format == D3DFMT_X1R5G5B5 || a != 0 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
      break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      v = (format == D3DFMT_X4R4G4B4 ? 0xFu : a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
      break;
    default:
      return;
  }
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t UnpackPixel(D3DFORMAT format, const uint8_t* in) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return Argb(in[3], in[2], in[1], in[0]);
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
      return Argb(0xFF, in[2], in[1], in[0]);
    default:
      break;
  }
  // Both bytes are read before the format is known to be a 16-bit one.
  uint32_t v = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8;
  switch (format) {
    case D3DFMT_R5G6B5:
      return Argb(0xFF, Widen5(v >> 11), Widen6((v >> 5) & 0x3F), Widen5(v & 0x1F));
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      uint32_t a = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFF : 0;
      return Argb(a, Widen5((v >> 10) & 0x1F), Widen5((v >> 5) & 0x1F), Widen5(v & 0x1F));
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      uint32_t a = format == D3DFMT_X4R4G4B4 ? 0xFF : Widen4(v >> 12);
      return Argb(a, Widen4((v >> 8) & 0xF), Widen4((v >> 4) & 0xF), Widen4(v & 0xF));
    }
    default:
      return 0;
  }
}

uint32_t NormalizePixel(D3DFORMAT format, uint32_t argb) {
  if (format == D3DFMT_A8R8G8B8) return argb;
  if (format == D3DFMT_X8R8G8B8) return argb | 0xFF000000u;
  // Four bytes hold the widest format. For R5G6B5, 0x80FF8040 packs to the fields 31, 32 and 8,
  // and unpacks as 0xFFFF8242.
  uint8_t bytes[4];
  PackPixel(format, argb, bytes);
  return UnpackPixel(format, bytes);
}

}  // namespace kirto::platform::gfx
