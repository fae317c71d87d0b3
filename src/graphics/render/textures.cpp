/*
 * Moves pixels between memory, textures and the back buffer, and presents the finished frame.
 * Uploads and read-back share ConvertPixelsToFormat, which packs 32-bit pixels into the target's
 * format. Uploads lock the texture directly or go through a system-memory copy and UpdateTexture;
 * WriteScratchTexture followed by UpdateFromScratchTexture does the latter in two steps. Reading
 * the screen also takes two steps in order: CaptureBackBuffer copies the frame into the capture
 * surface, then ReadCapturePixels reads from it. The create functions hand their caller a
 * reference to release.
 */
#include "graphics/render/textures.h"

#include <algorithm>
#include <cstring>

#include "graphics/render/device.h"

namespace kirto {

using namespace platform;

namespace {

// Drops the bits that the packing shifts push past the low byte.
uint8_t Byte(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// One 32-bit pixel of a 16-bit surface, alpha 255.
uint32_t ExpandPixel(D3DFORMAT format, uint16_t p) {
  uint32_t r, g, b;
  if (format == D3DFMT_R5G6B5) {
    r = (p >> 11) & 0x1F;
    g = (p >> 5) & 0x3F;
    b = p & 0x1F;
    // The top bits are repeated at the bottom so that the range stays full: 31 becomes 248 | 7 =
    // 255, and 16 becomes 128 | 4 = 132.
    r = r << 3 | r >> 2;
    g = g << 2 | g >> 4;
    b = b << 3 | b >> 2;
  } else {
    // Every format but R5G6B5 is read as 5-5-5 with the top bit ignored, so the caller must let in
    // no other layout.
    r = (p >> 10) & 0x1F;
    g = (p >> 5) & 0x1F;
    b = p & 0x1F;
    r = r << 3 | r >> 2;
    g = g << 3 | g >> 2;
    b = b << 3 | b >> 2;
  }
  return 0xFF000000u | r << 16 | g << 8 | b;
}

bool FitsIn(const Rect& r, const POINT& at, int32_t width, int32_t height) {
  if (r.left < 0 || r.top < 0 || r.right < r.left || r.bottom < r.top) return false;
  if (at.x < 0 || at.y < 0) return false;
  // Summed in 64 bits, since a large position plus the width could overflow 32. An empty rectangle
  // fits. The size of the source is not known here; the caller must make sure the rectangle lies
  // within it.
  return int64_t{at.x} + (r.right - r.left) <= width && int64_t{at.y} + (r.bottom - r.top) <= height;
}

}  // namespace

void PresentDevice() {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  d->Present(nullptr, nullptr, nullptr, nullptr);
  // Flips on each present, whether or not the device reported success.
  PresentParity = PresentParity ? 0 : 1;
}

void PresentIfParityClear() {
  // Presenting sets the parity to 1, so a second call in a row does nothing until another present
  // clears it.
  if (PresentParity == 0) PresentDevice();
}

void PresentFrame(HWND) { PresentDevice(); }

IDirect3DTexture9* CreateSquareTexture(int32_t size, int render_target) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || size <= 0) return nullptr;
  UINT n = static_cast<UINT>(size);
  IDirect3DTexture9* texture = nullptr;
  if (render_target) {
    if (SUCCEEDED(d->CreateTexture(n, n, 1, D3DUSAGE_RENDERTARGET, GetTextureFormat(), D3DPOOL_DEFAULT, &texture,
                                   nullptr)))
      return texture;
    texture = nullptr;
    // The fallback is an ordinary managed texture that cannot be a render target, so a caller has
    // to check the usage before rendering into it.
    if (SUCCEEDED(d->CreateTexture(n, n, 1, 0, GetTextureFormat(), D3DPOOL_MANAGED, &texture, nullptr))) return texture;
    return nullptr;
  }
  // System memory can be locked and can feed UpdateTexture, but the device cannot draw from it.
  if (SUCCEEDED(d->CreateTexture(n, n, 1, 0, GetTextureFormat(), D3DPOOL_SYSTEMMEM, &texture, nullptr))) return texture;
  return nullptr;
}

