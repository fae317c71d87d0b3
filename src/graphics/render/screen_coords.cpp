/*
 * Converts between logical positions and back-buffer pixels with the scale and offset in
 * DisplayGeometry. Drawing goes through MapX and MapY, which return their input unchanged unless
 * IsMappingActive holds; the mouse conversion is their inverse but ignores the suspend counter, as
 * the pointer stays on the real screen. The geometry is read afresh on each call, so nothing here
 * needs updating after a display change.
 */
#include "graphics/render/screen_coords.h"

#include "graphics/render/device.h"
#include "save/system_settings.h"

namespace kirto {

using namespace platform;

// A count rather than a flag, so suspensions can nest; each one needs its own resume.
int32_t MappingSuspendCount = 0;

namespace {

constexpr float kLogicalWidth = 1024.0f;
constexpr float kLogicalHeight = 640.0f;

bool FullScreenOn() { return (GetSystemSettings().configFlags & kConfigFullScreen) != 0; }

// The display type the back buffer was built for; -1 while there is none for full screen.
int32_t DisplayType() { return DisplayGeometry.type; }

bool Scaled(int32_t type) { return type == kDisplayNearestMode || type == kDisplayDesktop; }

float MapX(float x) {
  if (!IsMappingActive()) return x;
  int32_t type = DisplayType();
  // With scaleX 1.5 and offsetX 192, x 512 becomes 768 + 192 = 960.
  if (Scaled(type)) return x * DisplayGeometry.scaleX + DisplayGeometry.offsetX;
  if (type == kDisplayCentred) return x + DisplayGeometry.offsetX;
  return x;
}

float MapY(float y) {
  if (!IsMappingActive()) return y;
  int32_t type = DisplayType();
  if (Scaled(type)) return y * DisplayGeometry.scaleY + DisplayGeometry.offsetY;
  if (type == kDisplayCentred) return y + DisplayGeometry.offsetY;
  return y;
}

}  // namespace

// The geometry must also have been built for full screen: between a switch of the setting
// and the device reset that follows it, the old (or no) geometry must not be applied.
bool IsMappingActive() { return MappingSuspendCount == 0 && FullScreenOn() && DisplayType() >= 0; }

void MapLogicalPointToScreen(float* x, float* y) {
  if (x != nullptr) *x = MapX(*x);
  if (y != nullptr) *y = MapY(*y);
}

float MapScreenX(float x) { return MapX(x); }

float MapScreenY(float y) { return MapY(y); }

float MapPixelX(int32_t x) { return MapX(static_cast<float>(x)) - 0.5f; }

float MapPixelY(int32_t y) { return MapY(static_cast<float>(y)) - 0.5f; }

void CentredSpanX(float* left, float* right, float width) {
  // The far edge mirrors the near one: width 400 gives 312 and 712. A width above 1024 gives a
  // negative left edge and still stays centred.
  float l = (kLogicalWidth - width) / 2;
  float r = kLogicalWidth - l;
  if (left != nullptr) *left = MapX(l);
  if (right != nullptr) *right = MapX(r);
}

void CentredSpanY(float* top, float* bottom, float height) {
  float t = (kLogicalHeight - height) / 2;
  float b = kLogicalHeight - t;
  if (top != nullptr) *top = MapY(t);
  if (bottom != nullptr) *bottom = MapY(b);
}

void MapMouseToLogical(uint32_t position, int32_t* x, int32_t* y) {
  int32_t type = DisplayType();
  int32_t mx, my;
  if (!FullScreenOn() || type < 0 || type == kDisplayOneToOne) {
    // Read as signed, so a pointer left of or above the window stays negative: 0xFFFF is -1, not
    // 65535.
    mx = static_cast<int16_t>(position & 0xFFFF);
    my = static_cast<int16_t>(position >> 16);
  } else {
    mx = static_cast<int32_t>(position & 0xFFFF);
    my = static_cast<int32_t>(position >> 16);
    const DisplayGeometryRecord& g = DisplayGeometry;
    // A scale of zero would divide by zero; the position then stays in back-buffer pixels.
    if (Scaled(type) && g.scaleX > 0 && g.scaleY > 0) {
      // Undoes MapX: (960 - 192) / 1.5 = 512. A point in the left border comes out negative, and
      // the cast cuts towards zero.
      mx = static_cast<int32_t>((static_cast<float>(mx) - g.offsetX) / g.scaleX);
      my = static_cast<int32_t>((static_cast<float>(my) - g.offsetY) / g.scaleY);
    } else if (type == kDisplayCentred) {
      mx = static_cast<int32_t>(static_cast<float>(mx) - g.offsetX);
      my = static_cast<int32_t>(static_cast<float>(my) - g.offsetY);
    }
  }
  if (x != nullptr) *x = mx;
  if (y != nullptr) *y = my;
}

bool IsPointOnScreen(const POINT& p) {
  int32_t type = DisplayType();
  if (!IsMappingActive() || type == kDisplayOneToOne)
    return p.x >= 0 && p.x < 1024 && p.y >= 0 && p.y < 640;
  // The whole back buffer counts here, borders included; the right and bottom limits are
  // exclusive.
  if (Scaled(type) || type == kDisplayCentred)
    return p.x >= 0 && p.x < DisplayGeometry.width && p.y >= 0 && p.y < DisplayGeometry.height;
  return true;
}

void SuspendMapping() { ++MappingSuspendCount; }

void ResumeMapping() {
  // An extra resume is ignored, so the count cannot fall below zero and unbalance a later
  // suspension.
  if (MappingSuspendCount > 0) --MappingSuspendCount;
}

}  // namespace kirto
