// The sample game's first scene, run in the real player headless and read from the frames
// it presented: the background, the character walking across it in front, and the panel
// fading in over both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture/demo.h"
#include "fixture/game_folder.h"
#include "platform/gfx/png.h"
#include "support/player_run.h"

namespace kirto {
namespace {

uint32_t Pixel(const std::vector<uint32_t>& f, int x, int y) { return f[static_cast<size_t>(y) * 1024 + x] | 0xFF000000u; }

TEST(DemoScene, TheFirstSceneIsLayeredAndMoves) {
  fixture::GameFolder game;
  std::string error;
  ASSERT_TRUE(fixture::BuildDemo(std::filesystem::path(KIRTO_SOURCE_DIR) / "demo", game.path(), &error)) << error;
  std::filesystem::path dump = game.path() / "frames";
  std::filesystem::create_directories(dump);
  auto run = testing::RunPlayer(game.path(),
                                {{"KIRTO_TEST_DUMP_FRAMES", dump.string() + ":10,100"},
                                 {"KIRTO_TEST_INPUT", fixture::WriteDemoClicks(game.path()).string()}},
                                100000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<uint32_t> early, later;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::ReadPng((dump / "frame_00010.png").string(), &early, &w, &h));
  ASSERT_EQ(w, 1024);
  ASSERT_TRUE(platform::ReadPng((dump / "frame_00100.png").string(), &later, &w, &h));
  // The sky at the top, exactly as the background has it.
  EXPECT_EQ(Pixel(early, 10, 0), 0xFF3C6EDCu);
  // The character's head at (200, 220) + (100, 60) before it walked, and 300 pixels on
  // after three beats.
  EXPECT_EQ(Pixel(early, 300, 280), 0xFFF0C8A0u);
  EXPECT_EQ(Pixel(later, 600, 280), 0xFFF0C8A0u);
  EXPECT_NE(Pixel(later, 300, 280), 0xFFF0C8A0u);
  // The panel is clear at first and darkens the field once it has faded in.
  EXPECT_EQ(Pixel(early, 10, 600), 0xFF46963Cu);
  EXPECT_NE(Pixel(later, 10, 600), Pixel(early, 10, 600));
}

}  // namespace
}  // namespace kirto
