// A lost device in the real player, headless on the virtual clock, read from the frames it
// presented: a scene of a background, an object and a line of text cross-fades to a new
// background; the device is lost half way through the cross-fade and again once the scene
// stands still. The player resets it and goes on drawing the same pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixture/font_files.h"
#include "fixture/game_folder.h"
#include "fixture/image_files.h"
#include "fixture/ini_writer.h"
#include "fixture/scenario_assembler.h"
#include "platform/gfx/png.h"
#include "support/player_run.h"

namespace kirto {
namespace {

constexpr uint32_t kOldBackground = 0xFFC82828u;  // (200, 40, 40)
constexpr uint32_t kNewBackground = 0xFF2828C8u;  // (40, 40, 200)
constexpr uint32_t kMark = 0xFF30D030u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kSize = 24;

// Presents of the run: the window's first paint, about 30 frames of the old scene, the
// cross-fade over about 118 frames, then the new scene standing still.
constexpr int kLossInFade = 80;
constexpr int kLossWhenStill = 200;
constexpr int kLate = 250;

fixture::TestImage Solid(int w, int h, uint32_t colour) {
  fixture::TestImage image{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, colour)};
  return image;
}

// "あ" fills its whole cell, so that its centre shows the text colour.
std::vector<uint8_t> Font() {
  fixture::FontDataGlyph glyph{0xA082, std::vector<uint8_t>(kSize * kSize, 255)};
  return fixture::WriteFontData({kSize, kSize / 2}, {glyph});
}

void MakeGame(const fixture::GameFolder& game) {
  fixture::WriteGameIni(game, {"device loss run", "", {}});
  std::filesystem::create_directories(game.path() / "save");
  game.Write("graph/old_bg.bmp", fixture::WriteBmp(Solid(1024, 640, kOldBackground), 24));
  game.Write("graph/new_bg.bmp", fixture::WriteBmp(Solid(1024, 640, kNewBackground), 24));
  game.Write("graph/mark.bmp", fixture::WriteBmp(Solid(100, 100, kMark), 24));
  game.Write("fontdata.002", Font());
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game,
                                        "0x04000004 1 \"old_bg.bmp\" -1\n"
                                        "0x04001003 1 1\n"
                                        "0x04000004 2 \"mark.bmp\" -1\n"
                                        "0x04001003 2 4\n"
                                        "0x04000304 2 300 100\n"
                                        "textbox 1 100 400 120 56 24 24 32 0xFFFFFF 2\n"
                                        "print 1 `あ`\n"
                                        "wait 500\n"
                                        "0x04000102 1\n"
                                        "0x04000004 1 \"new_bg.bmp\" -1\n"
                                        "0x04001003 1 1\n"
                                        "0x80010004 1 2000 0\n"
                                        "wait 4000\n"
                                        "quit\n",
                                        &error))
      << error;
}

struct Frames {
  std::filesystem::path folder;
  std::map<int, std::vector<uint32_t>> by_number;
  const std::vector<uint32_t>& operator[](int n) {
    auto found = by_number.find(n);
    if (found != by_number.end()) return found->second;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%05d.png", n);
    EXPECT_TRUE(platform::ReadPng((folder / name).string(), &pixels, &w, &h)) << folder / name;
    if (w != 1024 || h != 640) pixels.assign(1024 * 640, 0);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return by_number.emplace(n, std::move(pixels)).first->second;
  }
};

uint32_t At(const std::vector<uint32_t>& f, int x, int y) { return f[static_cast<size_t>(y) * 1024 + x]; }
int Channel(uint32_t c, int shift) { return static_cast<int>(c >> shift & 0xFF); }

// Runs the game once, with the device lost after the given presents (none when empty).
Frames RunGame(const fixture::GameFolder& game, const std::string& name, const std::string& losses) {
  Frames frames{game.path() / name, {}};
  std::filesystem::create_directories(frames.folder);
  std::string dumps;
  for (int n : {20, kLossInFade, kLossInFade + 1, kLossWhenStill, kLossWhenStill + 1, kLate})
    dumps += (dumps.empty() ? "" : ",") + std::to_string(n);
  std::map<std::string, std::string> env{{"KIRTO_TEST_DUMP_FRAMES", frames.folder.string() + ":" + dumps}};
  if (!losses.empty()) env["KIRTO_TEST_DEVICE_LOSS"] = losses;
  auto run = testing::RunPlayer(game.path(), env, 60000);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("[KIRTO]"), std::string::npos) << run.err;
  return frames;
}

TEST(DeviceLossRun, TheSceneComesBackAfterALossInACrossFadeAndWhenStill) {
  fixture::GameFolder game;
  MakeGame(game);
  Frames clean = RunGame(game, "clean", "");
  Frames lossy = RunGame(game, "lossy", std::to_string(kLossInFade) + "," + std::to_string(kLossWhenStill));
  if (::testing::Test::HasFailure()) return;

  // The old scene as the loss run drew it before anything was lost.
  const auto& before = lossy[20];
  EXPECT_EQ(At(before, 10, 10), kOldBackground);
  EXPECT_EQ(At(before, 350, 150), kMark);
  EXPECT_EQ(At(before, 112, 412), kWhite);
  EXPECT_EQ(before, clean[20]);

  // Half way through the cross-fade: the first frame after the reset blends the old
  // background (recaptured, not lost with the device) into the new one. Had the old
  // picture been lost, black would show through and red fall below the new background's.
  const auto& faded = lossy[kLossInFade];
  const auto& resumed = lossy[kLossInFade + 1];
  for (const auto* f : {&faded, &resumed}) {
    uint32_t c = At(*f, 10, 10);
    EXPECT_GT(Channel(c, 16), 40 + 10) << std::hex << c;
    EXPECT_LT(Channel(c, 16), 200 - 10) << std::hex << c;
    EXPECT_GT(Channel(c, 0), 40 + 10) << std::hex << c;
    EXPECT_LT(Channel(c, 0), 200 - 10) << std::hex << c;
    EXPECT_EQ(Channel(c, 16) + Channel(c, 0), 240) << "old and new weighted to one: " << std::hex << c;
    EXPECT_EQ(At(*f, 350, 150), kMark);
    EXPECT_EQ(At(*f, 112, 412), kWhite);
  }
  EXPECT_GE(Channel(At(faded, 10, 10), 16), Channel(At(resumed, 10, 10), 16)) << "the fade went on, not back";

  // Once the scene stands still, the frame after the reset is the frame before it, pixel
  // for pixel, and the end is what the run without a loss shows.
  const auto& still = lossy[kLossWhenStill];
  EXPECT_EQ(At(still, 10, 10), kNewBackground);
  EXPECT_EQ(At(still, 350, 150), kMark);
  EXPECT_EQ(At(still, 112, 412), kWhite);
  EXPECT_TRUE(still == lossy[kLossWhenStill + 1]) << "the same still frame after the reset";
  EXPECT_TRUE(lossy[kLate] == clean[kLate]) << "the same end as without a loss";
  EXPECT_TRUE(still == clean[kLossWhenStill]);
}

}  // namespace
}  // namespace kirto
