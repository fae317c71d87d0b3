// The window-frame overlay on unlisted objects: showing and hiding at once and by its slide,
// the show bits through a motion, a skip to the end, and the mode change while hidden.
#include "graphics/scene/frame_overlay.h"

#include <gtest/gtest.h>

#include "graphics/render/device.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/objects_harness.h"

namespace kirto {
namespace {

using graphics_testing::ObjectsTest;

class FrameOverlayTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    // The setters act only once the graphics have started; no device is needed here.
    GraphicsInitFlag = 1;
    // The hook table in place is read, extended for motions and written back, so the slide tests
    // can start motions on top of what the base fixture set up.
    ObjectHooks h = GetObjectHooks();
    InstallMotionObjectHooks(h);
    SetObjectHooks(h);
    WriteImage("top.epa", 1024, 40, 1);
    WriteImage("bottom.epa", 1024, 60, 2);
    WriteImage("side.epa", 20, 20, 3);
  }
  // The overlay is cleared while the graphics still count as started, and the base fixture goes
  // last.
  void TearDown() override {
    ClearFrameOverlay();
    GraphicsInitFlag = 0;
    ObjectsTest::TearDown();
  }
  // Index 0 in the fourth place leaves slot 3 null. A failed assertion returns from this helper
  // only, and the calling test carries on.
  void Make() {
    const int32_t index[4] = {1, 2, 3, 0};
    const char* const names[4] = {"top", "bottom", "side", nullptr};
    SetFrameOverlayGraphics(index, names);
    ASSERT_TRUE(IsFrameOverlayActive());
  }
  static GraphicObject* Obj(int i) { return FrameOverlayObject(i); }
  // Reads through the object pointer, so with the overlay from Make it may be asked about slots 0
  // to 2 only.
  static bool Shown(int i) { return (Obj(i)->live.show & kFrameOverlayShowBit) != 0; }
};

TEST_F(FrameOverlayTest, GraphicsAreUnlistedAndAnIndexZeroMakesNone) {
  Make();
  EXPECT_EQ(LiveObjectList().count, 0);
  EXPECT_NE(Obj(2), nullptr);
  EXPECT_EQ(Obj(3), nullptr) << "index 0: an empty slot";
  EXPECT_EQ(GetFrameOverlayState().height0, 40.0f);
  EXPECT_EQ(GetFrameOverlayState().height1, 60.0f);
  // An index of 0 in the first place leaves the whole overlay inactive, though slots 1 and 2 still
  // name images.
  const int32_t none[4] = {0, 2, 3, 0};
  const char* const names[4] = {nullptr, "bottom", "side", nullptr};
  SetFrameOverlayGraphics(none, names);
  EXPECT_FALSE(IsFrameOverlayActive());
  EXPECT_EQ(Obj(1), nullptr);
}

TEST_F(FrameOverlayTest, ModeZeroSwitchesAtOnceAndItsShowWaitsOneStep) {
  Make();
  EXPECT_EQ(AnimateFrameOverlay(1, 0, 300), 0) << "already shown";
  EXPECT_EQ(AnimateFrameOverlay(0, 0, 300), 0) << "hiding in mode 0 sets no wait";
  EXPECT_FALSE(Shown(0));
  EXPECT_FALSE(Shown(2));
  EXPECT_EQ(AnimateFrameOverlay(1, 0, 300), 1) << "showing sets the wait";
  EXPECT_TRUE(Shown(0));
  EXPECT_EQ(UpdateFrameOverlay(17), 1) << "which ends on the next step";
}

TEST_F(FrameOverlayTest, SlidingOutKeepsTheShowBitsUntilTheMotionEnds) {
  Make();
  SetFrameOverlayMode(1);
  const float top_y = Obj(0)->live.y, bottom_y = Obj(1)->live.y;
  // The slide starts at 1000 and lasts 400, so the step at 1200 falls halfway and the one at 1401
  // just past the end. The shown state drops at once, while the show bits wait.
  ASSERT_EQ(AnimateFrameOverlay(0, 1000, 400), 1);
  EXPECT_EQ(GetFrameOverlayState().shown, 0);
  EXPECT_EQ(UpdateFrameOverlay(1200), 0);
  EXPECT_TRUE(Shown(0));
  EXPECT_TRUE(Shown(1));
  EXPECT_EQ(UpdateFrameOverlay(1401), 1);
  EXPECT_FALSE(Shown(0));
  EXPECT_FALSE(Shown(2)) << "all four lose the bit at the end";
  // The top moves up by its own height of 40 and the bottom down by its 60, which takes both out
  // of view.
  EXPECT_FLOAT_EQ(Obj(0)->live.y, top_y - 40);
  EXPECT_FLOAT_EQ(Obj(1)->live.y, bottom_y + 60);
  EXPECT_EQ(Obj(0)->live.alpha, 0);

  ASSERT_EQ(AnimateFrameOverlay(1, 2000, 400), 1);
  EXPECT_TRUE(Shown(0)) << "showing sets the bits at once";
  EXPECT_EQ(UpdateFrameOverlay(2100), 0);
  // At 2100 the slide has 300 left, so only the negative time can have ended it here.
  EXPECT_EQ(UpdateFrameOverlay(-1), 1) << "a skip ends it at once";
  EXPECT_FLOAT_EQ(Obj(0)->live.y, top_y);
  EXPECT_FLOAT_EQ(Obj(1)->live.y, bottom_y);
  EXPECT_EQ(Obj(0)->live.alpha, 255);
  EXPECT_EQ(GetFrameOverlayState().motion, nullptr);
}

TEST_F(FrameOverlayTest, AModeChangeWhileHiddenEndsShownInTheNewMode) {
  Make();
  const float top_y = Obj(0)->live.y;
  ShowFrameOverlay(0);
  ASSERT_FALSE(Shown(0));
  SetFrameOverlayMode(1);
  EXPECT_EQ(GetFrameOverlayState().mode, 1);
  EXPECT_EQ(GetFrameOverlayState().shown, 1);
  EXPECT_TRUE(Shown(0));
  EXPECT_FLOAT_EQ(Obj(0)->live.y, top_y + 40) << "moved by its height from where it stood";
  EXPECT_FALSE(Shown(2)) << "mode 1 leaves objects 2 and 3 alone";
}

}  // namespace
}  // namespace kirto
