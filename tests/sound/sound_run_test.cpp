// The whole player with the capture tap: what a scenario starts is what the device plays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/ogg_files.h"
#include "fixture/scenario_assembler.h"
#include "sound/sound_harness.h"
#include "support/player_run.h"

namespace kirto {
namespace {

std::vector<int16_t> ReadCapture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return samples;
}

TEST(SoundRun, MusicFromBgmIniReachesTheDeviceInOrderAtItsLevel) {
  fixture::GameFolder game;
  fixture::WriteGameIni(game, {"sound run", "", {}});
  std::filesystem::create_directories(game.path() / "save");
  game.Write("bgm/in.ogg", fixture::OggTone(440, 0.8, 44100, 2));
  game.Write("bgm/lp.ogg", fixture::OggTone(880, 0.8, 44100, 2));
  game.Write("BGM.ini", std::string("[tune]\nis_ogg=1\nogg_intro_src=in.ogg\nogg_loop_src=lp.ogg\nlcount=0\n"));
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game, R"(
      0x05000003 "tune" 0
      wait 2500
      quit
  )", &error)) << error;
  std::filesystem::path capture = game.path() / "capture.wav";
  // On the real clock: the device plays in real time, and the scenario must wait for it.
  auto run = testing::RunPlayer(game.path(),
                                {{"KIRTO_TEST_AUDIO_CAPTURE", capture.string()}, {"KIRTO_TEST_VIRTUAL_CLOCK", ""}}, 30000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<int16_t> out = ReadCapture(capture);
  // The music begins with the first sound heard.
  size_t start = 0;
  while (start < out.size() && std::abs(out[start]) < 200) ++start;
  start -= start % 2;
  ASSERT_GT(out.size(), start + 2 * 44100 * 3 / 2) << "the capture holds less than the piece";
  auto tone = [&](double at_s) {
    size_t from = start + static_cast<size_t>(at_s * 44100) * 2;
    return testing::StrongestTone(out.data() + from, 4410, 2, {440, 880}, 44100);
  };
  auto db = [&](double at_s) {
    size_t from = start + static_cast<size_t>(at_s * 44100) * 2;
    double rms = testing::Rms(out.data() + from, 8820, 2);
    return 20 * std::log10(rms / (0.5 / std::sqrt(2.0) * 32767));
  };
  EXPECT_EQ(tone(0.2), 0);
  EXPECT_EQ(tone(0.5), 0);
  EXPECT_EQ(tone(1.0), 1);
  EXPECT_EQ(tone(1.3), 1);
  EXPECT_EQ(tone(1.8), -1) << "the piece ended after its loop part";
  EXPECT_NEAR(db(0.3), 0.0, 0.5);
  EXPECT_NEAR(db(1.1), 0.0, 0.5);
}

}  // namespace
}  // namespace kirto
