// Drawing graphic objects on the software device: pictures at integer positions pixel for
// pixel across tile seams, the point transform, colour quads, clipping, the repeated
// drawing and the screen capture with its filter.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/frame/frame_end.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/render/render_states.h"
#include "graphics/scene/graphic_definition.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_properties.h"

namespace kirto {
namespace {

using testscene::Near;
using testscene::SceneTest;

// A picture whose every pixel differs from its neighbours, so that a shifted or
// resampled draw cannot match.
std::vector<uint32_t> Pattern(int32_t w, int32_t h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // A step to the right adds 7 to red and 3 to blue, a step down adds 13 to green and 3 to
      // blue, each cut to a byte. So (1, 0) is 0xFF070003 and (0, 1) is 0xFF000D03.
      p[static_cast<size_t>(y) * w + x] = 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 |
                                          static_cast<uint32_t>((y * 13) & 0xFF) << 8 |
                                          static_cast<uint32_t>((x + y) * 3 & 0xFF);
    }
  }
  return p;
}

using SpriteGeometryTest = SceneTest;

TEST_F(SpriteGeometryTest, PictureAtIntegerPositionIsExactAcrossTileSeams) {
  // 600 x 300 needs several overlapping tiles of 256.
  const int32_t w = 600, h = 300;
  std::vector<uint32_t> pixels = Pattern(w, h);
  GraphicObject* o = AddPicture(pixels, w, h, kLayerNormal, 37, 91);
  ASSERT_NE(o, nullptr);
  // With a single quad there would be no seam to test.
  ASSERT_GT(o->quadCount, 1);
  std::vector<uint32_t> frame = Frame();
  int wrong = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The comparison is exact, with no tolerance: at an integer position each texel must land on
      // one screen pixel, and a half-pixel error would blend neighbours and show up here.
      if (At(frame, 37 + x, 91 + y) != pixels[static_cast<size_t>(y) * w + x]) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // The three probes lie just outside the left, right and bottom edges, at x = 36, x = 637 and y =
  // 391, so a picture drawn one pixel too wide or too high is noticed.
  EXPECT_EQ(At(frame, 36, 91), 0xFF000000u) << "left of the picture stays clear";
  EXPECT_EQ(At(frame, 37 + w, 91), 0xFF000000u);
  EXPECT_EQ(At(frame, 37, 91 + h), 0xFF000000u);
}

TEST_F(SpriteGeometryTest, PointTransform) {
  struct Case {
    const char* what;
    float rotX, rotY, rotZ, scaleX, scaleY;
    float px, py;  // relative to the centre
    float ex, ey;
  } cases[] = {
      {"identity", 0, 0, 0, 100, 100, 10, 5, 10, 5},
      {"rotation z 90", 0, 0, 90, 100, 100, 10, 0, 0, -10},
      {"rotation y 180 mirrors without perspective", 0, 180, 0, 100, 100, 10, 7, -10, 7},
      {"scale 200 x 50", 0, 0, 0, 200, 50, 10, 10, 20, 5},
      {"rotation x 180 flips vertically", 180, 0, 0, 100, 100, 6, 9, 6, -9},
  };
  GraphicObject* o = AddPicture(Pattern(4, 4), 4, 4, kLayerNormal, 0, 0);
  ASSERT_NE(o, nullptr);
  for (const Case& c : cases) {
    // The centre is kept away from the origin, so that a transform about (0, 0) fails. In the
    // quarter turn the point (110, 50) goes to (100, 40), which on a screen with y pointing down
    // is counter-clockwise.
    o->live.centreX = 100;
    o->live.centreY = 50;
    o->live.rotX = c.rotX;
    o->live.rotY = c.rotY;
    o->live.rotZ = c.rotZ;
    o->live.scaleX = c.scaleX;
    o->live.scaleY = c.scaleY;
    float x = 100 + c.px, y = 50 + c.py;
    // The coordinates are transformed in place, so x and y hold the result afterwards and are
    // computed afresh for each case.
    TransformObjectPoints(o, &x, &y, 1, 1);
    EXPECT_NEAR(x, 100 + c.ex, 1e-3) << c.what;
    EXPECT_NEAR(y, 50 + c.ey, 1e-3) << c.what;
  }
}

