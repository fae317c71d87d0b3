// Helpers of the scene drawing tests: the graphics started on the software device (which
// opens the object list and installs the frame drawing), objects made from pixels or colours,
// and the back buffer read after a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/frame/frame_composition.h"
#include "graphics/frame/sprite_geometry.h"
#include "graphics/render/render_fixture.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"

namespace kirto::testscene {

class SceneTest : public testrender::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_EQ(Start(), 1);
  }
  void TearDown() override {
    RenderTest::TearDown();
  }

  // A listed picture of the pixels (ARGB, rows top-down) at the position.
  GraphicObject* AddPicture(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, int32_t layer, float x,
                            float y) {
    uint32_t id = AddObjectFromPixels(pixels.data(), w, h, layer, 0);
    GraphicObject* o = FindObjectById(id);
    EXPECT_NE(o, nullptr);
    if (o != nullptr) {
      o->live.x = x;
      o->live.y = y;
    }
    return o;
  }

  // The normal frame drawn, then the back buffer.
  std::vector<uint32_t> Frame() {
    RenderFrame(1, 1, 1);
    return BackBuffer();
  }

  static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) {
    return frame[static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)] | 0xFF000000u;
  }
};

// Channel differences of two ARGB colours (RGB only) within a tolerance.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace kirto::testscene
