// Pixel formats of the device: every surface keeps its pixels as 32-bit ARGB (what the
// rasterizer reads and writes); formats of other widths are converted at lock and unlock.
#pragma once

#include <cstdint>

#include "platform/gfx/d3d9.h"

namespace kirto::platform::gfx {

// Bytes per pixel of a colour format, 0 for a format the device does not know.
int BytesPerPixel(D3DFORMAT format);
// True for a format without an alpha channel: its alpha reads 255.
bool IgnoresAlpha(D3DFORMAT format);
// True when a stored ARGB value can hold more than the format keeps (the 16- and 24-bit ones).
bool NeedsQuantizing(D3DFORMAT format);

// One pixel in the format's bytes (16-bit formats low byte first) from ARGB, and back.
void PackPixel(D3DFORMAT format, uint32_t argb, uint8_t* out);
uint32_t UnpackPixel(D3DFORMAT format, const uint8_t* in);
// What the format keeps of an ARGB value, as ARGB again.
uint32_t NormalizePixel(D3DFORMAT format, uint32_t argb);

}  // namespace kirto::platform::gfx
