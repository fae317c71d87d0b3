// Golden frames of the sample character walking and blinking: the sample game's own
// pictures, definition and blink animation, moved by a motion built as the sample
// scenario's beats build it (a step of 100 pixels each half second, bobbing 8 pixels up
// and down), read from the back buffer at three set times of 17 ms frames and compared
// with PNGs in tests/golden within 2 per channel. KIRTO_UPDATE_GOLDENS=1 writes the PNGs
// afresh (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture/demo.h"
#include "fixture/game_folder.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_properties.h"
#include "platform/gfx/png.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using testscene::SceneTest;

constexpr uint32_t kSkin = 0xFFF0C8A0u, kEye = 0xFF302028u;

class GoldenWalkTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    std::string error;
    ASSERT_TRUE(fixture::BuildDemo(std::filesystem::path(KIRTO_SOURCE_DIR) / "demo", game_.path(), &error)) << error;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(game_.path());
    support::ResetGameFolderState(".\\save\\");
  }
  void TearDown() override {
    FreeMotionController(motion_);
    SceneTest::TearDown();
    support::ResetGameFolderState();
    std::filesystem::current_path(previous_);
  }

  // The frame drawn at frame time `ms` after the motion has been updated to it.
  std::vector<uint32_t> FrameAt(int32_t ms) {
    UpdateMotion(motion_, ms);
    RenderFrame(1, 1, 1);
    return BackBuffer();
  }

  void Compare(const std::vector<uint32_t>& frame, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(KIRTO_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
    const char* update = std::getenv("KIRTO_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
      ASSERT_TRUE(platform::WritePng(path.string(), frame.data(), 1024, 640));
      return;
    }
    std::vector<uint32_t> golden;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::ReadPng(path.string(), &golden, &w, &h)) << path;
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 640);
    int off = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      if (!testscene::Near(frame[i], golden[i], 2)) ++off;
    }
    EXPECT_EQ(off, 0) << "pixels more than 2 off " << name;
  }

  fixture::GameFolder game_;
  MotionController* motion_ = nullptr;

 private:
  std::filesystem::path previous_;
};

TEST_F(GoldenWalkTest, TheSampleCharacterWalksAndBlinks) {
  GraphicObject* bg = AddObjectPtr("demo_bg.bmp", -1, 1, 0);
  ASSERT_NE(bg, nullptr);
  SetObjectLayer(bg, kLayerBackground);
  GraphicObject* chara = AddObjectPtr("demo_chara", -1, 2, 0);
  ASSERT_NE(chara, nullptr);
  SetObjectLayer(chara, kLayerCharacter);
  SetObjectPosition(chara, 200, 220, 0);
  ASSERT_TRUE(ObjectHasAnims(chara)) << "the definition gives the character its blink";
  ASSERT_EQ(CountRunningAnmTracks(), 1);

  motion_ = NewMotionController(1);
  ASSERT_NE(motion_, nullptr);
  for (int beat = 0; beat < 4; ++beat) {
    ASSERT_TRUE(AddMotionMove(motion_, 0, chara, 100, 0, 0, 500, 1));
    ASSERT_TRUE(AddMotionMove(motion_, 1, chara, 0, -8, 0, 250, 1));
    ASSERT_TRUE(AddMotionMove(motion_, 1, chara, 0, 8, 0, 250, 1));
  }
  ASSERT_TRUE(StartMotion(motion_, 0, 2000));

  // The eyes' upper half: the pupil while they are open, skin while they are shut.
  auto upperEye = [&](const std::vector<uint32_t>& frame) {
    const int x = static_cast<int>(chara->live.x + 0.5f) + fixture::kDemoEyesX + 12;
    const int y = static_cast<int>(chara->live.y + 0.5f) + fixture::kDemoEyesY + 7;
    return SceneTest::At(frame, x, y);
  };
  // One frame every 17 ms; the blink shuts the eyes on the 91st step for 9 frames.
  const struct {
    int frame;
    float x, y;
    bool shut;
    const char* golden;
  } shots[] = {
      {15, 251, 212.16f, false, "walk_blink_1"},
      {52, 376.8f, 216.288f, false, "walk_blink_2"},
      {94, 519.6f, 216.864f, true, "walk_blink_3"},
  };
  int frame = 0;
  for (const auto& shot : shots) {
    std::vector<uint32_t> pixels;
    for (; frame <= shot.frame; ++frame) pixels = FrameAt(frame * 17);
    SCOPED_TRACE(shot.golden);
    EXPECT_NEAR(chara->live.x, shot.x, 0.01f);
    EXPECT_NEAR(chara->live.y, shot.y, 0.01f);
    EXPECT_EQ(upperEye(pixels), shot.shut ? kSkin : kEye);
    Compare(pixels, shot.golden);
  }
}

}  // namespace
}  // namespace kirto
