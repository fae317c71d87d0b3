// Shared geometry and utility routines: rectangles, the random draw and the angle at a
// point.
#pragma once

#include <cstdint>

namespace kirto {

// Left, top, right, bottom; right and bottom are exclusive.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// 1 and out filled when a and b overlap (touching is not overlapping); 0 and out untouched
// otherwise. out may be a or b.
int IntersectRects(const Rect& a, const Rect& b, Rect& out);
// Always 1; out is the bounding rectangle. out may be a or b.
int UnionRects(const Rect& a, const Rect& b, Rect& out);
// Clips a copy of w x h pixels from (sx, sy) of a source of sw x sh to (dx, dy) of a
// destination of dw x dh, moving the corners and the size to what lies inside both; false
// when nothing is left.
bool ClipCopy(int64_t& dx, int64_t& dy, int64_t& sx, int64_t& sy, int64_t& w, int64_t& h, int64_t dw, int64_t dh,
              int64_t sw, int64_t sh);

// A value from 0 to n - 1. n = 0 (which callers must not pass) gives 0 rather than a
// division fault.
uint32_t RandomBelow(uint32_t n);

// The angle in degrees (0 to below 360) from the direction toward the origin to the
// direction toward (x2, y2), both seen from (x, y).
float AngleAtPoint(float x, float y, float x2, float y2);

}  // namespace kirto