// Has no managed fallback, unlike CreateSquareTexture: the result is a real render target or null.
// Being in the default pool, it must be released before a device reset.
IDirect3DTexture9* CreateRenderTargetTexture(int32_t width, int32_t height) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || width <= 0 || height <= 0) return nullptr;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(d->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, D3DUSAGE_RENDERTARGET,
                              GetTextureFormat(), D3DPOOL_DEFAULT, &texture, nullptr)))
    return nullptr;
  return texture;
}

IDirect3DSurface9* CreateCaptureSurface(int32_t width, int32_t height, int default_pool) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || width <= 0 || height <= 0) return nullptr;
  IDirect3DSurface9* surface = nullptr;
  // GetRenderTargetData writes only to system memory, so a surface meant for CaptureBackBuffer
  // needs default_pool 0.
  if (FAILED(d->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height), GetCaptureFormat(),
                                            default_pool ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM, &surface, nullptr)))
    return nullptr;
  return surface;
}

int32_t ConvertedPixelBytes(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      return 2;
    default:
      // Zero marks a format that the conversion cannot write, and ConvertPixelsToFormat then does
      // nothing.
      return 0;
  }
}

// The source holds blue, green, red, alpha bytes; strides are in bytes. The rectangle is in source
// pixels and the point in destination pixels, and neither is checked against the buffers here.
// force_opaque acts on the 32-bit formats alone.
void ConvertPixelsToFormat(const void* source, void* destination, const Rect& r, const POINT& at,
                           int32_t source_stride, int32_t destination_stride, D3DFORMAT format, bool force_opaque) {
  int32_t bytes = ConvertedPixelBytes(format);
  int32_t width = r.right - r.left;
  int32_t rows = r.bottom - r.top;
  if (bytes == 0 || width <= 0 || rows <= 0) return;
  const uint8_t* src_start = static_cast<const uint8_t*>(source) + static_cast<ptrdiff_t>(r.top) * source_stride +
                             static_cast<ptrdiff_t>(r.left) * 4;
  uint8_t* dst_start = static_cast<uint8_t*>(destination) + static_cast<ptrdiff_t>(at.y) * destination_stride +
                       static_cast<ptrdiff_t>(at.x) * bytes;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src_start + static_cast<ptrdiff_t>(y) * source_stride;
    uint8_t* o = dst_start + static_cast<ptrdiff_t>(y) * destination_stride;
    // Both layouts are the same here, so whole rows are copied, alpha included. The 32-bit case
    // below is thus reached only with force_opaque.
    if (bytes == 4 && !force_opaque) {
      std::memcpy(o, s, static_cast<size_t>(width) * 4);
      continue;
    }
    for (int32_t x = 0; x < width; ++x, s += 4) {
      uint32_t b = s[0], g = s[1], red = s[2], a = s[3];
      switch (format) {
        case D3DFMT_R8G8B8:
          o[0] = Byte(b);
          o[1] = Byte(g);
          o[2] = Byte(red);
          o += 3;
          break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
          o[0] = Byte(b);
          o[1] = Byte(g);
          o[2] = Byte(red);
          o[3] = 0xFF;
          o += 4;
          break;
        case D3DFMT_R5G6B5:
          // Low byte first. Red 255, green 128, blue 0 gives bytes 0x00 and 0xFC, the word 0xFC00:
          // red 31, green 32, blue 0.
          o[0] = Byte((g & 0xFC) << 3 | b >> 3);
          o[1] = Byte((red & 0xF8) | g >> 5);
          o += 2;
          break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
          o[0] = Byte((g & 0xF8) << 2 | b >> 3);
          // One bit of alpha: any value but 0 sets it, so even alpha 1 becomes opaque.
          o[1] = Byte((a != 0 ? 0x80 : 0) | (red & 0xF8) >> 1 | g >> 6);
          o += 2;
          break;
        default:  // A4R4G4B4, X4R4G4B4
          // Each channel keeps its top four bits: alpha 0x80, red 0xFF, green 0x40, blue 0x20
          // gives the word 0x8F42.
          o[0] = Byte((g & 0xF0) | b >> 4);
          o[1] = Byte((a & 0xF0) | red >> 4);
          o += 2;
          break;
      }
    }
  }
}

