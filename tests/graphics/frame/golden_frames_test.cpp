// Golden frames of transformed objects: scaled, rotated (flat and in depth), tinted,
// clipped and faded pictures drawn over each other, compared with PNGs in tests/golden
// within 2 per channel. KIRTO_UPDATE_GOLDENS=1 writes the PNGs afresh (look at them
// before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_properties.h"
#include "platform/gfx/png.h"

namespace kirto {
namespace {

using testscene::SceneTest;

// Red rises from left to right and blue from top to bottom under squares of 16 pixels, so a
// mirrored, turned or shifted picture differs from the right one. In a 160 x 120 picture the pixel
// (16, 0) is in a dark square: red 16 * 255 / 160 = 25 is halved to 12 and green is 60, giving
// 0xFF0C3C00.
std::vector<uint32_t> Checker(int32_t w, int32_t h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      bool dark = ((x / 16) + (y / 16)) & 1;
      uint32_t r = static_cast<uint32_t>(x * 255 / w), b = static_cast<uint32_t>(y * 255 / h);
      p[static_cast<size_t>(y) * w + x] = 0xFF000000u | (dark ? r / 2 : r) << 16 | (dark ? 60u : 200u) << 8 | b;
    }
  }
  return p;
}

class GoldenFrameTest : public SceneTest {
 protected:
  void Compare(const std::string& name) {
    std::vector<uint32_t> frame = Frame();
    const std::filesystem::path path = std::filesystem::path(KIRTO_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
    const char* update = std::getenv("KIRTO_UPDATE_GOLDENS");
    // With exactly "1" in the variable the frame is written and the method returns without
    // comparing, so such a run passes whatever was drawn.
    if (update != nullptr && std::string(update) == "1") {
      std::filesystem::create_directories(path.parent_path());
      ASSERT_TRUE(platform::WritePng(path.string(), frame.data(), 1024, 640));
      return;
    }
    std::vector<uint32_t> golden;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::ReadPng(path.string(), &golden, &w, &h)) << path;
    // Both sizes are asserted before the loop, which indexes the golden picture by the frame's
    // length.
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 640);
    int off = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      // Pixels that are off are counted and reported once, which keeps a broken frame from
      // printing hundreds of thousands of failures. Near leaves alpha out.
      if (!testscene::Near(frame[i], golden[i], 2)) ++off;
    }
    EXPECT_EQ(off, 0) << "pixels more than 2 off " << name;
  }
};

TEST_F(GoldenFrameTest, TransformedObjects) {
  const std::vector<uint32_t> pic = Checker(160, 120);
  struct Placed {
    float x, y;
    // A plain function pointer is enough because the lambdas below capture nothing; one that
    // captured would not convert to it.
    void (*apply)(GraphicObject*);
  } placed[] = {
      {40, 40, [](GraphicObject*) {}},
      {260, 40, [](GraphicObject* o) { SetObjectScaleXY(o, 150, 75, 0); }},
      {520, 40, [](GraphicObject* o) { SetObjectRotation(o, 30, 0); }},
      {780, 40, [](GraphicObject* o) { SetObjectRotationXYZ(o, 40, 30, 0, 0); }},
      {40, 260, [](GraphicObject* o) { SetObjectTint(o, 255, 128, 64, 0); }},
      {260, 260, [](GraphicObject* o) { SetObjectClipRect(o, Rect{20, 10, 120, 90}, 0); }},
      {520, 260, [](GraphicObject* o) { SetObjectAlpha(o, 128, 0); }},
      {780, 260, [](GraphicObject* o) {
         // Scale, turn and alpha together on one object show how they combine, which the
         // single-property pictures cannot.
         SetObjectScale(o, 60, 0);
         SetObjectRotation(o, 200, 0);
         SetObjectAlpha(o, 200, 0);
       }},
  };
  // A grey ground instead of the cleared black makes faded and half-clear pixels depend on what
  // lies below them.
  ASSERT_NE(AddColorObject(0, 0xFF303030u, kLayerBackground, 0), 0u);
  for (const Placed& p : placed) {
    GraphicObject* o = AddPicture(pic, 160, 120, kLayerNormal, p.x, p.y);
    ASSERT_NE(o, nullptr);
    p.apply(o);
  }
  // Overlaps: a half-clear colour band over the lower row, under a picture on a higher layer.
  GraphicObject* band = FindObjectById(AddColorObject(0, 0x80FFFFFFu, kLayerForward, 0));
  ASSERT_NE(band, nullptr);
  // Ten percent of the full 640 rows leaves a strip 64 rows high at full width.
  SetObjectScaleXY(band, 100, 10, 0);
  SetObjectPosition(band, 0, 200, 0);
  ASSERT_NE(AddPicture(pic, 160, 120, kLayerWindow, 430, 420), nullptr);
  Compare("transformed_objects");
}

}  // namespace
}  // namespace kirto
