// The screen tiles: capture geometry, the round trip of a picture through the tile set,
// the rectangle combiner of the tile effect, and the effect's frames.
#include "graphics/scene/screen_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/frame_clock.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/render/render_states.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/tile_rects.h"

namespace kirto {
namespace {

using testscene::Near;
using testscene::SceneTest;

TEST(ScreenTileGeometry, EdgesOfTheCaptureTarget) {
  struct Case {
    int index;
    Rect source;
    int32_t tx, ty, right, bottom;
  } cases[] = {
      {0, {0, 0, 255, 255}, 1, 1, 256, 256},           // first column and row: 255 wide, one texel in
      {1, {253, 0, 509, 255}, 0, 1, 256, 256},         // inner column: 256 with both borders
      {4, {1015, 0, 1024, 255}, 0, 1, 9, 256},         // last column: 9 texels
      {10, {0, 507, 255, 640}, 1, 0, 256, 133},        // last row: 133 texels
      {14, {1015, 507, 1024, 640}, 0, 0, 9, 133},
  };
  for (const Case& c : cases) {
    ScreenTile t = ScreenTileGeometry(c.index);
    EXPECT_EQ(t.source, c.source) << c.index;
    EXPECT_EQ(t.targetX, c.tx) << c.index;
    EXPECT_EQ(t.targetY, c.ty) << c.index;
    EXPECT_EQ(t.targetRight, c.right) << c.index;
    EXPECT_EQ(t.targetBottom, c.bottom) << c.index;
    // Source and target are the same size, so nothing is stretched.
    EXPECT_EQ(t.source.right - t.source.left, t.targetRight - t.targetX) << c.index;
    EXPECT_EQ(t.source.bottom - t.source.top, t.targetBottom - t.targetY) << c.index;
  }
}

class ScreenTilesTest : public SceneTest {
 protected:
  static std::vector<uint32_t> Coded() {
    std::vector<uint32_t> p(1024 * 640);
    for (int y = 0; y < 640; ++y) {
      for (int x = 0; x < 1024; ++x) {
        p[y * 1024 + x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | (x >> 8) << 4 | (y >> 8);
      }
    }
    return p;
  }
  static std::vector<uint32_t> Solid(uint32_t c) { return std::vector<uint32_t>(1024 * 640, c); }
  std::vector<uint32_t> DrawSet(int which) {
    BeginFrame();
    SetBlendState(kBlendKeyTransition);
    DrawTileSet(which);
    EndFrame(0);
    return BackBuffer();
  }
};

TEST_F(ScreenTilesTest, PictureRoundTripsThroughTheTiles) {
  ASSERT_EQ(GetScreenTileSet().count, 15u);
  const std::vector<uint32_t> coded = Coded();
  ASSERT_TRUE(WriteTileSetPixels(kTileSetOld, coded.data()));
  std::vector<uint32_t> frame = DrawSet(kTileSetOld);
  int wrong = 0;
  for (size_t i = 0; i < coded.size(); ++i) wrong += (frame[i] | 0xFF000000u) != coded[i];
  EXPECT_EQ(wrong, 0);
}

TEST_F(ScreenTilesTest, FreshTilesAreClearedAndBlitsStayOnTheScreen) {
  // Nothing captured yet: the set draws black, not stale texels.
  std::vector<uint32_t> frame = DrawSet(kTileSetNew);
  EXPECT_EQ(frame[1020 + 600 * 1024] & 0xFFFFFF, 0u);
  const std::vector<uint32_t> blue = Solid(0xFF0000FF);
  WriteTileSetPixels(kTileSetNew, blue.data());
  BeginFrame();
  SetBlendState(kBlendKeyTransition);
  BlitTileSet(-100, 0, Rect{0, 0, 300, 640}, kTileSetNew);  // lands partly off the screen
  EndFrame(0);
  frame = BackBuffer();
  EXPECT_EQ(frame[150 + 10 * 1024] | 0xFF000000u, 0xFF0000FFu);
  EXPECT_EQ(frame[250 + 10 * 1024] & 0xFFFFFF, 0u);
}

TEST(TileRects, CombinerCoversTheUnionWithoutOverlap) {
  auto rect = [](float x0, float y0, float x1, float y1, float v) {
    TileRect r;
    r.x0 = x0, r.y0 = y0, r.x1 = x1, r.y1 = y1;
    for (float& c : r.value) c = v;
    return r;
  };
  struct Case {
    const char* name;
    std::vector<TileRect> a, b;
  } cases[] = {
      {"A only", {rect(0, 0, 100, 100, 100)}, {}},
      {"B only", {}, {rect(0, 0, 100, 100, 60)}},
      {"A inside B", {rect(20, 20, 40, 40, 100)}, {rect(0, 0, 100, 100, 60)}},
      {"partial overlap", {rect(0, 0, 60, 60, 100)}, {rect(30, 30, 100, 100, 60)}},
      {"two touching B", {rect(0, 0, 100, 100, 100)}, {rect(20, 0, 50, 50, 60), rect(20, 50, 50, 100, 60)}},
  };
  for (const Case& c : cases) {
    TileRectLists lists;
    for (const TileRect& r : c.a) lists.Add(1, r);
    for (const TileRect& r : c.b) lists.Add(2, r);
    lists.Combine();
    // Every integer point of the area is covered once, by the sum of the stages there.
    for (int y = 0; y < 100; y += 3) {
      for (int x = 0; x < 100; x += 3) {
        float px = x + 0.5f, py = y + 0.5f;
        float expect = 0;
        bool any = false;
        for (const auto* list : {&c.a, &c.b}) {
          for (const TileRect& r : *list) {
            if (px > r.x0 && px < r.x1 && py > r.y0 && py < r.y1) expect += r.value[0], any = true;
          }
        }
        int covered = 0;
        float got = 0;
        for (const TileRect& r : lists.Result()) {
          if (px > r.x0 && px < r.x1 && py > r.y0 && py < r.y1) ++covered, got = TileRectValueAt(r, px, py);
        }
        ASSERT_EQ(covered, any ? 1 : 0) << c.name << " at " << x << "," << y;
        if (any) {
          EXPECT_FLOAT_EQ(got, std::min(255.0f, expect)) << c.name;
        }
      }
    }
  }
  // Two touching holes merge, so the rest of A is cut into at most four pieces.
  TileRectLists lists;
  lists.Add(1, rect(0, 0, 100, 100, 100));
  lists.Add(2, rect(20, 0, 50, 50, 60));
  lists.Add(2, rect(20, 50, 50, 100, 60));
  lists.Combine();
  EXPECT_EQ(lists.Result().size(), 2u + 2u);
}

TEST(TileRects, ValuesAreBilinearAtTheIntersection) {
  TileRect a;
  a.x0 = 0, a.x1 = 100, a.y0 = 0, a.y1 = 100;
  a.value[0] = 0, a.value[1] = 100, a.value[2] = 0, a.value[3] = 100;  // rises along x
  TileRect b;
  b.x0 = 50, b.x1 = 150, b.y0 = 0, b.y1 = 100;
  for (float& v : b.value) v = 10;
  TileRectLists lists;
  lists.Add(1, a);
  lists.Add(2, b);
  lists.Combine();
  const TileRect& cut = lists.Result()[0];
  EXPECT_FLOAT_EQ(cut.x0, 50);
  EXPECT_FLOAT_EQ(cut.value[0], 60);
  EXPECT_FLOAT_EQ(cut.value[1], 110);
}

class TileEffectTest : public ScreenTilesTest {
 protected:
  void SetUp() override {
    ScreenTilesTest::SetUp();
    // Red stands in the frame copy (the old scene), blue is the live scene.
    red_ = AddPicture(Solid(0xFFFF0000), 1024, 640, 10, 0, 0);
    RenderFrame(0, 1, 0);
    SnapshotObjects();
    DeleteObject(red_);
    AddPicture(Solid(0xFF0000FF), 1024, 640, 11, 0, 0);
  }
  static int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }
  GraphicObject* red_ = nullptr;
};

TEST_F(TileEffectTest, StagesAddUpToTheNewScene) {
  struct Case {
    int32_t s1, s2, length, delay, at;
    int x;
    int blue;  // expected blue channel, within 3
  } cases[] = {
      {1, 1, 400, 0, 0, 500, 0},
      {1, 1, 400, 0, 200, 500, 128},    // both stages at 64
      {1, 1, 400, 0, 400, 500, 255},    // both complete
      {1, 1, 400, 600, 500, 500, 128},  // stage 1 done, stage 2 not begun
      {9, 1, 400, 0, 200, 500, 64},     // an unknown shape adds nothing
      {2, 9, 400, 0, 200, 100, 128},    // the rightward band: left of the front solid 128
      {2, 9, 400, 0, 200, 900, 0},      // right of the front nothing
      {1, 1, 0, 0, 0, 500, 128},        // no stage length: stage 1 complete at once (stage 2 from 1 ms)
  };
  for (const Case& c : cases) {
    int32_t start = BeginScreenTileEffect(c.s1, c.s2, c.length, c.delay, 0);
    ASSERT_EQ(DrawScreenTileEffect(start + c.at), 0);
    std::vector<uint32_t> frame = BackBuffer();
    EXPECT_NEAR(Blue(frame[300 * 1024 + c.x]), c.blue, 3)
        << c.s1 << "/" << c.s2 << " L " << c.length << " C " << c.delay << " at " << c.at;
  }
  int32_t start = BeginScreenTileEffect(1, 1, 100, 50, 0);
  EXPECT_EQ(DrawScreenTileEffect(start + 150), 0);  // ends strictly after L + C
  EXPECT_EQ(DrawScreenTileEffect(start + 151), 1);
}

}  // namespace
}  // namespace kirto