int UploadPixelsToTexture(const void* source, IDirect3DTexture9* texture, const Rect& r, const POINT& at,
                          int32_t source_stride) {
  if (texture == nullptr || source == nullptr) return 0;
  D3DSURFACE_DESC desc;
  if (FAILED(texture->GetLevelDesc(0, &desc))) return 0;
  // Checked before the lock, because the conversion writes without limits of its own.
  if (!FitsIn(r, at, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height))) return 0;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
    ConvertPixelsToFormat(source, locked.pBits, r, at, source_stride, locked.Pitch, desc.Format, false);
    texture->UnlockRect(0);
    return 1;
  }
  // A default-pool texture cannot be locked: the pixels go through a system-memory texture
  // of its size, the shared scratch texture when one fits.
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return 0;
  IDirect3DTexture9* staging = nullptr;
  bool temporary = false;
  if (desc.Width == desc.Height) {
    IDirect3DTexture9* scratch = GetScratchTexture(static_cast<int32_t>(desc.Width));
    D3DSURFACE_DESC scratch_desc;
    // UpdateTexture does not convert, so a scratch texture of another format cannot be used.
    if (scratch != nullptr && SUCCEEDED(scratch->GetLevelDesc(0, &scratch_desc)) && scratch_desc.Format == desc.Format)
      staging = scratch;
  }
  if (staging == nullptr) {
    // Of the texture's own width and height, so that a non-square render target takes the
    // update too.
    if (FAILED(d->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &staging, nullptr)))
      return 0;
    temporary = true;
  }
  int result = 0;
  if (SUCCEEDED(staging->LockRect(0, &locked, nullptr, 0))) {
    ConvertPixelsToFormat(source, locked.pBits, r, at, source_stride, locked.Pitch, desc.Format, false);
    staging->UnlockRect(0);
    result = SUCCEEDED(d->UpdateTexture(staging, texture)) ? 1 : 0;
  }
  // The scratch texture is shared and must survive; only the one created here is released.
  if (temporary) staging->Release();
  return result;
}

int WriteScratchTexture(const void* source, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t source_stride) {
  IDirect3DTexture9* scratch = GetScratchTexture(256);
  if (scratch == nullptr || source == nullptr) return 0;
  D3DSURFACE_DESC desc;
  if (FAILED(scratch->GetLevelDesc(0, &desc))) return 0;
  // The source pointer is the rectangle's first pixel, so the source rectangle starts at 0, 0
  // whatever x and y are.
  Rect r{0, 0, width, height};
  POINT at{x, y};
  if (!FitsIn(r, at, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height))) return 0;
  // An empty rectangle counts as done, and no empty area is passed to the lock.
  if (width == 0 || height == 0) return 1;
  // Only the rectangle is locked, so that the update after it copies that much and no more.
  D3DLOCKED_RECT locked;
  const RECT area{x, y, x + width, y + height};
  if (FAILED(scratch->LockRect(0, &locked, &area, 0))) return 0;
  // The locked pointer already stands at (x, y); passing that position again would shift the
  // pixels twice.
  ConvertPixelsToFormat(source, locked.pBits, r, POINT{0, 0}, source_stride, locked.Pitch, desc.Format, false);
  scratch->UnlockRect(0);
  return 1;
}

// The target must be in the default pool and have the scratch texture's format, as UpdateTexture
// requires.
void UpdateFromScratchTexture(IDirect3DTexture9* texture) {
  IDirect3DDevice9* d = GetD3DDevice();
  IDirect3DTexture9* scratch = GetScratchTexture(256);
  if (d == nullptr || scratch == nullptr || texture == nullptr) return;
  d->UpdateTexture(scratch, texture);
}

