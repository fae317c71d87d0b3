/*
 * Drives the sound effect channels through the sound thread's messages and judges them by what is
 * heard. A test writes an effect file into the game folder, loads it under an id, plays it, and
 * lets Run advance time while the output gathers in out_. RmsAt then measures loudness over a
 * stretch of milliseconds, and Track tells which of several pitches sounds. Channel state is read
 * directly where the output cannot show it, such as which channel an id was given.
 */
#include "sound/effect_channel.h"

#include <string>
#include <vector>

#include "fixture/ogg_files.h"
#include "fixture/wav_files.h"
#include "sound/stream_harness.h"

namespace kirto {
namespace {

class EffectTest : public testing::StreamTest {
 protected:
  // A mono 16-bit WAV effect of `seconds` at 22,050 Hz.
  void WriteEffect(const std::string& name, double freq, double seconds, int rate = 22050) {
    auto frames = static_cast<uint32_t>(seconds * rate);
    game_.Write("se/" + name + ".wav", fixture::WritePcmWav(fixture::SineTone(freq, rate, frames), 1, rate));
  }
  // A handler result of 0 is not enough: the id must also have a channel with a buffer. Tests
  // assert on this, because they go on to dereference FindEffectChannel(id).
  bool Load(const char* name, int32_t id) {
    return HandleSoundMessage(kSoundLoadEffect, reinterpret_cast<platform::WPARAM>(name), id) == 0 &&
           FindEffectChannel(id) != nullptr && FindEffectChannel(id)->buffer != nullptr;
  }
  void Play(int32_t id, bool loop) { Send(kSoundPlayEffect, loop ? 1 : 0, id); }
  int ChannelOf(int32_t id) {
    auto& all = GetEffectChannels();
    for (int i = 0; i < kEffectChannelCount; ++i) {
      // An id counts only where a buffer is loaded, so an empty channel cannot match by its id
      // field.
      if (all[i].buffer != nullptr && all[i].id == id) return i;
    }
    return -1;
  }
};

TEST_F(EffectTest, ChannelChoiceFollowsTheIdAndTheIdleChannels) {
  WriteEffect("a", 440, 5.0);
  WriteEffect("b", 880, 5.0);
  ASSERT_TRUE(Load("a", 3));
  Play(3, true);
  // A direct id replaces its channel even while it plays.
  ASSERT_TRUE(Load("b", 3));
  EXPECT_FALSE(GetEffectChannels()[3].playing);
  EXPECT_EQ(ChannelOf(3), 3);

  // Looping keeps channels 0 to 7 busy for good, which leaves 8 as the one place for id 20.
  for (int id = 0; id < 8; ++id) {
    ASSERT_TRUE(Load("a", id));
    Play(id, true);
  }
  ASSERT_TRUE(Load("b", 20));
  EXPECT_EQ(ChannelOf(20), 8);
  Play(20, true);
  // Every channel busy: a new automatic id takes channel 8 again.
  ASSERT_TRUE(Load("b", 21));
  EXPECT_EQ(ChannelOf(21), 8);
  EXPECT_EQ(FindEffectChannel(20), nullptr);

  // A stop with no fade time frees channel 2 at once, and the automatic id 22 takes it instead of
  // replacing the busy channel 8.
  Send(kSoundStopEffect, 0, 2);
  ASSERT_TRUE(Load("b", 22));
  EXPECT_EQ(ChannelOf(22), 2);
}

TEST_F(EffectTest, AOneShotEffectLeavesItsChannelIdleAfterItsEnd) {
  WriteEffect("short", 440, 0.2);
  ASSERT_TRUE(Load("short", 9));
  Play(9, false);
  Run(100);
  EXPECT_FALSE(IsChannelIdle(FindEffectChannel(9)));
  EXPECT_GT(RmsAt(0, 100), 1000);
  // By 400 ms the 200 ms effect is long over, so the last 100 ms must be silent.
  Run(300);
  EXPECT_TRUE(IsChannelIdle(FindEffectChannel(9)));
  EXPECT_NE(FindEffectChannel(9)->buffer, nullptr) << "the effect stays loaded";
  EXPECT_LT(RmsAt(300, 100), 1);
}

TEST_F(EffectTest, StopByGroupUnloadsAtOnceOrFadesAndKeeps) {
  WriteEffect("a", 440, 5.0);
  for (int32_t id : {10, 11, 12}) {
    ASSERT_TRUE(Load("a", id));
    Play(id, true);
  }
  // Moves id 12 to group 1, so the 500 ms stop sent to -1 fades only 10 and 11, hence a count of
  // 2. They still play at 300 ms and have stopped by 700 ms.
  Send(kSoundEffectGroup, 1, 12);
  Send(kSoundStopEffect, 500, -1);
  EXPECT_EQ(GetFadeActiveCount(), 2);
  Run(300);
  EXPECT_TRUE(FindEffectChannel(10)->playing);
  Run(400);
  EXPECT_FALSE(FindEffectChannel(10)->playing);
  EXPECT_NE(FindEffectChannel(10)->buffer, nullptr);
  EXPECT_TRUE(FindEffectChannel(12)->playing) << "group 1 is not addressed by -1";
  // Each fade gave back its one count, whatever else happened to the channel.
  EXPECT_EQ(GetFadeActiveCount(), 0);

  Send(kSoundStopEffect, 300, -2);
  // No time passes after the 300 ms stop, so an immediate unload must leave no fade counted. It
  // reaches both groups: 10 and 11, still loaded after their fade, go along with 12.
  Send(kSoundStopEffect, 0, -3);
  EXPECT_EQ(GetFadeActiveCount(), 0);
  for (int i = 0; i < kEffectChannelCount; ++i) EXPECT_EQ(GetEffectChannels()[i].buffer, nullptr) << i;
}

TEST_F(EffectTest, APausedLoopResumesLooping) {
  WriteEffect("loop", 440, 0.3);
  ASSERT_TRUE(Load("loop", 9));
  Play(9, true);
  Run(200);
  Send(kSoundPauseEffects, 1);
  Run(500);
  EXPECT_LT(RmsAt(300, 300), 1);
  Send(kSoundPauseEffects, 0);
  Run(1000);
  EXPECT_GT(RmsAt(800, 300), 1000);
  // Playback resumed at 700 ms, so this stretch lies 800 ms later, well past the 300 ms effect;
  // only a loop can still sound there.
  EXPECT_GT(RmsAt(1500, 200), 1000) << "still looping after the effect's length";
}

TEST_F(EffectTest, AnEffectLoadedUnderMuteIsSilentUntilUnmutedThenAtItsGroupVolume) {
  WriteEffect("a", 440, 3.0);
  Send(kSoundMuteAll, 0, 1);
  ASSERT_TRUE(Load("a", 9));
  // A volume set under mute must be kept, not heard, and take effect when the mute is lifted.
  Send(kSoundEffectVolume, 5000, 9);
  Play(9, true);
  Run(300);
  EXPECT_LT(RmsAt(0, 300), 1);
  Send(kSoundMuteAll, 0, 0);
  Run(300);
  // Full scale 0.5 sine: RMS 0.5 / sqrt 2 of 32768, halved in amplitude by -602.
  double expected = 0.5 / std::sqrt(2.0) * 32767 * std::pow(10.0, -602 / 2000.0);
  // -602 is in hundredths of a decibel and halves the amplitude, giving about 5793. The stretch
  // begins 20 ms after the unmute, clear of the change itself.
  EXPECT_NEAR(RmsAt(320, 250), expected, expected * 0.06);
}

TEST_F(EffectTest, FormatsAndRatesPlayAtTheirPitch) {
  struct Case {
    int bits, channels, rate;
  };
  // Index 1 in the Track call is 660 Hz. A sample rate or frame size taken wrongly would move the
  // pitch away from it. Each file lasts half a second, so the 300 ms run stays inside the sound.
  const Case cases[] = {{8, 1, 11025}, {16, 1, 22050}, {16, 2, 44100}, {8, 2, 48000}, {16, 1, 48000}};
  for (const Case& k : cases) {
    auto frames = static_cast<uint32_t>(k.rate / 2);
    auto ch = static_cast<uint16_t>(k.channels);
    std::vector<uint8_t> file =
        k.bits == 8 ? fixture::WritePcm8Wav(fixture::SineTone8(660, k.rate, frames, ch), ch, k.rate)
                    : fixture::WritePcmWav(fixture::SineTone(660, k.rate, frames, ch), ch, k.rate);
    game_.Write("se/f.wav", file);
    out_.clear();
    ASSERT_TRUE(Load("f", 4)) << k.rate;
    Play(4, false);
    Run(300);
    std::vector<int> track = Track({440, 660, 990}, 100);
    for (int t : track) EXPECT_EQ(t, 1) << k.bits << " bits, " << k.channels << " ch, " << k.rate;
  }
}

// The two files differ in pitch, rate and channel count, so any of these tells which one was
// loaded.
TEST_F(EffectTest, OggIsTriedBeforeTheWavOfTheSameName) {
  game_.Write("se/both.ogg", fixture::OggTone(990, 0.5, 44100, 2));
  WriteEffect("both", 440, 0.5);
  PcmData pcm;
  ASSERT_EQ(LoadPcmData(".\\se\\both", &pcm), 1);
  EXPECT_EQ(pcm.format.nChannels, 2);
  EXPECT_EQ(pcm.format.nSamplesPerSec, 44100u);
  EXPECT_NEAR(pcm.durationMs, 500, 2);
  ASSERT_TRUE(Load("both", 5));
  Play(5, false);
  Run(300);
  for (int t : Track({440, 990}, 100)) EXPECT_EQ(t, 1);
  // A damaged Ogg file falls back to the WAV file of the name.
  game_.Write("se/both.ogg", std::string("OggS not really"));
  // The damaged file does begin with the OggS marker, so the fallback cannot depend on a missing
  // marker; 22050 Hz identifies the WAV.
  ASSERT_EQ(LoadPcmData(".\\se\\both", &pcm), 1);
  EXPECT_EQ(pcm.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(LoadPcmData(".\\se\\none", &pcm), 0);
}

}  // namespace
}  // namespace kirto
