// A still scene is composed and given to the window once: the frames after it that draw the
// same are neither rasterized nor shown again, and any one change shows in the next frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/frame/scene_fixture.h"
#include "graphics/render/textures.h"

namespace kirto {
namespace {

using testscene::Near;
using testscene::SceneTest;
namespace gfxtest = platform::gfxtest;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

class StillFrameTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_NE(AddColorObject(0, kRed, kLayerBackground, 0), 0u);
    square_ = AddPicture(std::vector<uint32_t>(32 * 32, kGreen), 32, 32, kLayerNormal, 100, 100);
    ASSERT_NE(square_, nullptr);
  }
  // One pass of the frame clock: the frame's logic and drawing, then the present.
  void Step() {
    RenderFrame(1, 1, 1);
    PresentDevice();
  }
  int Shown() { return gfxtest::ShownFrames(GetD3DDevice()); }
  int Presented() { return gfxtest::PresentedFrames(GetD3DDevice()); }

  GraphicObject* square_ = nullptr;
};

TEST_F(StillFrameTest, AStillScreenIsShownOnceFor100Frames) {
  Step();
  const int shown = Shown();
  const int presented = Presented();
  EXPECT_GE(shown, 1);
  const std::vector<uint32_t> first = BackBuffer();
  EXPECT_EQ(At(first, 110, 110), kGreen);
  for (int i = 0; i < 100; ++i) Step();
  EXPECT_EQ(Presented(), presented + 100) << "the frame clock presents every frame";
  EXPECT_EQ(Shown(), shown);
  EXPECT_EQ(BackBuffer(), first);
}

struct Change {
  const char* what;
  std::function<void(StillFrameTest&, GraphicObject*, platform::HWND)> make;
  int x, y;         // where to look after it
  uint32_t expect;  // what shows there (0: greys, a filter)
  int frames = 1;   // until it shows: a deleted object goes in the frame after its purge
  // A capture copies the back buffer into a texture in the middle of the frame, and such
  // a frame is drawn and shown whole every time.
  bool still_after = true;
};

TEST_F(StillFrameTest, EachChangeShowsInTheNextPresentedFrame) {
  const Change changes[] = {
      {"moved", [](StillFrameTest&, GraphicObject* o, platform::HWND) { o->live.x = 300; }, 310, 110, kGreen},
      {"faded", [](StillFrameTest&, GraphicObject* o, platform::HWND) { o->live.alpha = 0; }, 310, 110, kRed},
      {"shown again", [](StillFrameTest&, GraphicObject* o, platform::HWND) { o->live.alpha = 255; }, 310, 110, kGreen},
      {"object added", [](StillFrameTest&, GraphicObject*, platform::HWND) { AddColorObject(0, kBlue, kLayerForward, 0); },
       5, 5, kBlue},
      {"object deleted", [](StillFrameTest&, GraphicObject*, platform::HWND) { DeleteObjectsInLayer(kLayerForward); }, 5,
       5, kRed},
      {"capture added", [](StillFrameTest&, GraphicObject*, platform::HWND) { AddColorFilter(kKindMonoFilter, kLayerFilter, 0); },
       5, 5, 0, 1, false},
      {"capture deleted", [](StillFrameTest&, GraphicObject*, platform::HWND) { DeleteObjectsInLayer(kLayerFilter); }, 5,
       5, kRed, 2},
      {"window exposed", [](StillFrameTest&, GraphicObject*, platform::HWND w) { platform::InvalidateRect(w, nullptr, 0); },
       5, 5, kRed},
      {"window resized",
       [](StillFrameTest&, GraphicObject*, platform::HWND w) {
         platform::SetWindowPos(w, nullptr, 0, 0, 800, 500, platform::SWP_NOMOVE | platform::SWP_NOZORDER);
       },
       5, 5, kRed},
  };
  for (int i = 0; i < 5; ++i) Step();
  bool still = true;  // what the last change left stands still
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // A still period first: nothing is shown during it.
    for (int i = 0; i < 3; ++i) Step();
    const int before = Shown();
    for (int i = 0; i < 5; ++i) Step();
    if (still) {
      ASSERT_EQ(Shown(), before);
    }
    c.make(*this, square_, window_);
    const int changed = Shown();
    for (int i = 0; i < c.frames; ++i) Step();
    EXPECT_GT(Shown(), changed);
    uint32_t seen = At(BackBuffer(), c.x, c.y);
    if (c.expect != 0) {
      EXPECT_EQ(seen, c.expect) << std::hex << seen;
    } else {
      uint32_t r = (seen >> 16) & 0xFF, g = (seen >> 8) & 0xFF;
      EXPECT_TRUE(Near(r * 0x10101u, seen, 2) && g > 0) << "greys under the filter: " << std::hex << seen;
    }
    still = c.still_after;
    if (!still) continue;
    // And the changed frame is still once it stands.
    Step();
    const int after = Shown();
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(Shown(), after);
  }
}

}  // namespace
}  // namespace kirto