void CaptureBackBuffer() {
  IDirect3DDevice9* d = GetD3DDevice();
  IDirect3DSurface9* capture = GetCaptureSurface();
  if (d == nullptr || capture == nullptr) return;
  IDirect3DSurface9* back_buffer = nullptr;
  if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)) || back_buffer == nullptr) return;
  // The capture surface must match the back buffer in size and format for this copy. A failure is
  // not reported to the caller.
  d->GetRenderTargetData(back_buffer, capture);
  // GetBackBuffer added a reference; one left over would make a later device reset fail.
  back_buffer->Release();
}

bool ReadCapturePixels(void* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t destination_stride) {
  IDirect3DSurface9* capture = GetCaptureSurface();
  if (capture == nullptr || destination == nullptr || width <= 0 || height <= 0) return false;
  D3DSURFACE_DESC desc;
  if (FAILED(capture->GetDesc(&desc))) return false;
  int32_t bytes = ConvertedPixelBytes(desc.Format);
  bool wide = desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8;
  bool narrow = desc.Format == D3DFMT_R5G6B5 || desc.Format == D3DFMT_X1R5G5B5;
  // An unsupported format returns before the destination is touched.
  if (!wide && !narrow) return false;

  // What lies outside the surface reads black rather than whatever the buffer held.
  auto* out = static_cast<uint8_t*>(destination);
  for (int32_t row = 0; row < height; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(row) * destination_stride);
    std::fill(line, line + width, 0xFF000000u);
  }
  // With x -10 and width 100 on a 1024 wide surface this spans columns 0 to 90, and the offset
  // below becomes 10, so the first ten columns stay black. The 64-bit sum keeps x + width from
  // overflowing.
  Rect inside{std::max(x, 0), std::max(y, 0), static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width, desc.Width)),
              static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height, desc.Height))};
  // A rectangle wholly outside is a success: all of it is black.
  if (inside.left >= inside.right || inside.top >= inside.bottom) return true;

  D3DLOCKED_RECT locked;
  // If the lock fails the result is false, but the destination has already been blackened.
  if (FAILED(capture->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
  POINT at{inside.left - x, inside.top - y};
  if (wide) {
    // Alpha is forced to 255, the same as the 16-bit path and the black fill give.
    ConvertPixelsToFormat(locked.pBits, destination, inside, at, locked.Pitch, destination_stride, D3DFMT_A8R8G8B8,
                          true);
  } else {
    const auto* base = static_cast<const uint8_t*>(locked.pBits);
    for (int32_t row = inside.top; row < inside.bottom; ++row) {
      const uint8_t* s = base + static_cast<ptrdiff_t>(row) * locked.Pitch + static_cast<ptrdiff_t>(inside.left) * bytes;
      auto* o = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(row - y) * destination_stride) + at.x;
      for (int32_t col = inside.left; col < inside.right; ++col, s += 2)
        *o++ = ExpandPixel(desc.Format, static_cast<uint16_t>(s[0] | s[1] << 8));
    }
  }
  capture->UnlockRect();
  return true;
}

void FillSurface(IDirect3DSurface9* surface, uint32_t colour) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || surface == nullptr) return;
  d->ColorFill(surface, nullptr, colour);
}

bool ClearRenderTargetTexture(IDirect3DTexture9* texture) {
  IDirect3DDevice9* d = GetD3DDevice();
  D3DSURFACE_DESC desc;
  if (d == nullptr || texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc))) return false;
  // Refuses textures that ColorFill cannot fill, among them the managed fallback of
  // CreateSquareTexture.
  if (desc.Pool != D3DPOOL_DEFAULT || !(desc.Usage & D3DUSAGE_RENDERTARGET)) return false;
  IDirect3DSurface9* level = nullptr;
  if (FAILED(texture->GetSurfaceLevel(0, &level)) || level == nullptr) return false;
  // Colour 0 is transparent black: alpha is cleared too.
  const bool filled = SUCCEEDED(d->ColorFill(level, nullptr, 0));
  // Gives back the reference GetSurfaceLevel added; the texture keeps its own hold on the level.
  level->Release();
  return filled;
}

}  // namespace kirto
