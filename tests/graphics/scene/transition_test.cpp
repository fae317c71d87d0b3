// Screen transitions drawn from the captures, probed on the virtual clock with a red old
// scene and a blue new one.
#include "graphics/scene/transition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/frame_clock.h"
#include "fixture/game_folder.h"
#include "fixture/image_files.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/screen_tiles.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using testscene::SceneTest;

class TransitionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    red_ = AddPicture(std::vector<uint32_t>(1024 * 640, 0xFFFF0000), 1024, 640, 10, 0, 0);
    RenderFrame(0, 1, 0);
    SnapshotObjects();
    DeleteObject(red_);
    AddPicture(std::vector<uint32_t>(1024 * 640, 0xFF0000FF), 1024, 640, 11, 0, 0);
  }
  void TearDown() override {
    if (GetTransitionState().kind != 0) EndTransition();
    SceneTest::TearDown();
  }
  // The blue share (0-255) at a point of the frame drawn at elapsed.
  std::vector<uint32_t> DrawAt(int32_t start, int32_t elapsed) {
    EXPECT_EQ(UpdateTransition(start, start + elapsed), 0);
    return BackBuffer();
  }
  static int Blue(const std::vector<uint32_t>& f, int x, int y) { return static_cast<int>(f[y * 1024 + x] & 0xFF); }
  static int Red(const std::vector<uint32_t>& f, int x, int y) {
    return static_cast<int>((f[y * 1024 + x] >> 16) & 0xFF);
  }
  GraphicObject* red_ = nullptr;
};

TEST_F(TransitionTest, KindsAtTheirProbes) {
  struct Probe {
    int32_t type, duration, elapsed;
    int x, y;
    int blue;  // expected blue, within 3; red is 255 - blue
  } probes[] = {
      {1, 400, 0, 500, 300, 0},
      {1, 400, 200, 500, 300, 128},  // about half of each
      {1, 400, 400, 500, 300, 255},  // the duration itself still draws
      {8, 1056, 528, 100, 300, 255},  // soft wipe rightward: front at 528
      {8, 1056, 528, 512, 300, 124},  // the 32-pixel ramp: 8 x (F - x) at the pixel centre 512.5
      {8, 1056, 528, 600, 300, 0},
      {9, 1056, 528, 900, 300, 255},  // leftward: opaque right of 528
      {9, 1056, 528, 512, 300, 128},
      {10, 672, 336, 500, 100, 255},  // downward: front at 336
      {10, 672, 336, 500, 500, 0},
      {20, 640, 320, 500, 100, 255},  // push down: the new scene's lower half on top
      {20, 640, 320, 500, 500, 0},
      {23, 1024, 512, 700, 300, 255},  // push left
      {23, 1024, 512, 300, 300, 0},
      {2, 560, 280, 500, 10, 255},     // blinds, s = 28: solid down to f - 224 = 224
      {6, 255, 255, 500, 300, 255},    // zoom out at its end: the old scene gone
      {7, 255, 255, 500, 300, 255},    // zoom in at its end
      {30, 400, 400, 500, 300, 255},   // wave at its end: only the new scene
      {30, 400, 0, 500, 300, 0},       // and at its start only the old
      {12, 1600, 1600, 600, 300, 255}, // spiral complete
      {22, 0, 0, 500, 300, 255},       // no duration: the end state, not rectangles off the screen
      {30, 0, 0, 500, 300, 255},       // the wave without a duration stands at its end
  };
  for (const Probe& p : probes) {
    int32_t start = BeginTransition(p.type, p.duration, 0, 0);
    std::vector<uint32_t> f = DrawAt(start, p.elapsed);
    EXPECT_NEAR(Blue(f, p.x, p.y), p.blue, 3) << "type " << p.type << " at " << p.elapsed << " (" << p.x << "," << p.y << ")";
    EXPECT_NEAR(Red(f, p.x, p.y), 255 - p.blue, 3) << "type " << p.type << " at " << p.elapsed;
    EndTransition();
  }
}

