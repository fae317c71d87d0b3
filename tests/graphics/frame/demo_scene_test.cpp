// The sample game's first scene, run in the real player headless and read from the frames
// it presented: the background, the character walking across it in front, and the panel
// fading in over both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture/demo.h"
#include "fixture/demo_controls.h"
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


// The sample game's controls played through: the pointer on a choice item lights its hover
// frame, a right click fades the window out and a click brings it back, and the last choice
// loads the save of the second line, from which the game is played to its end again.
TEST(DemoScene, TheChoiceTheRightClickFadeAndTheLoadAtTheEnd) {
  fixture::GameFolder game;
  std::string error;
  ASSERT_TRUE(fixture::BuildDemo(std::filesystem::path(KIRTO_SOURCE_DIR) / "demo", game.path(), &error)) << error;
  std::filesystem::path dump = game.path() / "frames";
  std::filesystem::create_directories(dump);
  const std::filesystem::path input = game.path() / "input.txt";
  std::ofstream(input) << "4000 click 500 560\n5500 click 500 560\n7000 click 500 560\n"
                          "7800 move 512 241\n8200 click 512 241\n"   // the second item
                          "8900 rclick 500 560\n9700 click 500 560\n"  // fade out, then back in
                          "11200 click 500 560\n12700 click 500 560\n14200 click 500 560\n"
                          "21000 move 512 200\n21500 click 512 200\n"  // load the save
                          "23000 click 500 560\n24500 click 500 560\n"
                          "25300 move 512 320\n25700 click 512 320\n"  // the third item
                          "27200 click 500 560\n28700 click 500 560\n30200 click 500 560\n"
                          "37000 move 512 279\n37500 click 512 279\n";  // the end
  // Frames by number stand about 17 ms of the player's time apart.
  auto run = testing::RunPlayer(game.path(),
                                {{"KIRTO_TEST_DUMP_FRAMES", dump.string() + ":470,560,620"},
                                 {"KIRTO_TEST_INPUT", input.string()}},
                                150000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("[KIRTO]"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::exists(game.path() / "save" / "save001.sav"));
  std::vector<uint32_t> hover, hidden, back;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::ReadPng((dump / "frame_00470.png").string(), &hover, &w, &h));
  ASSERT_TRUE(platform::ReadPng((dump / "frame_00560.png").string(), &hidden, &w, &h));
  ASSERT_TRUE(platform::ReadPng((dump / "frame_00620.png").string(), &back, &w, &h));
  // The second item (y 213 to 269) in its hover frame, the first in its normal one.
  EXPECT_EQ(Pixel(hover, 400, 241), fixture::kDemoChoiceHoverFill);
  EXPECT_NE(Pixel(hover, 400, 162), fixture::kDemoChoiceHoverFill);
  // Faded out: the field shows through where the panel stood; then the panel is back.
  EXPECT_EQ(Pixel(hidden, 10, 600), 0xFF46963Cu);
  EXPECT_NE(Pixel(back, 10, 600), 0xFF46963Cu);
}

}  // namespace
}  // namespace kirto