TEST_F(SpriteGeometryTest, PerspectiveShrinksThePartTurnedAway) {
  GraphicObject* o = AddPicture(Pattern(4, 4), 4, 4, kLayerNormal, 0, 0);
  ASSERT_NE(o, nullptr);
  // With the centre at the origin, x is the point's distance from the axis it turns about, and the
  // depth follows from it directly.
  o->live.centreX = o->live.centreY = 0;
  o->live.rotY = 30;
  float x = 1000, y = 0;
  TransformObjectPoints(o, &x, &y, 1, 1);
  // A turn about y alone: Z = sin(30) x 1000 = 500, so the point is drawn at 0.95 of its
  // turned distance.
  EXPECT_NEAR(x, 1000 * std::cos(30 * 3.1415925f / 180) * 0.95f, 0.05);
  EXPECT_NEAR(y, 0, 1e-3);
}

TEST_F(SpriteGeometryTest, ScaledAndRotatedPictureCoversItsTransformedBox) {
  const int32_t w = 100, h = 60;
  std::vector<uint32_t> red(static_cast<size_t>(w) * h, 0xFFFF0000u);
  GraphicObject* o = AddPicture(red, w, h, kLayerNormal, 400, 300);
  ASSERT_NE(o, nullptr);
  o->live.scaleX = o->live.scaleY = 200;
  // The fields are written directly instead of through a setter, so the dirty bit is set by hand
  // to have the corners worked out again for the next frame.
  o->dirty |= kDirtyTransform;
  std::vector<uint32_t> frame = Frame();
  // Centre (50, 30): doubled the picture spans 350..550 x 270..390.
  EXPECT_TRUE(Near(At(frame, 352, 272), 0xFFFF0000u, 2));
  EXPECT_TRUE(Near(At(frame, 547, 387), 0xFFFF0000u, 2));
  // The probes keep two or three pixels away from the edges at 350 and 550, where filtering may
  // mix picture and ground.
  EXPECT_EQ(At(frame, 347, 300), 0xFF000000u);
  EXPECT_EQ(At(frame, 553, 300), 0xFF000000u);

  o->live.scaleX = o->live.scaleY = 100;
  o->live.rotZ = 90;
  o->dirty |= kDirtyTransform;
  frame = Frame();
  // A quarter turn about (450, 330): 60 wide and 100 high.
  EXPECT_TRUE(Near(At(frame, 450, 285), 0xFFFF0000u, 2));
  EXPECT_TRUE(Near(At(frame, 422, 330), 0xFFFF0000u, 2));
  // Turned, the picture spans 420..480 x 280..380. This point lies inside the unturned picture's
  // 400..500, so black here shows that the turn took place, as does red at (450, 285), above the
  // unturned top edge of 300.
  EXPECT_EQ(At(frame, 410, 330), 0xFF000000u);
  EXPECT_EQ(At(frame, 450, 275), 0xFF000000u);
}

TEST_F(SpriteGeometryTest, ClipRectangleAndEmptyClip) {
  const int32_t w = 40, h = 40;
  std::vector<uint32_t> pixels = Pattern(w, h);
  GraphicObject* o = AddPicture(pixels, w, h, kLayerNormal, 100, 100);
  ASSERT_NE(o, nullptr);
  o->live.clip = Rect{10, 5, 30, 25};
  o->dirty |= kDirtyRect;
  std::vector<uint32_t> frame = Frame();
  // The clip is in the picture's own pixels, with right and bottom exclusive: 10..30 by 5..25 at
  // (100, 100) leaves the screen pixels 110..129 by 105..124. The picture is cut, not moved, so
  // the first visible pixel is still its own (10, 5).
  EXPECT_EQ(At(frame, 110, 105), pixels[5 * w + 10]);
  EXPECT_EQ(At(frame, 129, 124), pixels[24 * w + 29]);
  EXPECT_EQ(At(frame, 109, 110), 0xFF000000u);
  EXPECT_EQ(At(frame, 130, 110), 0xFF000000u);
  EXPECT_EQ(At(frame, 115, 104), 0xFF000000u);

  // Left equals right, so the rectangle is empty although it is 10 rows high.
  o->live.clip = Rect{20, 20, 20, 30};
  o->dirty |= kDirtyRect;
  frame = Frame();
  // An object with nothing left to draw is marked as not set up, and the loop below confirms that
  // none of its pixels reach the screen.
  EXPECT_EQ(o->live.setUp, 0);
  for (int32_t y = 100; y < 140; ++y) {
    for (int32_t x = 100; x < 140; ++x) ASSERT_EQ(At(frame, x, y), 0xFF000000u);
  }
}

