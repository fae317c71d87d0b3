// A music started from the first part of its first block: queued with a voice, the voice
// is handled between the parts, and what plays is sample for sample what a whole first
// block plays; the rest of the block is in the buffer before the play cursor gets there.
#include <string>
#include <vector>

#include "fixture/ogg_files.h"
#include "platform/thread.h"
#include "sound/stream_harness.h"
#include "sound/voice_list.h"

namespace kirto {
namespace {

class BlockPartsTest : public testing::StreamTest {
 protected:
  void SetUp() override {
    testing::StreamTest::SetUp();
    // Intro shorter than a block, so that the loop part is opened inside the first block.
    game_.Write("bgm/in.ogg", fixture::OggTone(440, 1.3, 44100, 2));
    game_.Write("bgm/lp.ogg", fixture::OggTone(880, 2.2, 44100, 2));
    game_.Write("bgm/long.ogg", fixture::OggTone(523, 5.0, 44100, 2));
    game_.Write("bgm/low.ogg", fixture::OggTone(523, 5.0, 22050, 2));
    game_.Write("voice/hello.ogg", fixture::OggTone(660, 4.0, 44100, 1));
    SetIni("[theme]\nis_ogg=1\nogg_intro_src=in.ogg\nogg_loop_src=lp.ogg\n");
    request_.name = "hello";
    request_.voiceId = 5;
    request_.volume = 8000;
    request_.duckRatio = 0x00010002;
  }
  void TearDown() override {
    ReleaseVoices();
    testing::StreamTest::TearDown();
  }
  void Restart() {
    StreamTest::Restart();
    request_.duration = 0;
  }
  struct Message {
    platform::UINT id;
    bool isVoice;
    int32_t lparam;
    platform::WPARAM wparam = 0;
  };
  platform::WPARAM WParam(const Message& m, const char* music) {
    if (m.isVoice) return reinterpret_cast<platform::WPARAM>(&request_);
    return m.id == kSoundLoadBgm ? reinterpret_cast<platform::WPARAM>(music) : m.wparam;
  }
  size_t Differing(const std::vector<int16_t>& a) const {
    size_t differ = 0;
    for (size_t i = 0; i < a.size() && i < out_.size(); ++i) differ += out_[i] != a[i] ? 1 : 0;
    return differ + (a.size() > out_.size() ? a.size() - out_.size() : out_.size() - a.size());
  }
  VoiceRequest request_;
};

TEST_F(BlockPartsTest, QueuedSequencesPlayAsWithAWholeFirstBlock) {
  const Message load{kSoundLoadBgm, false, 1};
  const Message play{kSoundPlayBgm, false, 0};
  const Message stop{kSoundStopBgm, false, 0};
  const Message voice{kSoundPlayVoice, true, 0};
  const Message voice_volume{kSoundVoiceVolume, false, -1, 5000};
  const Message effect_volume{kSoundEffectGroupVolume, false, 0, 9000};
  struct Case {
    const char* music;
    std::vector<Message> messages;
    // Parts of the first block decoded after the load, before the rest is queued (the
    // thread made way for the messages then); -1: the load is queued with the rest.
    int partsBefore = -1;
  };
  const Case cases[] = {
      {"theme", {load, play, voice}},
      {"theme", {load, play, voice_volume, effect_volume, voice}},
      {"long", {load, play, voice}},
      {"theme", {load, play}},
      {"theme", {load, play, stop, play, voice}},
      {"theme", {load, play, voice, load, play}},
      {"low", {load, play, voice}},
      {"theme", {load, play, voice}, 1},
      {"theme", {load, play, voice}, 3},
      {"long", {load, voice_volume, play, voice}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.music) + ", " + std::to_string(c.messages.size()) + " messages");
    // One by one, the load's decode runs before the play, which writes a whole block.
    Restart();
    for (const Message& m : c.messages) Send(m.id, WParam(m, c.music), m.lparam);
    // The pass of the thread's loop that handles a queue also ticks the streams once.
    StepSoundThread(0);
    const int32_t whole_duration = request_.duration;
    Run(7000);
    const std::vector<int16_t> whole = out_;

    Restart();
    size_t first = 0;
    if (c.partsBefore >= 0) {
      LoadBgmStream(c.music, true);
      for (int k = 0; k < c.partsBefore; ++k) DecodePendingPart(&GetBgmPair().a);
      EXPECT_EQ(GetBgmPair().a.partDecoded, c.partsBefore * kDecodePartBytes);
      first = 1;
    }
    for (size_t i = first; i < c.messages.size(); ++i) {
      Queue(c.messages[i].id, WParam(c.messages[i], c.music), c.messages[i].lparam);
    }
    StepSoundThread(0);
    EXPECT_EQ(GetBlocksInPartsCount(), 0);
    EXPECT_EQ(GetPendingDecodeCount(), 0);
    EXPECT_EQ(request_.duration, whole_duration);
    Run(7000);
    EXPECT_EQ(Differing(whole), 0u);
    EXPECT_GT(testing::Rms(out_.data() + 44100 * 2 * 5, 4410, 2), 100.0);
  }
}

TEST_F(BlockPartsTest, AFirstBlockDecodedInPartsMakesWayForAMessage) {
  LoadBgmStream("theme", true);
  DecodePendingPart(&GetBgmPair().a);
  Queue(kSoundVoiceVolume, 5000, -1);
  EXPECT_FALSE(RunPendingDecodesUntilMessage());
  EXPECT_EQ(GetPendingDecodeCount(), 1);
  EXPECT_EQ(GetBgmPair().a.partDecoded, kDecodePartBytes);
  StepSoundThread(0);
  EXPECT_EQ(GetPendingDecodeCount(), 0);
  EXPECT_EQ(GetBgmPair().a.partDecoded, 0);
  EXPECT_TRUE(GetBgmPair().a.staged);
}

TEST_F(BlockPartsTest, OnlyAPieceAt44100HzStereoStartsInParts) {
  const struct {
    const char* music;
    bool inParts;
  } cases[] = {{"theme", true}, {"long", true}, {"low", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.music);
    Restart();
    LoadBgmStream(c.music, true);
    PlayLoadedBgm();
    EXPECT_TRUE(GetBgmPair().a.playing);
    EXPECT_EQ(GetBlocksInPartsCount(), c.inParts ? 1 : 0);
    RunPendingDecodes();
    EXPECT_EQ(GetBlocksInPartsCount(), 0);
  }
}

TEST_F(BlockPartsTest, TheRestIsWrittenBeforeTheCursorLeavesTheFirstPart) {
  Send(kSoundLoadBgm, reinterpret_cast<platform::WPARAM>("theme"), 1);
  Send(kSoundPlayBgm);
  Run(3000);
  const std::vector<int16_t> whole = out_;
  constexpr int kFirstPartMs = kFirstPartBytes * 1000 / static_cast<int>(kStreamBytesPerSecond);
  // The thread held between the parts: the device plays on, 10 ms at a time, with
  // nothing of the rest of the block written yet.
  auto held = [this](int ms) {
    LoadBgmStream("theme", true);
    PlayLoadedBgm();
    ASSERT_EQ(GetBlocksInPartsCount(), 1);
    for (int t = 0; t < ms; t += 10) {
      platform::audiotest::Render(441, &out_);
      platform::AdvanceVirtualClock(10);
      GetFrameClock().frameTime += 10;
    }
  };

  Restart();
  held(kFirstPartMs - 10);
  // What next reads the stream writes the rest first, then decodes the next block.
  SettlePendingDecode(&GetBgmPair().a);
  EXPECT_EQ(GetBlocksInPartsCount(), 0);
  EXPECT_EQ(GetPendingDecodeCount(), 0);
  EXPECT_TRUE(GetBgmPair().a.staged);
  Run(3000 - (kFirstPartMs - 10));
  EXPECT_EQ(Differing(whole), 0u);

  // Held past the first part, the cursor meets silence, never what the segment held.
  Restart();
  // Stream A's segment 0 holds a block of another piece, and B plays when it stops.
  Send(kSoundLoadBgm, reinterpret_cast<platform::WPARAM>("long"), 1);
  Send(kSoundPlayBgm);
  Run(600);
  Send(kSoundLoadBgm, reinterpret_cast<platform::WPARAM>("long"), 1);
  Send(kSoundPlayBgm);
  Send(kSoundStopBgm);
  ASSERT_EQ(GetBgmPair().playing, 2);
  out_.clear();
  held(kFirstPartMs + 40);
  EXPECT_GT(RmsAt(kFirstPartMs - 40, 30), 100.0);
  EXPECT_EQ(RmsAt(kFirstPartMs + 5, 30), 0.0);
  FinishBlocksInParts();
}

}  // namespace
}  // namespace kirto
