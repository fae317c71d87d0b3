/*
 * Writes small tone files into a fresh game folder, opens them through the readers and judges the
 * decoded PCM by which tone dominates each stretch of it. Because each part has its own pitch, a
 * wrong order, a lost repeat or a gap shows up as a wrong index. Byte counts and durations are
 * checked against lengths worked out from rate and channels. The last test covers positions and
 * short reads in a plain binary file.
 */
#include "sound/ogg_reader.h"

#include <string>
#include <vector>

#include "fixture/ogg_files.h"
#include "fixture/pack_writer.h"
#include "sound/sound_harness.h"

namespace kirto {
namespace {

using testing::StrongestTone;

class OggReaderTest : public testing::SoundFolderTest {
 protected:
  void WriteTone(const std::string& name, double freq, double seconds, int rate = 44100, int channels = 2) {
    game_.Write(name, fixture::OggTone(freq, seconds, rate, channels));
  }
};

// The dominant tone of each 0.1 s window of stereo 44.1 kHz PCM: its index in `freqs`.
std::vector<int> ToneTrack(const std::vector<int16_t>& pcm, const std::vector<double>& freqs) {
  std::vector<int> track;
  // 4410 frames hold whole periods of the tones used here (440 Hz gives 44, 1320 Hz gives 132), so
  // the tones do not leak into each other's measure. A tail shorter than a window is dropped.
  const size_t window = 4410;
  for (size_t frame = 0; frame + window <= pcm.size() / 2; frame += window) {
    track.push_back(StrongestTone(pcm.data() + frame * 2, window, 2, freqs, 44100));
  }
  return track;
}

TEST_F(OggReaderTest, IntroLoopAndOutroPlayInOrderThenSilence) {
  WriteTone("bgm/intro.ogg", 440, 0.5);
  WriteTone("bgm/loop.ogg", 880, 1.0);
  WriteTone("bgm/outro.ogg", 1320, 0.3);
  COggReader reader;
  ASSERT_TRUE(reader.Open("bgm\\intro.ogg", "bgm\\loop.ogg", "bgm\\outro.ogg", "BGM.dat"));
  // A count of 1 means one repeat, so the loop part is heard twice. DurationMs counts each part
  // once (1800), while PieceDurationMs(1) includes the repeat (2800).
  reader.loop_count = 1;
  EXPECT_EQ(reader.Channels(), 2);
  EXPECT_EQ(reader.Rate(), 44100);
  EXPECT_EQ(reader.DurationMs(), 500 + 1000 + 300);
  EXPECT_EQ(reader.PieceDurationMs(1), 500 + 2000 + 300);

  // Read in uneven pieces, so that part boundaries fall inside reads.
  std::vector<int16_t> pcm(44100 * 2 * 4);
  int32_t total = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(pcm.data());
  const int32_t capacity = static_cast<int32_t>(pcm.size() * 2);
  while (total < capacity) {
    // 70000 bytes are 17500 whole stereo frames. The intro is 88200 bytes, so the second read has
    // to cross from intro to loop part.
    int32_t step = std::min<int32_t>(70000, capacity - total);
    int32_t got = reader.Read(bytes + total, step);
    total += step;
    // The piece is 493920 bytes, so the eighth read is short and ends the loop. The rest of the 4
    // s vector is still zero from its construction and gives the 12 silent windows.
    if (got < step) break;
  }
  // 2.8 s of stereo 16-bit PCM, then silence (the reader zeroes what it does not fill).
  std::vector<int> track = ToneTrack(pcm, {440, 880, 1320});
  ASSERT_EQ(track.size(), 40u);
  std::vector<int> expected;
  for (int i = 0; i < 5; ++i) expected.push_back(0);
  for (int i = 0; i < 20; ++i) expected.push_back(1);
  for (int i = 0; i < 3; ++i) expected.push_back(2);
  for (int i = 0; i < 12; ++i) expected.push_back(-1);
  EXPECT_EQ(track, expected);
  EXPECT_EQ(reader.Read(bytes, 4096), 0);
}

TEST_F(OggReaderTest, PartsComeLooseOrFromThePackAndMissingOnesFailWhole) {
  std::vector<uint8_t> packed = fixture::OggTone(440, 0.2, 22050, 1);
  // The pack entry has no folder in its name, yet it is opened below as "bgm\\packed.ogg".
  fixture::WritePack(game_, "BGM.dat", {{"packed.ogg", std::string(packed.begin(), packed.end())}});
  WriteTone("bgm/loop.ogg", 880, 0.2);
  game_.Write("bgm/text.ogg", std::string("OggS but not really a vorbis stream, just words"));

  COggReader reader;
  EXPECT_TRUE(reader.Open("", "bgm\\packed.ogg", nullptr, "BGM.dat"));
  EXPECT_EQ(reader.Channels(), 1);
  EXPECT_EQ(reader.Rate(), 22050);
  // An empty outro path leaves the outro out; intro and loop part are opened.
  EXPECT_TRUE(reader.Open("bgm\\packed.ogg", "bgm\\loop.ogg", "", "BGM.dat"));
  // 200 ms of 22050 Hz mono plus 200 ms of 44100 Hz stereo: each part must be timed at its own
  // rate.
  EXPECT_EQ(reader.DurationMs(), 400);

  for (const char* bad : {"bgm\\missing.ogg", "bgm\\text.ogg"}) {
    EXPECT_FALSE(reader.Open("bgm\\packed.ogg", "bgm\\loop.ogg", bad, "BGM.dat")) << bad;
    // The reader was open before the first failing call, so a failed Open must also drop the
    // earlier piece.
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.DurationMs(), 0);
    EXPECT_FALSE(reader.Open(bad, "bgm\\loop.ogg", "", "BGM.dat")) << bad;
  }
  EXPECT_FALSE(reader.Open("", "", "", "BGM.dat"));
}

TEST_F(OggReaderTest, AnEmptyLoopPartEndsInsteadOfSpinning) {
  game_.Write("bgm/empty.ogg", fixture::EncodeOggVorbis({}, 2, 44100));
  WriteTone("bgm/outro.ogg", 1320, 0.2);
  // The loop part yields no samples, so repeating it can never fill the buffer; no loop count may
  // keep Read from moving on.
  for (int32_t loops : {-1, 0, 5}) {
    COggReader reader;
    ASSERT_TRUE(reader.Open("", "bgm\\empty.ogg", "bgm\\outro.ogg", nullptr));
    reader.loop_count = loops;
    std::vector<uint8_t> buffer(44100 * 4);
    int32_t got = reader.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    // The outro still follows the empty loop part.
    EXPECT_EQ(got, 0.2 * 44100 * 4) << loops;
    EXPECT_EQ(reader.Read(buffer.data(), 4), 0);
  }
}

TEST_F(OggReaderTest, ListOpensAtMostSixteenAndPlaysThemInTurn) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    names.push_back("voice\\v" + std::to_string(i) + ".ogg");
    WriteTone("voice/v" + std::to_string(i) + ".ogg", i % 2 == 0 ? 440 : 880, 0.1, 44100, 1);
  }
  std::vector<const char*> paths;
  for (auto& n : names) paths.push_back(n.c_str());
  COggListReader list;
  // All 20 files exist, so the list stops at 16 by its own limit and still succeeds.
  ASSERT_TRUE(list.Open(paths.data(), 20, "voice.dat"));
  EXPECT_EQ(list.Count(), 16);
  EXPECT_EQ(list.DurationMs(), 1600);
  std::vector<int16_t> pcm(4410 * 20);
  int32_t got = list.Read(pcm.data(), static_cast<int32_t>(pcm.size() * 2));
  EXPECT_EQ(got, 16 * 4410 * 2);
  for (int i = 0; i < 16; ++i) {
    // Measures samples 1000 to 2999 of each 4410-sample file, clear of the joins. Even files are
    // 440 Hz, so the tone index equals i % 2.
    EXPECT_EQ(StrongestTone(pcm.data() + i * 4410 + 1000, 2000, 1, {440, 880}, 44100), i % 2) << i;
  }

  EXPECT_FALSE(list.Open(paths.data(), 0, nullptr));
  // An empty path inside a list fails the whole open, whereas COggReader takes it as a part left
  // out.
  const char* with_gap[] = {paths[0], "", paths[1]};
  EXPECT_FALSE(list.Open(with_gap, 3, nullptr));
  const char* with_missing[] = {paths[0], "voice\\nothing.ogg"};
  EXPECT_FALSE(list.Open(with_missing, 2, nullptr));
  EXPECT_EQ(list.Read(pcm.data(), 8), 0);
}