TEST_F(TransitionTest, EndsAfterTheDurationWithTheLiveScene) {
  int32_t start = BeginTransition(1, 300, 0, 0);
  EXPECT_EQ(UpdateTransition(start, start + 300), 0);
  EXPECT_EQ(UpdateTransition(start, start + 301), 1);
  EndTransition();
  EXPECT_EQ(GetTransitionState().kind, 0u);
  std::vector<uint32_t> f = BackBuffer();
  EXPECT_EQ(f[300 * 1024 + 500] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(TransitionTest, KindsWithoutDrawingShowNothingNewUntilTheirEnd) {
  int32_t start = BeginTransition(99, 300, 0, 0);
  BeginFrame();
  EndFrame(0);  // a black frame: anything the transition drew would show
  EXPECT_EQ(UpdateTransition(start, start + 150), 0);
  EXPECT_EQ(BackBuffer()[300 * 1024 + 500] & 0xFFFFFF, 0u);
  EXPECT_EQ(UpdateTransition(start, start + 301), 1);
}

TEST_F(TransitionTest, SpiralWithoutItsTableDrawsTheOldScene) {
  std::vector<SpiralCell> kept = SpiralTable;
  SpiralTable.clear();
  for (int32_t type : {12, 13}) {
    int32_t start = BeginTransition(type, 400, 0, 0);
    std::vector<uint32_t> f = DrawAt(start, 400);
    EXPECT_EQ(Red(f, 500, 300), 255) << type;
    EndTransition();
  }
  SpiralTable = kept;
}

TEST_F(TransitionTest, ProgressKeepsToItsRange) {
  EXPECT_EQ(TransitionLevel(200, 400), 128u);
  EXPECT_EQ(TransitionLevel(900, 400), 255u);
  EXPECT_EQ(TransitionLevel(0, 0), 255u);
  EXPECT_EQ(TransitionPosition(640, 0, 0), 640);
  EXPECT_EQ(TransitionPosition(640, 320, 640), 320);
  EXPECT_EQ(TransitionPosition(640, 700, 640), 640);
}

// A ramp rule smaller than the screen, so that its edges are repeated rather than read past.
TEST_F(TransitionTest, RuleTransitionFollowsTheRampImage) {
  fixture::GameFolder game;
  fixture::TestImage ramp;
  ramp.width = 256;
  ramp.height = 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 256; ++x) ramp.pixels.push_back(0xFF000000u | static_cast<uint32_t>(x) * 0x010101u);
  }
  std::vector<uint8_t> file;
  ASSERT_TRUE(fixture::EncodeEp(ramp, {}, &file));
  game.Write("graph/rule.epa", file);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(game.path());
  support::ResetGameFolderState(".\\save\\");
  EXPECT_EQ(BeginRuleTransition("nothing", 255, 0), 0);
  EXPECT_EQ(GetTransitionState().kind, 0u);
  int32_t start = BeginRuleTransition("rule", 255, 0);  // found with ".epa" appended
  EXPECT_EQ(GetTransitionState().kind, kTransitionRule);
  std::vector<uint32_t> f = DrawAt(start, 0);
  EXPECT_GE(Red(f, 10, 300), 254);  // the blend keeps 8 bits
  EXPECT_GE(Red(f, 1000, 300), 254);  // the blend keeps 8 bits
  f = DrawAt(start, 128);
  // Half way the two ends of the ramp stand on different sides.
  EXPECT_NE(Blue(f, 10, 300) > 128, Blue(f, 250, 300) > 128);
  f = DrawAt(start, 255);
  EXPECT_GE(Blue(f, 10, 300), 254);  // the blend keeps 8 bits
  EXPECT_GE(Blue(f, 1000, 600), 254);  // the blend keeps 8 bits
  EndTransition();
  EXPECT_TRUE(GetTransitionState().workPixels.empty());
  support::ResetGameFolderState();
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace kirto
