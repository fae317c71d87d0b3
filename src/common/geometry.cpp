/*
 * Intersects and joins rectangles, clips pixel copies, draws pseudo-random numbers and measures
 * angles. The functions do not call one another. They work on their arguments alone, except the
 * random draw, which also mixes in the clock and a running call count.
 */
#include "common/geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/random.h"

namespace kirto {
namespace {

uint32_t random_calls = 1;

}  // namespace

int IntersectRects(const Rect& a, const Rect& b, Rect& out) {
  if (a.left >= b.right || a.right <= b.left || a.top >= b.bottom || a.bottom <= b.top) return 0;
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  out = r;
  return 1;
}

// An empty rectangle still counts: {0,0,0,0} joined with {10,10,20,20} gives {0,0,20,20}.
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


float AngleAtPoint(float x, float y, float x2, float y2) {
  constexpr float kTwoPi = 6.283185005187988f;
  constexpr float kPi = 3.141592502593994f;
  float toward_origin = std::acos(-x / std::sqrt(x * x + y * y));
  // acos yields only 0 to pi, so a target with a smaller y takes the other half turn. From (0,10)
  // the origin lies at 270 degrees and (10,10) at 0; the difference of -270 becomes 90.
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

bool ClipCopy(int64_t& dx, int64_t& dy, int64_t& sx, int64_t& sy, int64_t& w, int64_t& h, int64_t dw, int64_t dh,
              int64_t sw, int64_t sh) {
  // Both corners move together: dx = -5, sx = 0, w = 20 becomes dx = 0, sx = 5, w = 15.
  if (dx < 0) sx -= dx, w += dx, dx = 0;
  if (dy < 0) sy -= dy, h += dy, dy = 0;
  if (sx < 0) dx -= sx, w += sx, sx = 0;
  if (sy < 0) dy -= sy, h += sy, sy = 0;
  // The size may already be negative here, which the return value reports as nothing left.
  w = std::min({w, dw - dx, sw - sx});
  h = std::min({h, dh - dy, sh - sy});
  return w > 0 && h > 0;
}

}  // namespace kirto