TEST_F(OggReaderTest, BinaryFileSeeksWithinItsEntry) {
  game_.Write("bgm/ten.bin", std::string("0123456789"));
  CBinaryFile file;
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_EQ(file.Tell(), -1);
  ASSERT_TRUE(file.Open("bgm\\ten.bin", nullptr));
  // The cases run in order on one file, each starting where the last one ended. Seeking past the
  // end or with an unknown whence fails and keeps the position, while going back before the start
  // stops at 0 and succeeds: from 7, -20 gives 0.
  struct Case {
    int64_t offset;
    int whence;
    int result;
    int64_t position;
  } cases[] = {
      {10, 0, 0, 10}, {11, 0, -1, 10}, {-3, 1, 0, 7}, {-20, 1, 0, 0}, {0, 2, 0, 10}, {1, 2, -1, 10}, {-4, 2, 0, 6},
      {2, 7, -1, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file.Seek(c.offset, c.whence), c.result) << c.offset << "," << c.whence;
    EXPECT_EQ(file.Tell(), c.position) << c.offset << "," << c.whence;
  }
  char buffer[8] = {};
  // The last case leaves the position at 6, so only 4 of the 8 bytes asked for remain.
  EXPECT_EQ(file.Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file.Read(buffer, 8), 0);
}

}  // namespace
}  // namespace kirto
