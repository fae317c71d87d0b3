// The real player's graphics start-up in a game folder: the first frame it shows, and the
// two ways a device that cannot run the game ends the start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/messages.h"
#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/scenario_assembler.h"
#include "graphics/render/graphics_messages.h"
#include "platform/encoding.h"
#include "platform/gfx/png.h"
#include "support/player_run.h"

namespace kirto {
namespace {

// The name set here is the bracketed text that both tests look for in the player's error output,
// so it must change together with them. ASSERT_TRUE inside a helper returns from the helper alone:
// after a failed assembly the calling test still goes on to run the player, so the first failure
// reported is the one to read.
void WriteGame(const fixture::GameFolder& game, const char* scenario) {
  fixture::WriteGameIni(game, {"graphics run", "", {}});
  std::filesystem::create_directories(game.path() / "save");
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game, scenario, &error)) << error;
}

TEST(PlayerGraphics, StartsShowsItsFirstFrameAndQuits) {
  fixture::GameFolder game;
  WriteGame(game, "wait 100\nquit\n");
  std::filesystem::path frames = game.path() / "frames";
  std::filesystem::create_directories(frames);
  auto run = testing::RunPlayer(game.path(), {{"KIRTO_TEST_DUMP_FRAMES", frames.string() + ":1"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Exit code 0 does not prove a good start, because the next test gets 0 from start-ups that
  // failed. The missing captions are what tell the two apart, one for messages under the game's
  // name and one for those under the player's own.
  EXPECT_EQ(run.err.find("[graphics run]"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("[KIRTO]"), std::string::npos) << run.err;
  std::vector<uint32_t> frame;
  int width = 0, height = 0;
  ASSERT_TRUE(platform::ReadPng((frames / "frame_00001.png").string(), &frame, &width, &height));
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 640);
  // The whole pixel is compared, alpha included, so all 655360 pixels must be opaque black.
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFF000000u), 1024 * 640) << "a black first frame";
}

TEST(PlayerGraphics, DeviceFailuresEndTheStartUp) {
  // The message constants are held in code page 932 and the run's output is searched as UTF-8, so
  // both are converted before the search.
  std::string window_error = "[KIRTO]: " + platform::Cp932ToUtf8(kMessageWindowFailed);
  std::string cannot_show = "[graphics run]: " + platform::Cp932ToUtf8(kMessageDeviceCannotShowGame);
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool device_message;
  } cases[] = {
      {"no Direct3D: silent", {{"KIRTO_TEST_GFX_FAULTS", "direct3d"}}, false},
      {"textures too small: silent", {{"KIRTO_TEST_GFX_CAPS", "maxtex=512"}}, false},
      // Only 4-bit textures: the probe's ramp does not come back.
      {"the probe fails: the device's message",
       {{"KIRTO_TEST_GFX_CAPS", "notexture=21,notexture=25,notexture=22,notexture=24,notexture=30,notexture=20,"
                                "notexture=23"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::GameFolder game;
    WriteGame(game, "quit\n");
    auto run = testing::RunPlayer(game.path(), c.env);
    EXPECT_EQ(run.exit_code, 0);
    size_t device = run.err.find(cannot_show);
    size_t window = run.err.find(window_error);
    EXPECT_EQ(device != std::string::npos, c.device_message) << run.err;
    EXPECT_NE(window, std::string::npos) << run.err;
    // The order is checked only where both messages are expected. In a silent case `device` is
    // npos, the largest size_t, and would fail the comparison.
    if (c.device_message) {
      EXPECT_LT(device, window);
    }
  }
}

}  // namespace
}  // namespace kirto