TEST_F(SpriteGeometryTest, AlphaAndTintGoThroughTheColourWord) {
  const int32_t w = 16, h = 16;
  std::vector<uint32_t> white(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  GraphicObject* o = AddPicture(white, w, h, kLayerNormal, 10, 10);
  ASSERT_NE(o, nullptr);
  o->live.colour = 0x80FF8000u;  // half alpha, tinted orange
  std::vector<uint32_t> frame = Frame();
  // Half alpha is 128 / 255, about 0.502. Over black, red 255 becomes 128 (0x80), green 128
  // becomes 64 (0x40) and blue stays 0.
  EXPECT_TRUE(Near(At(frame, 15, 15), 0xFF804000u, 2)) << std::hex << At(frame, 15, 15);
  // The object's alpha is separate from the alpha byte in the colour word, which stays at 0x80;
  // zero here is enough to hide the picture.
  o->live.alpha = 0;
  frame = Frame();
  EXPECT_EQ(At(frame, 15, 15), 0xFF000000u);
}

TEST_F(SpriteGeometryTest, ColourQuadsDrawWithoutHalfPixelShift) {
  ASSERT_NE(AddColorObject(0, 0xFF2040FFu, kLayerNormal, 0), 0u);
  std::vector<uint32_t> frame = Frame();
  // Opposite corners are probed because a quad shifted by half a pixel could leave the first or
  // the last row and column uncovered.
  EXPECT_EQ(At(frame, 0, 0), 0xFF2040FFu);
  EXPECT_EQ(At(frame, 1023, 639), 0xFF2040FFu);
}

TEST_F(SpriteGeometryTest, LayerOrderOfOverlappingObjects) {
  // Listed in the opposite order to their layers: the higher layer is drawn last.
  ASSERT_NE(AddColorObject(0, 0xFF00FF00u, kLayerForward, 0), 0u);
  // Both colours are opaque and fill the screen, so only the object drawn last can be seen.
  ASSERT_NE(AddColorObject(0, 0xFFFF0000u, kLayerBackground, 0), 0u);
  std::vector<uint32_t> frame = Frame();
  EXPECT_EQ(At(frame, 500, 300), 0xFF00FF00u);
}

TEST_F(SpriteGeometryTest, RepeatedTilesCoverTheScreen) {
  // A width of 300 is more than one 256-pixel tile, so the repeat has to work for each tile of the
  // picture with the period of the whole picture, not of the tile.
  const int32_t w = 300, h = 10;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF0000FFu);
  for (int32_t y = 0; y < h; ++y) pixels[static_cast<size_t>(y) * w] = 0xFFFFFFFFu;  // the left column marks a copy
  GraphicObject* o = AddPicture(pixels, w, h, kLayerNormal, 100, 50);
  ASSERT_NE(o, nullptr);
  RenderFrame(1, 1, 1);  // builds the geometry
  // The drawing is done by hand between BeginFrame and EndFrame, because the normal frame would
  // draw the object once only. Blend state and texture are set here for the same reason.
  BeginFrame();
  SetBlendState(o->kind & kKindBlendKeyMask);
  for (int32_t i = 0; i < GetObjectTextureCount(o); ++i) {
    SetD3DTexture(GetObjectTexture(o, i));
    // Each tile takes eight floats, four corners of x and y, so tile 1 starts at element 8 in both
    // arrays.
    DrawRepeatedTiles(o, kChainX, &o->live.workCorners[static_cast<size_t>(i) * 8],
                      &o->live.texCoords[static_cast<size_t>(i) * 8], 1, 1);
  }
  EndFrame(0);
  std::vector<uint32_t> frame = BackBuffer();
  // Copies start at -200, 100, 400, 700 and 1000.
  for (int x : {100, 400, 700, 1000}) EXPECT_EQ(At(frame, x, 55), 0xFFFFFFFFu) << x;
  // Column 0 falls into the copy that starts at -200, 200 pixels in, so it is blue and not the
  // white marker column; column 1023 is 23 pixels into the copy at 1000.
  EXPECT_EQ(At(frame, 0, 55), 0xFF0000FFu);
  EXPECT_EQ(At(frame, 1023, 55), 0xFF0000FFu);
  // Row 60 is the first one below the picture (50 + 10); black there shows that the chain repeats
  // along x only.
  EXPECT_EQ(At(frame, 500, 60), 0xFF000000u);
}

