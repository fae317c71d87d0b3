// The logical 1024 x 640 screen and the back buffer. Windowed they are the same; in full
// screen the picture is scaled and centred (display types 1 and 2), centred (type 3) or one
// to one (type 0) by the display geometry. A suspend counter switches the drawing mapping
// off while the program renders into a 1024 x 640 texture instead of the back buffer.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

extern int32_t MappingSuspendCount;

// The drawing mapping applies: nothing suspends it and the device shows the full screen.
bool IsMappingActive();

void MapLogicalPointToScreen(float* x, float* y);
float MapScreenX(float x);
float MapScreenY(float y);
// The mapped position less half a pixel, which puts texel centres on pixel centres.
float MapPixelX(int32_t x);
float MapPixelY(int32_t y);
// A span of that size centred on the logical screen, then mapped.
void CentredSpanX(float* left, float* right, float width);
void CentredSpanY(float* top, float* bottom, float height);

// A mouse position word (x low 16 bits, y high 16, back-buffer pixels) in logical pixels;
// either output may be null.
void MapMouseToLogical(uint32_t position, int32_t* x, int32_t* y);
// Whether a back-buffer point lies on the picture's buffer.
bool IsPointOnScreen(const platform::POINT& point);

void SuspendMapping();
void ResumeMapping();

}  // namespace kirto
