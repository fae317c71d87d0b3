// Logical screen and back buffer: the drawing mapping of each display type, the mouse
// mapped back from full screen, the on-screen test and the suspend counter.
#include "graphics/render/screen_coords.h"

#include "graphics/render/device.h"
#include "platform/types.h"
#include "save/system_settings.h"

#include <gtest/gtest.h>

namespace kirto {
namespace {

// Packs the point as a mouse message does, x in the low 16 bits and y in the high 16. Negative
// values wrap: (-1, -1) becomes 0xFFFFFFFF, and the reader decides whether the halves are signed.
uint32_t MouseWord(int x, int y) { return static_cast<uint32_t>(platform::MAKELPARAM(x, y)); }

class ScreenCoordsTest : public ::testing::Test {
 protected:
  // The mapping is driven by globals, and googletest runs the tests of one program in the same
  // process, so whatever a test changed must be put back.
  void TearDown() override {
    GetSystemSettings() = SystemSettings{};
    DisplayGeometry = DisplayGeometryRecord{};
    MappingSuspendCount = 0;
  }
  // Full screen of that type on a back buffer of that size.
  void FullScreen(int32_t type, int32_t width, int32_t height) {
    // Flag and geometry are set together because neither is enough alone: the tests below show
    // that a geometry without the flag, and the flag without a geometry, both map nothing.
    GetSystemSettings().configFlags |= kConfigFullScreen;
    GetSystemSettings().fullScreenMode = type;
    DisplayGeometry = ComputeDisplayGeometry(type, width, height);
  }
  static std::pair<int32_t, int32_t> Mouse(int x, int y) {
    int32_t lx = 0, ly = 0;
    MapMouseToLogical(MouseWord(x, y), &lx, &ly);
    return {lx, ly};
  }
};

TEST_F(ScreenCoordsTest, DesktopTypeOnAWideScreen) {
  FullScreen(kDisplayDesktop, 1920, 1080);
  // The height decides the scale: 1080 / 640 = 1.6875. The picture is then 1024 * 1.6875 = 1728
  // wide, which leaves (1920 - 1728) / 2 = 96 on each side and puts its right edge at 1824. The
  // MapPixel functions give the same positions less half a pixel.
  EXPECT_FLOAT_EQ(DisplayGeometry.scaleX, 1.6875f);
  float x = 1024, y = 640;
  MapLogicalPointToScreen(&x, &y);
  EXPECT_FLOAT_EQ(x, 1824);
  EXPECT_FLOAT_EQ(y, 1080);
  EXPECT_FLOAT_EQ(MapScreenX(0), 96);
  EXPECT_FLOAT_EQ(MapScreenY(320), 540);
  EXPECT_FLOAT_EQ(MapPixelX(0), 95.5f);
  EXPECT_FLOAT_EQ(MapPixelY(0), -0.5f);
  EXPECT_EQ(Mouse(96, 0), std::make_pair(0, 0));
  // The way back drops the fraction: (1823 - 96) / 1.6875 is about 1023.4, so the last screen
  // pixel of the picture is still logical 1023.
  EXPECT_EQ(Mouse(1823, 1079), std::make_pair(1023, 639));
  EXPECT_EQ(Mouse(960, 540), std::make_pair(512, 320));
  float left = 0, right = 0;
  CentredSpanX(&left, &right, 512);
  EXPECT_FLOAT_EQ(left, 256 * 1.6875f + 96);
  EXPECT_FLOAT_EQ(right, 768 * 1.6875f + 96);
  // The side bars count as on screen: x 1919 lies beyond the picture's edge at 1824 but within the
  // back buffer.
  EXPECT_TRUE(IsPointOnScreen({1919, 1079}));
  EXPECT_FALSE(IsPointOnScreen({1920, 0}));
}

TEST_F(ScreenCoordsTest, MouseOfEachTypeBackInLogicalPixels) {
  // Type 1 at 1280 x 720 scales by 1.125 with a left margin of 64, so x 10 gives (10 - 64) / 1.125
  // = -48. Type 2 at 1280 x 1024 scales by 1.25 with a top margin of 112, so y 0 gives -89.6, cut
  // towards zero to -89. Type 3 does not scale and subtracts its margins, 448 and 220.
  struct Case {
    const char* what;
    int32_t type, width, height;
    int mx, my;
    int32_t x, y;
  } cases[] = {
      {"type 1, 1280 x 720: left of the picture is negative", 1, 1280, 720, 10, 100, -48, 88},
      {"type 1, 1280 x 720: the picture's corner", 1, 1280, 720, 64, 0, 0, 0},
      {"type 2, 1280 x 1024", 2, 1280, 1024, 1279, 911, 1023, 639},
      {"type 2, 1280 x 1024: above the picture", 2, 1280, 1024, 0, 0, 0, -89},
      {"type 3, 1920 x 1080", 3, 1920, 1080, 448, 220, 0, 0},
      {"type 3, 1920 x 1080: far corner", 3, 1920, 1080, 1471, 859, 1023, 639},
      {"type 0", 0, 1024, 640, 100, 200, 100, 200},
      {"type 0 keeps the signed halves", 0, 1024, 640, -1, -1, -1, -1},
      {"full screen reads unsigned halves", 3, 1920, 1080, -1, -1, 65535 - 448, 65535 - 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FullScreen(c.type, c.width, c.height);
    EXPECT_EQ(Mouse(c.mx, c.my), std::make_pair(c.x, c.y));
  }
}

TEST_F(ScreenCoordsTest, WindowedEverythingIsTheIdentity) {
  DisplayGeometry = ComputeDisplayGeometry(kDisplayDesktop, 1920, 1080);  // left over from full screen
  EXPECT_FALSE(IsMappingActive());
  EXPECT_FLOAT_EQ(MapScreenX(100), 100);
  EXPECT_FLOAT_EQ(MapPixelY(100), 99.5f);
  EXPECT_EQ(Mouse(-1, -1), std::make_pair(-1, -1));
  EXPECT_EQ(Mouse(1023, 639), std::make_pair(1023, 639));
  EXPECT_TRUE(IsPointOnScreen({1023, 639}));
  EXPECT_FALSE(IsPointOnScreen({1024, 0}));
  EXPECT_FALSE(IsPointOnScreen({0, -1}));
  float top = 0, bottom = 0;
  CentredSpanY(&top, &bottom, 200);
  // A span of 200 centred in the logical height of 640 starts at (640 - 200) / 2 = 220.
  EXPECT_FLOAT_EQ(top, 220);
  EXPECT_FLOAT_EQ(bottom, 420);
}

TEST_F(ScreenCoordsTest, FullScreenBeforeItsGeometryExistsMapsNothing) {
  // The setting changed; the device reset that builds the geometry has not run yet.
  GetSystemSettings().configFlags |= kConfigFullScreen;
  GetSystemSettings().fullScreenMode = kDisplayDesktop;
  EXPECT_FALSE(IsMappingActive());
  EXPECT_FLOAT_EQ(MapScreenX(10), 10);
  EXPECT_EQ(Mouse(300, 200), std::make_pair(300, 200));
}

TEST_F(ScreenCoordsTest, SuspendedMappingIsTheIdentity) {
  FullScreen(kDisplayCentred, 1280, 1024);
  EXPECT_FLOAT_EQ(MapScreenX(0), 128);
  SuspendMapping();
  // Suspensions are counted, so nested users can each open and close their own; the mapping
  // returns with the last resume. The centred margin is (1280 - 1024) / 2 = 128, which makes the
  // change easy to see at x 0.
  SuspendMapping();
  EXPECT_FLOAT_EQ(MapScreenX(0), 0);
  float x = 5, y = 6;
  MapLogicalPointToScreen(&x, &y);
  EXPECT_FLOAT_EQ(x, 5);
  EXPECT_FLOAT_EQ(y, 6);
  EXPECT_FLOAT_EQ(MapPixelX(10), 9.5f);
  EXPECT_TRUE(IsPointOnScreen({1023, 639}));
  EXPECT_FALSE(IsPointOnScreen({1100, 700})) << "the texture's 1024 x 640";
  ResumeMapping();
  EXPECT_FLOAT_EQ(MapScreenX(0), 0) << "one suspension is still open";
  ResumeMapping();
  EXPECT_FLOAT_EQ(MapScreenX(0), 128);
  EXPECT_TRUE(IsPointOnScreen({1100, 700}));
  // One resume too many must leave the counter at 0. If it went to -1, the next suspension would
  // bring it back to 0 and not count.
  ResumeMapping();
  EXPECT_EQ(MappingSuspendCount, 0);
}

TEST_F(ScreenCoordsTest, UnknownTypesMapNothingAndAreAllOnScreen) {
  GetSystemSettings().configFlags |= kConfigFullScreen;
  // Type 9 is none of the known display types. The mapping stays the identity and the on-screen
  // test refuses nothing, even a point far outside the back buffer.
  DisplayGeometry = ComputeDisplayGeometry(9, 1024, 640);
  EXPECT_FLOAT_EQ(MapScreenX(10), 10);
  EXPECT_TRUE(IsPointOnScreen({5000, -5}));
}

}  // namespace
}  // namespace kirto