TEST_F(SpriteGeometryTest, MonoFilterShowsTheLayersBelowItOnceInGrey) {
  ASSERT_NE(AddColorObject(0, 0xFFFF0000u, kLayerBackground, 0), 0u);
  ASSERT_NE(AddColorFilter(kKindMonoFilter, kLayerFilter, 0), 0u);
  std::vector<uint32_t> frame = Frame();
  uint32_t c = At(frame, 300, 300);
  uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  EXPECT_NEAR(static_cast<int>(r), static_cast<int>(g), 2) << std::hex << c;
  EXPECT_NEAR(static_cast<int>(g), static_cast<int>(b), 2) << std::hex << c;
  // Black would pass the two grey checks as well, so the value must be above zero to show that the
  // red layer came through.
  EXPECT_GT(r, 0u);
  // Both counters must be back at zero after the frame: the capture opened for the filter has been
  // closed and the mapping suspended meanwhile is in force again.
  EXPECT_EQ(OpenCaptureCount(), 0);
  EXPECT_EQ(MappingSuspendCount, 0);
}

TEST_F(SpriteGeometryTest, CaptureWhoseFilterIsNotDrawnGivesTheBackBufferBack) {
  ASSERT_NE(AddColorObject(0, 0xFFFF0000u, kLayerBackground, 0), 0u);
  uint32_t filterId = AddColorFilter(kKindMonoFilter, kLayerFilter, 0);
  ASSERT_NE(filterId, 0u);
  GraphicObject* filter = FindObjectById(filterId);
  ASSERT_NE(filter, nullptr);
  filter->live.alpha = 0;  // faded out: the filter draws nothing
  ASSERT_NE(AddColorObject(0, 0xFF00FF00u, kLayerForward, 0), 0u);
  // Counted after the objects are made and before the frame, so that a surface reference left
  // behind by the capture shows up as a difference.
  int32_t live_before = platform::gfxtest::LiveObjects();
  std::vector<uint32_t> frame = Frame();
  EXPECT_EQ(OpenCaptureCount(), 0);
  EXPECT_EQ(MappingSuspendCount, 0);
  EXPECT_EQ(platform::gfxtest::LiveObjects(), live_before) << "a back-buffer reference was kept";
  // The object above the filter reached the back buffer.
  EXPECT_EQ(At(frame, 10, 10), 0xFF00FF00u);
  // A second frame shows that the first left the capture in a state from which the next can start.
  frame = Frame();
  EXPECT_EQ(At(frame, 10, 10), 0xFF00FF00u);
  // Without the cover the captured layers are shown as they are, unfiltered.
  DeleteObjectsInLayer(kLayerForward);
  AdvanceAnimsAndRedraw(1);
  AdvanceAnimsAndRedraw(1);
  // The filter is still listed with alpha 0, so the red layer must appear as red and not as grey.
  EXPECT_TRUE(Near(At(BackBuffer(), 10, 10), 0xFFFF0000u, 2)) << std::hex << At(BackBuffer(), 10, 10);
  EXPECT_EQ(MappingSuspendCount, 0);
}

TEST_F(SpriteGeometryTest, DeletedObjectIsGoneAfterThePurgeFrame) {
  uint32_t id = AddColorObject(0, 0xFFFF0000u, kLayerNormal, 0);
  ASSERT_NE(id, 0u);
  AdvanceAnimsAndRedraw(1);
  EXPECT_EQ(At(BackBuffer(), 5, 5), 0xFFFF0000u);
  GraphicObject* o = FindObjectById(id);
  ASSERT_NE(o, nullptr);
  DeleteObject(o);
  AdvanceAnimsAndRedraw(1);
  EXPECT_EQ(At(BackBuffer(), 5, 5), 0xFF000000u);
  // The first redraw already leaves the deleted object out of the picture; the list is checked
  // after this second one. The object is then looked up by its id, as the pointer o may no longer
  // refer to a live object.
  AdvanceAnimsAndRedraw(1);
  EXPECT_EQ(FindObjectById(id), nullptr);
  EXPECT_EQ(LiveObjectList().count, 0);
  EXPECT_EQ(At(BackBuffer(), 5, 5), 0xFF000000u);
}

}  // namespace
}  // namespace kirto

