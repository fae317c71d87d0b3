// A movie object's sound through the player's sound device (the manual device, with the test
// standing in for the sound thread): its level and tone, the movie volume and the mute, a
// pause, a caller that stops asking, the end and the loop of a clip, and clips or players
// without sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fixture/movie_files.h"
#include "graphics/effects/movie_object_fixture.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "platform/audio_test.h"
#include "platform/clock.h"
#include "save/system_settings.h"
#include "sound/sound_harness.h"
#include "sound/sound_thread.h"

namespace kirto {
namespace {

using testmovie::kBlue;
using testmovie::kGreen;
using testmovie::kRed;

constexpr int kRate = 44100;
constexpr int kStepMs = 20;
constexpr size_t kStepFrames = kRate * kStepMs / 1000;
// A full-scale sine at half amplitude.
constexpr double kLevel = 0.5 * 32767.0 / 1.41421356;

// Twenty frames at 10 a second: a 500 Hz tone for the first second, 1000 Hz for the second.
std::vector<uint8_t> ToneClip(int rate = kRate, int channels = 2) {
  return fixture::WriteMovieClipWithSound(64, 48, std::vector<uint32_t>(20, kBlue), 10, {{500, 1.0}, {1000, 1.0}},
                                          rate, channels);
}

class MovieSoundTest : public testmovie::MovieObjectTest {
 protected:
  void SetUp() override {
    // The clip's clock and the device's mixing go step by step together.
    platform::UseVirtualClock(true, 1000);
    platform::audiotest::UseManualDevice(true);
    MovieObjectTest::SetUp();
    AttachSoundThreadToCaller();
    ASSERT_EQ(BeginSoundThreadWork(nullptr), 0u);
    GetSystemSettings().movieVolume = 10000;
    game_.Write("movie/tone.avi", ToneClip());
  }
  void TearDown() override {
    // Objects and library first, as at shutdown; the library then holds no device.
    MovieObjectTest::TearDown();
    EndSoundThreadWork();
    DetachSoundThreadFromCaller();
    platform::audiotest::UseManualDevice(false);
    platform::UseVirtualClock(false);
  }

  // A movie object (id 7) of the clip; each definition gets a name of its own, since
  // definitions are read once.
  MoviePlayer* AddMovie(const std::string& source, bool loop = false) {
    std::string name = "mv" + std::to_string(++definitions_);
    Define(name, source, false, loop);
    uint32_t id = AddObject(name.c_str(), 0, 7, 0);
    EXPECT_NE(id, 0u);
    GraphicObject* o = FindObjectById(7);
    return o != nullptr ? o->movie : nullptr;
  }

  // `ms` of play in 20 ms steps: the device mixes a step, the clock moves on by it, and the
  // movie is drawn (its texture asked for) unless the caller stalls. The mixed stereo
  // samples.
  std::vector<int16_t> Play(MoviePlayer* p, int ms, bool draw = true) {
    std::vector<int16_t> out;
    for (int t = 0; t < ms; t += kStepMs) {
      platform::audiotest::Render(kStepFrames, &out);
      platform::Sleep(kStepMs);
      if (draw && p != nullptr) GetMovieTexture(p);
    }
    return out;
  }

