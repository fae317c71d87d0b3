/*
 * Plays music through the sound thread's message handler on the manual device and judges the mixed
 * output by tone, level and stream state. A test writes its sources and perhaps an ini text, sends
 * a load and then a play message, and lets Run mix slices and step the thread's loop. The music
 * pair has two streams, a and b, which share one count of active fades; that count goes with how
 * long the thread waits between passes. Other tests drive a stream's tick by hand or open a source
 * without playing it.
 */
#include <cmath>
#include <string>
#include <vector>

#include "fixture/ogg_files.h"
#include "sound/stream_harness.h"

namespace kirto {
namespace {

using testing::PcmBytes;
using testing::StreamWav;

class MusicTest : public testing::StreamTest {
 protected:
  void WriteWavTone(const std::string& name, double freq, double seconds, int rate = 44100, int channels = 2) {
    game_.Write(name, StreamWav(1, channels, rate, 16, PcmBytes(fixture::ToneSamples(freq, seconds, rate, channels))));
  }
  // Windows of the track equal to `value` from `from` for `count` windows.
  static int Count(const std::vector<int>& track, size_t from, size_t count, int value) {
    int n = 0;
    // A track that is too short gives a lower count, so the expectation fails instead of reading
    // past the end.
    for (size_t i = from; i < from + count && i < track.size(); ++i) n += track[i] == value ? 1 : 0;
    return n;
  }
};

TEST_F(MusicTest, OggIntroLoopsAndOutroPlayInOrderAndTheMusicEndsAfterThem) {
  game_.Write("bgm/in.ogg", fixture::OggTone(440, 1.0, 44100, 2));
  game_.Write("bgm/lp.ogg", fixture::OggTone(880, 2.0, 44100, 2));
  game_.Write("bgm/out.ogg", fixture::OggTone(1320, 1.0, 44100, 2));
  SetIni("[piece]\nis_ogg=1\nogg_intro_src=in.ogg\nogg_loop_src=lp.ogg\nogg_outro_src=out.ogg\nlcount=1\n");
  // The piece is loaded without looping; the single repeat comes from lcount=1 in the ini text.
  Load("piece", false);
  Send(kSoundPlayBgm);
  Run(8000);
  // 250 ms windows: 1 s intro, the loop part twice (4 s), 1 s outro, then silence.
  std::vector<int> track = Track({440, 880, 1320}, 250);
  ASSERT_GE(track.size(), 32u);
  EXPECT_EQ(Count(track, 0, 4, 0), 4);
  EXPECT_EQ(Count(track, 4, 16, 1), 16);
  EXPECT_EQ(Count(track, 20, 4, 2), 4);
  // The piece lasts 6 s, which is 24 windows. Window 24, directly after the outro, is left
  // unchecked.
  EXPECT_EQ(Count(track, 25, 7, -1), 7);
  // The music stopped itself once the whole piece, repeats included, was over.
  EXPECT_FALSE(GetBgmPair().a.playing);
}

TEST_F(MusicTest, LoopingWavReturnsToItsIniLoopPoint) {
  // 1 s of 440 Hz then 1 s of 880 Hz; the loop goes back to the second half.
  std::vector<int16_t> samples = fixture::ToneSamples(440, 1.0, 44100, 2);
  std::vector<int16_t> second = fixture::ToneSamples(880, 1.0, 44100, 2);
  samples.insert(samples.end(), second.begin(), second.end());
  game_.Write("bgm/two.wav", StreamWav(1, 2, 44100, 16, PcmBytes(samples)));
  // The loop point is a byte offset in the file, header included: 44 header bytes plus 176400
  // bytes, which is 1 s of 44.1 kHz stereo 16-bit.
  SetIni("[two]\nsrc=two.wav\nloop=" + std::to_string(44 + 176400) + "\n");
  Load("two", true);
  Send(kSoundPlayBgm);
  Run(5000);
  std::vector<int> track = Track({440, 880}, 250);
  EXPECT_EQ(Count(track, 0, 4, 0), 4);
  // 16 windows are the first pass of the 880 Hz half and three returns to it. A loop to the file's
  // start would bring 440 Hz back.
  EXPECT_EQ(Count(track, 4, 16, 1), 16);
  EXPECT_TRUE(GetBgmPair().a.playing);
}

TEST_F(MusicTest, CrossFadeBringsTheNewPieceInWhileTheOldFadesOut) {
  WriteWavTone("bgm/low.wav", 440, 1.0);
  WriteWavTone("bgm/high.wav", 880, 1.0);
  Load("low", true);
  Send(kSoundPlayBgm);
  Run(1000);
  Load("high", true);
  // The first stream is still playing, so the new piece is loaded into the second one and both can
  // sound during the fade.
  EXPECT_EQ(GetBgmPair().loaded, 2);
  Send(kSoundCrossFadeBgm, 0, 2000);
  // The thread waits 100 ms while a fade is active and 300 ms once none is, as the end of this
  // test shows.
  EXPECT_EQ(GetSoundWaitTime(), 100u);
  Run(3000);
  const int16_t* at = out_.data();
  // Multiplying by 2 last keeps the index even, so it lands on a left sample. The fade runs from
  // 1000 to 3000 ms, which puts 1900 near its middle and 3500 after it.
  auto power = [&](int ms, double f) { return testing::TonePower(at + ms * 441 / 10 * 2, 4410, 2, f, 44100); };
  // Half way both are heard, the old piece lower than before; after the fade only the new.
  EXPECT_GT(power(1900, 440), 1e-4);
  EXPECT_GT(power(1900, 880), 1e-4);
  EXPECT_LT(power(1900, 440), power(900, 440));
  EXPECT_LT(power(3500, 440), 1e-6);
  EXPECT_GT(power(3500, 880), power(1900, 880));
  EXPECT_FALSE(GetBgmPair().a.playing);
  EXPECT_TRUE(GetBgmPair().b.playing);
  EXPECT_EQ(GetFadeActiveCount(), 0);
  EXPECT_EQ(GetSoundWaitTime(), 300u);
}

TEST_F(MusicTest, DuckingRampsDownInFiveStepsAndBack) {
  WriteWavTone("bgm/tone.wav", 440, 1.0);
  Load("tone", true);
  Send(kSoundPlayBgm);
  SoundStream& a = GetBgmPair().a;
  DuckStream(&a, 0x00010002);
  std::vector<int32_t> factors;
  for (int i = 0; i < 5; ++i) {
    // Each tick with a voice takes 1000 off the factor, from 10000 down to 5000; the fifth tick
    // also ends the ramp's share in the active fade count.
    TickStream(&a, true);
    factors.push_back(a.duckFactor);
  }
  EXPECT_EQ(factors, (std::vector<int32_t>{9000, 8000, 7000, 6000, 5000}));
  EXPECT_EQ(a.duckState, 2);
  EXPECT_EQ(GetFadeActiveCount(), 0);
  // No voice streams exist here: the ramp is driven as a playing voice would drive it.
  auto run_with_voice = [&](bool voice) {
    // Ticks the stream directly instead of calling Run, whose thread pass would find no voice.
    // Each call adds 500 ms to out_.
    for (int t = 0; t < 500; t += 10) {
      platform::audiotest::Render(441, &out_);
      TickStream(&a, voice);
    }
  };
  run_with_voice(true);
  double ducked = RmsAt(100, 400);
  factors.clear();
  // Six ticks are needed for five steps: the first one without a voice still leaves the factor at
  // 5000.
  for (int i = 0; i < 6; ++i) {
    TickStream(&a, false);
    factors.push_back(a.duckFactor);
  }
  EXPECT_EQ(factors, (std::vector<int32_t>{5000, 6000, 7000, 8000, 9000, 10000}));
  EXPECT_EQ(GetFadeActiveCount(), 0);
  run_with_voice(false);
  // The second half of out_ starts at 500 ms; as with the ducked half, its first 100 ms are
  // skipped so that only a settled level is measured.
  double full = RmsAt(600, 400);
  // Volume 5000 is -6.02 dB.
  EXPECT_NEAR(20 * std::log10(ducked / full), -6.02, 0.1);
}

TEST_F(MusicTest, StoppingAnIdleStreamLeavesTheOtherStreamsFadeRunning) {
  WriteWavTone("bgm/tone.wav", 440, 1.0);
  Load("tone", true);
  Send(kSoundPlayBgm);
  // The fade-out takes its length as the first message argument, the cross-fade as the second.
  Send(kSoundFadeOutBgm, 2000);
  EXPECT_EQ(GetFadeActiveCount(), 1);
  StopStream(&GetBgmPair().b, 0);
  ReleaseStream(&GetBgmPair().b);
  // Stream b has no fade of its own, so stopping it must not lower the shared count. At 0 the
  // thread would go back to its longer wait while a is still fading.
  EXPECT_EQ(GetFadeActiveCount(), 1);
  EXPECT_EQ(GetSoundWaitTime(), 100u);
  Run(2500);
  EXPECT_FALSE(GetBgmPair().a.playing);
  EXPECT_EQ(GetFadeActiveCount(), 0);
}

// Sources of no length, or that claim bytes they do not hold, end or play silence; none
// may hang the thread.
TEST_F(MusicTest, DegenerateSourcesNeverHang) {
  std::vector<uint8_t> tone = PcmBytes(fixture::ToneSamples(440, 0.5, 44100, 2));
  game_.Write("bgm/empty.wav", StreamWav(1, 2, 44100, 16, {}));
  // The header claims 10 s of data, but the file holds only 0.5 s.
  game_.Write("bgm/short.wav", StreamWav(1, 2, 44100, 16, tone, 10 * 176400));
  game_.Write("bgm/tone.wav", StreamWav(1, 2, 44100, 16, tone));
  game_.Write("bgm/none.ogg", fixture::EncodeOggVorbis({}, 2, 44100));
  // Here startonly begins 0.25 s into the 0.5 s tone, and badloop has a loop point far past the
  // file and an end inside the 44-byte header.
  SetIni(
      "[startonly]\nsrc=tone.wav\nstart=" + std::to_string(44 + 44100) + "\nloop=0\n"
      "[noend]\nsrc=tone.wav\nstart=0\nloop=0\n"
      "[badloop]\nsrc=tone.wav\nloop=999999999\nend=20\n"
      "[oggnone]\nis_ogg=1\nogg_loop_src=none.ogg\n");
  // A source without samples keeps its stream playing silence when looped and stops it when not;
  // the ends field tells the two apart.
  struct Case {
    const char* name;
    bool loop;
    bool tone_heard;
    bool ends;
  } cases[] = {
      {"empty", true, false, false},    {"empty", false, false, true},   {"short", true, true, false},
      {"startonly", true, true, false}, {"noend", false, true, true},     {"badloop", true, true, false},
      {"oggnone", true, false, false},  {"oggnone", false, false, true},
  };
  for (const Case& c : cases) {
    out_.clear();
    Load(c.name, c.loop);
    Send(kSoundPlayBgm);
    // The piece may be loaded into either stream of the pair, so the loaded field decides which
    // one to watch.
    SoundStream* s = GetBgmPair().loaded == 2 ? &GetBgmPair().b : &GetBgmPair().a;
    EXPECT_TRUE(s->playing) << c.name;
    Run(2000);
    // Measures 50 to 250 ms, early enough that even the 0.25 s left to startonly fills it.
    EXPECT_EQ(testing::TonePower(out_.data() + 2 * 2205, 8820, 2, 440, 44100) > 1e-3, c.tone_heard) << c.name;
    EXPECT_EQ(!s->playing, c.ends) << c.name;
    Send(kSoundStopBgm);
  }
}

TEST_F(MusicTest, SourcesAtOtherRatesPlayAtTheirPitch) {
  WriteWavTone("bgm/w48.wav", 1000, 1.0, 48000, 2);
  WriteWavTone("bgm/w22.wav", 1000, 1.0, 22050, 1);
  game_.Write("bgm/o48.ogg", fixture::OggTone(1000, 1.0, 48000, 1));
  for (const char* name : {"w48", "w22", "o48"}) {
    out_.clear();
    Load(name, true);
    Send(kSoundPlayBgm);
    Run(4000);
    // 48 kHz played unconverted would sound at 1088 Hz, or at 918 Hz the other way.
    for (int from : {500, 2900, 3300}) {
      // The even index is the left channel and p + 1 the right, so the mono sources must reach
      // both sides. The later times fall after the 1 s file has looped, so the pitch must hold
      // across returns too.
      const int16_t* p = out_.data() + from * 441 / 10 * 2;
      EXPECT_EQ(testing::StrongestTone(p, 4410, 2, {918, 1000, 1088}, 44100), 1) << name << " at " << from;
      EXPECT_EQ(testing::StrongestTone(p + 1, 4410, 2, {918, 1000, 1088}, 44100), 1) << name << " right";
    }
    Send(kSoundStopBgm);
  }
}

TEST_F(MusicTest, SourcesOpenOnlyInFormatsTheyCanPlay) {
  std::vector<uint8_t> bytes(1000, 0x80);
  game_.Write("bgm/pcm8.wav", StreamWav(1, 1, 22050, 8, bytes));
  game_.Write("bgm/adpcm.wav", StreamWav(0x11, 1, 22050, 4, bytes));
  game_.Write("bgm/three.wav", StreamWav(1, 3, 22050, 16, bytes));
  game_.Write("bgm/mulaw.wav", StreamWav(7, 1, 22050, 8, bytes));
  game_.Write("bgm/" + std::string(60, 'x') + ".wav", StreamWav(7, 1, 22050, 8, bytes));
  game_.Write("bgm/" + std::string(61, 'y') + ".wav", StreamWav(7, 1, 22050, 8, bytes));
  SoundStream s;
  // One SoundStream goes through all these attempts, so a failed open must leave it fit for the
  // next.
  for (const char* bad : {"pcm8", "adpcm", "three", "missing"}) EXPECT_FALSE(OpenSoundSource(&s, bad, true, false)) << bad;
  EXPECT_TRUE(OpenSoundSource(&s, "mulaw", true, false));
  EXPECT_TRUE(s.mulaw);
  // Mono mu-law has one byte per frame, so 1000 bytes are 1000 frames, or 45 ms after integer
  // division.
  EXPECT_EQ(s.durationMs, 1000 * 1000 / 22050);
  // The limit is on the name as asked: 64 characters open, 65 do not.
  EXPECT_TRUE(OpenSoundSource(&s, (std::string(60, 'x') + ".wav").c_str(), true, false));
  EXPECT_FALSE(OpenSoundSource(&s, (std::string(61, 'y') + ".wav").c_str(), true, false));
  CloseSoundSource(&s);
}

}  // namespace
}  // namespace kirto
