// The window-frame overlay's item of the save image, and the checked way from FileNameTable
// indexes to its graphics. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/scene/frame_overlay.h"

namespace kirto {

// The overlay's graphics from four FileNameTable indexes; an index outside the table counts
// as 0, an empty slot, so that an index 0 outside it means no overlay at all.
void SetFrameOverlayGraphicsByIndex(const int32_t index[kFrameOverlayObjects]);

// Writes the 52-byte block (all zero when the overlay is not active) into out, which must
// hold kFrameOverlayStateSize bytes; returns 52, or 0 when it does not fit.
int32_t SaveFrameOverlayState(uint8_t* out, size_t capacity);
// Clears the overlay and, when the block names graphics, makes them again with its mode and
// visibility; returns the bytes read (52), or 0 when fewer than 52 are left (nothing done).
int32_t RestoreFrameOverlayState(const uint8_t* in, size_t size);

}  // namespace kirto
