#include "core/geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/random.h"

namespace kirto {
namespace {

uint32_t random_calls = 1;

// ceil(a / b) for a tile count; an empty or negative extent needs no tiles.
int32_t TilesFor(int32_t extent, int32_t usable) {
  if (extent <= 0) return 0;
  // Widened: the largest extents must not overflow on the way to the count.
  return static_cast<int32_t>((int64_t{extent} + usable - 1) / usable);
}

}  // namespace

int IntersectRects(const Rect& a, const Rect& b, Rect& out) {
  if (a.left >= b.right || a.right <= b.left || a.top >= b.bottom || a.bottom <= b.top) return 0;
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  out = r;
  return 1;
}

int UnionRects(const Rect& a, const Rect& b, Rect& out) {
  Rect r{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  out = r;
  return 1;
}

uint32_t RandomBelow(uint32_t n) {
  uint32_t v = (platform::timeGetTime() & 0xFFFF) + static_cast<uint32_t>(platform::rand()) + random_calls;
  random_calls += 1;
  if (n == 0) return 0;
  return v % n;
}

int32_t PlanTextureTiles(uint32_t flags, int32_t width, int32_t height, int32_t* countX, int32_t* countY) {
  bool border = (flags & kTileNoBorder) == 0;
  if (flags & kTileSingleTexture) {
    // Widened, so that the border of the largest sizes does not overflow.
    int64_t w = width, h = height;
    if (border) {
      w += 2;
      h += 2;
    }
    uint32_t need = static_cast<uint32_t>(std::min<int64_t>(std::max(w, h), 0xFFFFFFFF));
    uint32_t size = 32;
    // The comparison is unsigned, as the sizes are; a size past 2^31 cannot be a texture.
    while (size < need && size < 0x80000000u) size <<= 1;
    if (countX) *countX = 1;
    if (countY) *countY = 1;
    return static_cast<int32_t>(size);
  }
  int32_t edge = border ? 2 : 0;
  auto count = [&](int32_t s) -> uint32_t {
    return static_cast<uint32_t>(TilesFor(width, s - edge)) * static_cast<uint32_t>(TilesFor(height, s - edge));
  };
  int32_t full = border ? 254 : 256;
  int32_t size;
  if (width >= full && height >= full) {
    size = 256;
  } else {
    uint32_t c32 = count(32) * 4096u, c64 = count(64) * 12288u, c128 = count(128) * 32768u, c256 = count(256) * 65536u;
    int32_t small = c32 < c64 ? 32 : 64;
    uint32_t small_cost = c32 < c64 ? c32 : c64;
    int32_t large = c128 < c256 ? 128 : 256;
    uint32_t large_cost = c128 < c256 ? c128 : c256;
    size = small_cost < large_cost ? small : large;
  }
  if (countX) *countX = TilesFor(width, size - edge);
  if (countY) *countY = TilesFor(height, size - edge);
  return size;
}

float AngleAtPoint(float x, float y, float x2, float y2) {
  constexpr float kTwoPi = 6.283185005187988f;
  constexpr float kPi = 3.141592502593994f;
  float toward_origin = std::acos(-x / std::sqrt(x * x + y * y));
  if (y > 0.0f) toward_origin = kTwoPi - toward_origin;
  float dx = x2 - x, dy = y2 - y;
  float toward_point = std::acos(dx / std::sqrt(dx * dx + dy * dy));
  if (y > y2) toward_point = kTwoPi - toward_point;
  float angle = (toward_point - toward_origin) * 180.0f / kPi;
  if (angle < 0.0f) angle += 360.0f;
  // A zero-length direction has no angle: give 0 rather than NaN to whoever draws with it.
  if (std::isnan(angle)) return 0.0f;
  return angle;
}

}  // namespace kirto
