/*
 * Checks rectangle overlap and union, the choice of texture tile size, bounded random numbers and
 * an angle measured at a point, mostly by running inputs against expected outputs. The tests share
 * no state of their own.
 */
#include "common/geometry.h"
#include "graphics/scene/graphic_cache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kirto {
namespace {

TEST(Rects, IntersectAndUnion) {
  struct Case {
    Rect a, b;
    int overlaps;
    Rect expected;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, {}},  // touching is disjoint
      {{0, 0, 10, 10}, {9, 9, 20, 20}, 1, {9, 9, 10, 10}},
      {{-5, -5, 5, 5}, {-10, 0, 0, 10}, 1, {-5, 0, 0, 5}},
      {{0, 0, 10, 10}, {0, 10, 10, 20}, 0, {}},
  };
  for (const auto& c : cases) {
    // A recognisable filler, so that a disjoint pair is seen to leave the output untouched rather
    // than cleared.
    Rect out{7, 7, 7, 7};
    EXPECT_EQ(IntersectRects(c.a, c.b, out), c.overlaps);
    EXPECT_EQ(out, c.overlaps ? c.expected : (Rect{7, 7, 7, 7}));
  }
  // The output may be an input: every field is read before one is written.
  Rect a{0, 0, 10, 10};
  EXPECT_EQ(IntersectRects(a, Rect{5, 2, 20, 8}, a), 1);
  EXPECT_EQ(a, (Rect{5, 2, 10, 8}));
  Rect b{5, 5, 6, 6};
  EXPECT_EQ(UnionRects(Rect{0, 3, 2, 4}, b, b), 1);
  EXPECT_EQ(b, (Rect{0, 3, 6, 6}));
}

// With borders a 64 tile holds 62 pixels and a 32 tile holds 30, so 60x60 takes one 64 or four 32s
// of equal area; the tie goes to 64.
TEST(Tiles, PlanPicksTheCheapestSizeWithTiesToTheLarger) {
  struct Case {
    uint32_t flags;
    int32_t w, h;
    int32_t size, cx, cy;
  } cases[] = {
      {0x20, 300, 200, 256, 2, 1},
      {0, 60, 60, 64, 1, 1},
      {0x100, 100, 20, 128, 1, 1},
      {0x120, 10, 10, 32, 1, 1},
      {0, 254, 254, 256, 1, 1},      // both at least 254 with borders
      {0x20, 256, 300, 256, 1, 2},   // both at least 256 without
      {0, 30, 30, 32, 1, 1},         // 32: 4096 beats 64: 12288
      {0, 1024, 640, 256, 5, 3},
      {0x120, 256, 1, 256, 1, 1},
      {0x100, 255, 1, 512, 1, 1},    // 255 + 2 borders needs 512
  };
  for (const auto& c : cases) {
    int32_t cx = -1, cy = -1;
    EXPECT_EQ(PlanTextureTiles(c.flags, c.w, c.h, &cx, &cy), c.size) << c.flags << " " << c.w << "x" << c.h;
    EXPECT_EQ(cx, c.cx) << c.w << "x" << c.h;
    EXPECT_EQ(cy, c.cy) << c.w << "x" << c.h;
  }
  EXPECT_EQ(PlanTextureTiles(0, 60, 60, nullptr, nullptr), 64);  // the counts are optional
}

TEST(Random, BelowStaysInRangeAndZeroIsDefined) {
  for (uint32_t n : {1u, 2u, 7u, 1000u}) {
    for (int i = 0; i < 50; ++i) EXPECT_LT(RandomBelow(n), n);
  }
  EXPECT_EQ(RandomBelow(0), 0u);
}

TEST(Angle, AtPoint) {
  // The values fit the turn at the first point from the origin's direction to the second point's,
  // counterclockwise with y up. From (1, 0) the origin lies at 180 degrees and (1, 1) at 90, so
  // the turn of -90 is given as 270.
  EXPECT_FLOAT_EQ(AngleAtPoint(1, 0, 1, 1), 270.0f);
  EXPECT_NEAR(AngleAtPoint(1, 0, 0, 0), 0.0f, 1e-3f);
  EXPECT_NEAR(AngleAtPoint(0, 1, 1, 1), 90.0f, 1e-3f);
  // Zero-length directions give a number, never NaN.
  EXPECT_FALSE(std::isnan(AngleAtPoint(0, 0, 1, 1)));
  EXPECT_FALSE(std::isnan(AngleAtPoint(2, 3, 2, 3)));
}

}  // namespace
}  // namespace kirto