namespace kirto {
namespace {

TEST_F(SpriteGeometryTest, ScaledSceneForThumbnails) {
  ASSERT_NE(AddColorObject(0, 0xFF0000FFu, kLayerBackground, 0), 0u);
  std::vector<uint32_t> red(100 * 100, 0xFFFF0000u);
  ASSERT_NE(AddPicture(red, 100, 100, kLayerNormal, 512, 320), nullptr);
  // A system layer is left out of thumbnails.
  ASSERT_NE(AddColorObject(0, 0xFF00FF00u, kSystemLayerBand, 0), 0u);
  RenderFrame(1, 1, 1);  // the geometry is built by a normal frame
  // 256 of 1024 and 160 of 640 are both a quarter, so the picture at (512, 320) lands at 128..153
  // by 80..105. The opaque green system layer would cover everything if it were drawn.
  ASSERT_EQ(DrawSceneScaled(256, 160), 1);
  std::vector<uint32_t> frame = BackBuffer();
  EXPECT_EQ(At(frame, 10, 10), 0xFF0000FFu);
  EXPECT_EQ(At(frame, 140, 90), 0xFFFF0000u);  // (512..612) / 4 = 128..153
  // Column 124 is just left of the reduced picture's edge at 128, so the background shows there.
  EXPECT_EQ(At(frame, 124, 90), 0xFF0000FFu);
  // The normal frame before had filled this pixel, so black also shows that its picture does not
  // remain around the thumbnail.
  EXPECT_EQ(At(frame, 300, 300), 0xFF000000u) << "outside the thumbnail";
  EXPECT_EQ(OpenCaptureCount(), 0);
}

TEST_F(SpriteGeometryTest, RasterWaveShiftsRows) {
  std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
  GraphicObject* o = AddPicture(pixels, 64, 64, kLayerNormal, 100, 100);
  ASSERT_NE(o, nullptr);
  o->live.rasterOn = 1;
  o->live.rasterAmplitude = 8;
  o->live.rasterStep = 0.2f;
  o->live.rasterPhase = 0;
  // With phase and speed both 0 the wave stands still, so the offset of each row can be worked out
  // from its number alone.
  o->live.rasterSpeed = 0;
  std::vector<uint32_t> frame = Frame();
  // Row r is shifted by sin(0.2 r) x 8: about +8 near r = 8 and -8 near r = 24.
  EXPECT_EQ(At(frame, 100 + 64 + 5, 108), 0xFFFFFFFFu);
  // Row 8 moves by sin(1.6) x 8, about +8, and covers 108..171: 169 is white and 103 is bare. Row
  // 24 moves by sin(4.8) x 8, about -8, and covers 92..155: 95 is white and 161 is bare.
  EXPECT_EQ(At(frame, 100 + 3, 108), 0xFF000000u);
  EXPECT_EQ(At(frame, 100 - 5, 124), 0xFFFFFFFFu);
  EXPECT_EQ(At(frame, 100 + 64 - 3, 124), 0xFF000000u);
}

TEST_F(SpriteGeometryTest, PolygonMasksDrawTheirFirstFourPoints) {
  // The strip of the first four points covers (0, 0)-(40, 30) of a red fill; the points
  // after them are kept but not drawn.
  for (int points : {4, 5, 8, 13}) {
    std::string mask = "polygonmask = 0, 0,0, 40,0, 0,30, 40,30";
    // The extra points stand at x = 60, right of the strip. A strip that went on to the fifth
    // point would fill the triangle (0, 30), (40, 30), (60, 4), and the probe at screen (145,
    // 215), which is (45, 15) in the picture, lies inside it.
    for (int i = 4; i < points; ++i) mask += ", 60," + std::to_string(i);
    std::string name = "mask" + std::to_string(points);
    ASSERT_NE(AddGraphicDefinition(name.c_str(), ("layer = l_none\nxsize = 64\nysize = 64\n"
                                                  "fillcolor = 0xFFFF0000\n" + mask + "\n").c_str()),
              nullptr);
    GraphicObject* o = AddObjectPtr(name.c_str(), 0, 0, 0);
    ASSERT_NE(o, nullptr) << points;
    ASSERT_EQ(o->geometry, kGeometryMesh) << points;
    // For a mesh quadCount holds the number of mask points, including those that are not drawn.
    EXPECT_EQ(o->quadCount, points);
    o->live.x = 100;
    o->live.y = 200;
    std::vector<uint32_t> frame = Frame();
    EXPECT_EQ(At(frame, 120, 215), 0xFFFF0000u) << points << " points: inside";
    EXPECT_EQ(At(frame, 101, 201), 0xFFFF0000u) << points << " points: near the first point";
    EXPECT_EQ(At(frame, 145, 215), 0xFF000000u) << points << " points: right of the strip";
    EXPECT_EQ(At(frame, 120, 235), 0xFF000000u) << points << " points: below it";
    // The rounds draw at the same place, so the old mask is deleted and a frame drawn before the
    // next one is made.
    DeleteObject(o);
    Frame();
  }
}

TEST_F(SpriteGeometryTest, OffsetsClipsAndTintsNearTheLimitsOfThirtyTwoBits) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case {
    int32_t offsetX, offsetY;
    Rect clip;
  } cases[] = {
      {kMax - 2, kMin + 2, Rect{0, 0, 1024, 640}},
      {kMin, kMax, Rect{kMin, kMin, kMax, kMax}},
      {kMax, kMax, Rect{kMax, kMax, kMax, kMax}},
      {5, 5, Rect{kMin, kMin, kMax, kMax}},
  };
  // The loop checks no colours; it passes when each object gets through its frames. In the first
  // case the position 10 plus an offset of kMax - 2 is already 8 beyond the largest value.
  for (const auto& c : cases) {
    GraphicObject* o = AddPicture(Pattern(8, 8), 8, 8, kLayerNormal, 10, 10);
    ASSERT_NE(o, nullptr);
    SetObjectOffset(o, c.offsetX, c.offsetY, 0);
    SetObjectClipRect(o, c.clip, 0);
    Frame();  // the geometry is built: the sums saturate instead of overflowing
    // Adding kMax to edges that may already be at kMax takes the clip sums beyond the range as
    // well, this time through the adding call.
    AddObjectClipRect(o, Rect{kMax, kMax, kMax, kMax}, 1);
    Frame();
    DeleteObject(o);
    Frame();
  }
  GraphicObject* o = AddPicture(Pattern(8, 8), 8, 8, kLayerNormal, 10, 10);
  ASSERT_NE(o, nullptr);
  AddObjectTint(o, kMax, kMin, kMax, 1);
  // Blue stands at kMax from the first call, so adding 1 would wrap round to kMin in plain
  // arithmetic; it has to stay at kMax.
  AddObjectTint(o, kMax, kMin, 1, 1);
  int32_t r = 0, g = 0, b = 0;
  GetObjectTint(o, &r, &g, &b);
  EXPECT_EQ(r, kMax);
  EXPECT_EQ(g, kMin);
  EXPECT_EQ(b, kMax);
  // Setting replaces the tint instead of adding to it, so the limits must be stored exactly and
  // the saturated values from above must not show through.
  SetObjectTint(o, kMin, kMax, kMin, 1);
  GetObjectTint(o, &r, &g, &b);
  EXPECT_EQ(r, kMin);
  EXPECT_EQ(g, kMax);
}

TEST_F(SpriteGeometryTest, AGraphicOfMoreThan256TilesDrawsItsLastTiles) {
  // 8000 x 2100 is cut into 32 x 9 = 288 tiles; placed so that its bottom-right corner is
  // the screen's, the last tiles are the ones on screen.
  const int32_t w = 8000, h = 2100;
  std::vector<uint32_t> pixels = Pattern(w, h);
  // The position is (-6976, -1460), which leaves only the bottom-right 1024 x 640 pixels of the
  // picture on the screen.
  const float x = static_cast<float>(1024 - w), y = static_cast<float>(640 - h);
  GraphicObject* o = AddPicture(pixels, w, h, kLayerNormal, x, y);
  ASSERT_NE(o, nullptr);
  // More than 256 quads means that a tile number no longer fits in a byte; the last of the 288
  // tiles has the number 287.
  ASSERT_GT(o->quadCount, 256);
  std::vector<uint32_t> frame = Frame();
  for (auto [sx, sy] : {std::pair{1023, 639}, std::pair{600, 400}, std::pair{5, 5}, std::pair{1000, 10}}) {
    // The screen position is turned back into the picture's own: (1023, 639) gives row 639 - 640 +
    // 2100 = 2099 and column 1023 - 1024 + 8000 = 7999, the very last pixel. The comparison is
    // exact because the position is a whole number.
    EXPECT_EQ(At(frame, sx, sy), pixels[static_cast<size_t>(sy - 640 + h) * w + (sx - 1024 + w)]) << sx << "," << sy;
  }
}

}  // namespace
}  // namespace kirto
