// Creating textures and surfaces, moving 32-bit pixels (B, G, R, A bytes, rows top-down)
// into textures of whatever format the device accepted, reading the back buffer back into
// memory, and presenting. Everything made here belongs to its caller. Failures return null,
// 0 or false; nothing is shown.
#pragma once

#include <cstdint>

#include "common/geometry.h"
#include "platform/gfx/d3d9.h"
#include "platform/types.h"

namespace kirto {

// Presents the whole back buffer and inverts PresentParity; nothing without a device.
void PresentDevice();
// PresentDevice only while PresentParity is 0.
void PresentIfParityClear();
// The composed frame, when the main loop says it is due (the window is not used).
void PresentFrame(platform::HWND window);

// n x n, one level, in the texture format: with render_target a default-pool render target
// (a managed texture when that fails), else a system-memory texture.
platform::IDirect3DTexture9* CreateSquareTexture(int32_t size, int render_target);
platform::IDirect3DTexture9* CreateRenderTargetTexture(int32_t width, int32_t height);
// An offscreen plain surface in the format captures copy (default pool or system memory).
platform::IDirect3DSurface9* CreateCaptureSurface(int32_t width, int32_t height, int default_pool);

// Copies the source rectangle to the destination point, converting 32-bit pixels into the
// format (R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4; any
// other writes nothing). Strides are in bytes; the caller makes both areas fit.
void ConvertPixelsToFormat(const void* source, void* destination, const Rect& source_rect,
                           const platform::POINT& destination_point, int32_t source_stride,
                           int32_t destination_stride, platform::D3DFORMAT format, bool force_opaque);
// The bytes per pixel of a format ConvertPixelsToFormat writes, 0 for the others.
int32_t ConvertedPixelBytes(platform::D3DFORMAT format);

// Writes the rectangle into the texture at the point: directly when its level locks, else
// through a system-memory texture of its size and UpdateTexture. 1 written, 0 failed (also
// when the rectangle does not fit the texture).
int UploadPixelsToTexture(const void* source, platform::IDirect3DTexture9* texture, const Rect& source_rect,
                          const platform::POINT& destination_point, int32_t source_stride);
// The width x height pixels at the start of the source into the 256 scratch texture at
// (x, y); 1, or 0 without the texture, when it cannot be locked or the area does not fit.
int WriteScratchTexture(const void* source, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t source_stride);
// The 256 scratch texture copied into a 256 x 256 default-pool texture.
void UpdateFromScratchTexture(platform::IDirect3DTexture9* texture);

// Back buffer 0 into the capture surface; nothing when the back buffer cannot be had.
void CaptureBackBuffer();
// That rectangle of the capture surface into the destination at (0, 0) as 32-bit pixels
// with alpha 255; the part outside the surface reads opaque black. False without a capture
// surface or when it cannot be locked or read.
bool ReadCapturePixels(void* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t destination_stride);
void FillSurface(platform::IDirect3DSurface9* surface, uint32_t colour);
// Fills a default-pool render-target texture with 0; false for any other texture.
bool ClearRenderTargetTexture(platform::IDirect3DTexture9* texture);

}  // namespace kirto