  // The left channel of frames [from_ms, to_ms) of a capture.
  struct Span {
    const int16_t* samples;
    size_t count;
  };
  static Span Part(const std::vector<int16_t>& s, int from_ms, int to_ms) {
    size_t from = static_cast<size_t>(from_ms) * kRate / 1000, to = static_cast<size_t>(to_ms) * kRate / 1000;
    to = std::min(to, s.size() / 2);
    from = std::min(from, to);
    return {s.data() + from * 2, to - from};
  }
  int definitions_ = 0;
  static double Level(const std::vector<int16_t>& s, int from_ms, int to_ms) {
    Span p = Part(s, from_ms, to_ms);
    return testing::Rms(p.samples, p.count, 2);
  }
  // 0 for 500 Hz, 1 for 1000 Hz, -1 for silence.
  static int Tone(const std::vector<int16_t>& s, int from_ms, int to_ms) {
    Span p = Part(s, from_ms, to_ms);
    return testing::StrongestTone(p.samples, p.count, 2, {500, 1000}, kRate);
  }
  static int Peak(const std::vector<int16_t>& s, int from_ms, int to_ms) {
    Span p = Part(s, from_ms, to_ms);
    int peak = 0;
    for (size_t i = 0; i < p.count; ++i) peak = std::max(peak, std::abs(static_cast<int>(p.samples[i * 2])));
    return peak;
  }
};

TEST_F(MovieSoundTest, AClipPlaysItsToneAtItsLevelWhateverItsRateAndChannels) {
  struct Case {
    int rate, channels;
  } cases[] = {{44100, 2}, {22050, 1}, {48000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    std::string name = "rated" + std::to_string(c.rate) + ".avi";
    game_.Write("movie/" + name, ToneClip(c.rate, c.channels));
    MoviePlayer* p = AddMovie(name);
    ASSERT_NE(p, nullptr);
    std::vector<int16_t> out = Play(p, 300);
    EXPECT_EQ(Tone(out, 0, 300), 0);
    EXPECT_NEAR(Level(out, 20, 300), kLevel, kLevel * 0.05);
    DestroyAllObjects();
  }
}

TEST_F(MovieSoundTest, TheMovieVolumeScalesTheSoundAndTheMuteSilencesItAtOnce) {
  MoviePlayer* p = AddMovie("tone.avi");
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(Level(Play(p, 100), 20, 100), kLevel, kLevel * 0.05);
  // 5000 is -602 hundredths of a decibel: half the amplitude, the sound already written too.
  SetMovieVolume(nullptr, 5000);
  EXPECT_NEAR(Level(Play(p, 100), 0, 100), kLevel / 2, kLevel * 0.03);
  MuteAllMovies(1);
  EXPECT_EQ(Peak(Play(p, 100), 0, 100), 0);
  MuteAllMovies(0);
  EXPECT_NEAR(Level(Play(p, 100), 0, 100), kLevel / 2, kLevel * 0.03);
}

TEST_F(MovieSoundTest, APauseStopsTheSoundAndResumingGoesOnFromWhereItStopped) {
  MoviePlayer* p = AddMovie("tone.avi");
  ASSERT_NE(p, nullptr);
  Play(p, 600);
  PauseAllMovies(1);
  EXPECT_EQ(Peak(Play(p, 1000), 0, 1000), 0);
  PauseAllMovies(0);
  // The clip goes on at 0.6 s: the first tone for 0.4 s more, then the second.
  std::vector<int16_t> out = Play(p, 800);
  EXPECT_EQ(Tone(out, 0, 360), 0);
  EXPECT_NEAR(Level(out, 0, 360), kLevel, kLevel * 0.05);
  EXPECT_EQ(Tone(out, 440, 800), 1);
}

TEST_F(MovieSoundTest, AStalledCallerHearsSilenceRatherThanOldSoundAndThenTheClipInStep) {
  MoviePlayer* p = AddMovie("tone.avi");
  ASSERT_NE(p, nullptr);
  Play(p, 100);
  // Nothing asks for the movie for a whole second: what was written ahead plays out, then
  // silence; the buffer never goes round to sound it played before.
  std::vector<int16_t> stalled = Play(p, 1000, false);
  EXPECT_EQ(Tone(stalled, 0, 100), 0);
  EXPECT_EQ(Peak(stalled, 250, 1000), 0);
  // The next draw finds the clip at 1.1 s and the sound joins it there.
  std::vector<int16_t> out = Play(p, 300);
  EXPECT_EQ(Tone(out, 40, 300), 1);
  EXPECT_NEAR(Level(out, 40, 300), kLevel, kLevel * 0.05);
}

TEST_F(MovieSoundTest, AClipEndingOrDestroyedLeavesSilenceAndALoopStartsItsSoundOver) {
  MoviePlayer* p = AddMovie("tone.avi");
  ASSERT_NE(p, nullptr);
  std::vector<int16_t> out = Play(p, 2400);
  EXPECT_EQ(Tone(out, 1700, 1980), 1);
  EXPECT_EQ(p->playing, 0);
  EXPECT_EQ(Peak(out, 2100, 2400), 0);
  DestroyAllObjects();

  p = AddMovie("tone.avi", true);
  ASSERT_NE(p, nullptr);
  out = Play(p, 2300);
  EXPECT_EQ(Tone(out, 1700, 1980), 1);
  EXPECT_EQ(Tone(out, 2060, 2300), 0);
  EXPECT_NEAR(Level(out, 2060, 2300), kLevel, kLevel * 0.05);
  DestroyAllObjects();
  EXPECT_EQ(Peak(Play(nullptr, 200), 0, 200), 0);
}

TEST_F(MovieSoundTest, AClipWithoutSoundOrWithSoundFFmpegCannotDecodePlaysItsPictureSilent) {
  // The sound stream's format tag made one that no decoder knows.
  std::vector<uint8_t> odd =
      fixture::WriteMovieClipWithSound(64, 48, {kRed, kGreen, kBlue}, 10, {{500, 0.3}});
  std::string bytes(odd.begin(), odd.end());
  size_t format = bytes.find("strf", bytes.find("auds"));
  ASSERT_NE(format, std::string::npos);
  odd[format + 8] = 0x77;
  odd[format + 9] = 0x77;
  game_.Write("movie/odd.avi", odd);
  for (const char* clip : {"rgb.avi", "odd.avi"}) {
    SCOPED_TRACE(clip);
    ASSERT_NE(AddMovie(clip), nullptr);
    EXPECT_TRUE(Near(Shown(), kRed)) << std::hex << Shown();
    std::vector<int16_t> out;
    platform::audiotest::Render(kRate / 10, &out);
    platform::Sleep(100);
    EXPECT_TRUE(Near(Shown(), kGreen)) << std::hex << Shown();
    platform::audiotest::Render(kRate / 10, &out);
    EXPECT_EQ(Peak(out, 0, 200), 0);
    DestroyAllObjects();
  }
}

}  // namespace
}  // namespace kirto
