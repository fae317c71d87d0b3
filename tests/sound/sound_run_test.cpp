// The whole player with the capture tap: what a scenario starts is what the device plays.
#include <gtest/gtest.h>

#include <algorithm>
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

// A music, an effect and the voice of id -2 from one scenario, each on its own tone, so
// that the capture can be read part by part: each must start at its time after the music
// and hold its level over the others.
TEST(SoundRun, MusicEffectAndVoiceEachAtTheirTimeAndLevel) {
  fixture::GameFolder game;
  fixture::WriteGameIni(game, {"sound run", "", {}});
  std::filesystem::create_directories(game.path() / "save");
  game.Write("bgm/hum.ogg", fixture::OggTone(440, 1.0, 44100, 2, 0.2));
  game.Write("BGM.ini", std::string("[hum]\nis_ogg=1\nogg_loop_src=hum.ogg\n"));
  game.Write("se/ping.ogg", fixture::OggTone(1760, 0.6, 44100, 1, 0.2));
  game.Write("voice/hello.ogg", fixture::OggTone(660, 0.6, 44100, 1, 0.2));
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game, R"(
      0x00101902 5000          ; the voice of id -2 at half volume (-6 dB)
      0x05000003 "hum" 1
      wait 1000
      0x05010004 "ping" 0 3
      wait 1000
      0x05040002 "hello"
      wait 2000                ; the voice and its end, with room for the music starting late
      quit
  )", &error)) << error;
  std::filesystem::path capture = game.path() / "capture.wav";
  auto run = testing::RunPlayer(game.path(),
                                {{"KIRTO_TEST_AUDIO_CAPTURE", capture.string()}, {"KIRTO_TEST_VIRTUAL_CLOCK", ""}}, 30000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<int16_t> out = ReadCapture(capture);
  size_t start = 0;
  while (start < out.size() && std::abs(out[start]) < 200) ++start;
  start -= start % 2;
  const size_t window = 4410;  // 0.1 s: a whole number of periods of every tone here
  const size_t windows = (out.size() - start) / 2 / window;
  ASSERT_GE(windows, 30u) << "the capture holds less than the scenario played";
  // The RMS of one tone in a window of the left channel, in dB against a sine of 0.2 of
  // full scale; a sine of amplitude a gives a Goertzel power of a * a / 4.
  auto db = [&](size_t w, double freq) {
    double power = testing::TonePower(out.data() + start + w * window * 2, window, 2, freq, 44100);
    return 20 * std::log10(std::max(2 * std::sqrt(power), 1e-6) / 0.2);
  };
  // The first window a tone is heard in, as the time after the music began (s).
  auto onset = [&](double freq) {
    for (size_t w = 0; w < windows; ++w) {
      if (db(w, freq) > -20) return static_cast<double>(w) / 10;
    }
    return -1.0;
  };
  const double effect_at = onset(1760), voice_at = onset(660);
  EXPECT_NEAR(effect_at, 1.0, 0.35);
  EXPECT_NEAR(voice_at, 2.0, 0.35);
  // Each level taken inside its sound, clear of its edges; the music loops throughout.
  EXPECT_NEAR(db(5, 440), 0.0, 0.5);
  const auto in = [](double at) { return static_cast<size_t>(at * 10 + 0.5); };
  EXPECT_NEAR(db(in(effect_at) + 2, 1760), 0.0, 0.5);
  EXPECT_NEAR(db(in(effect_at) + 2, 440), 0.0, 0.5) << "the effect leaves the music as it was";
  EXPECT_NEAR(db(in(voice_at) + 2, 660), 20 * std::log10(0.5), 0.5);
  EXPECT_NEAR(db(in(voice_at) + 2, 440), 0.0, 0.5) << "the voice of id -2 does not duck the music";
  // The effect played once: gone well before the voice begins.
  EXPECT_LT(db(in(effect_at) + 8, 1760), -30.0);
  EXPECT_LT(db(in(voice_at) + 8, 660), -30.0) << "the voice ended with its file";
}

}  // namespace
}  // namespace kirto
