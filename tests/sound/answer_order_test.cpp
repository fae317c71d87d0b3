// The sound thread's answer order: messages queued together are all handled before the
// block decodes they ask for, so that a voice asked for after a music start is answered
// without waiting for the music's decodes; the sound that comes out is the same as when
// each message is handled on its own with its decodes at once.
#include <string>
#include <vector>

#include "fixture/ogg_files.h"
#include "platform/thread.h"
#include "sound/stream_harness.h"
#include "sound/voice_list.h"

namespace kirto {
namespace {

class AnswerOrderTest : public testing::StreamTest {
 protected:
  void SetUp() override {
    testing::StreamTest::SetUp();
    // Intro and loop part shorter than a block, so that a block reads across files.
    game_.Write("bgm/in.ogg", fixture::OggTone(440, 1.3, 44100, 2));
    game_.Write("bgm/lp.ogg", fixture::OggTone(880, 2.2, 44100, 2));
    game_.Write("voice/hello.ogg", fixture::OggTone(660, 4.0, 44100, 1));
    SetIni("[theme]\nis_ogg=1\nogg_intro_src=in.ogg\nogg_loop_src=lp.ogg\n");
    request_.name = "hello";
    request_.voiceId = -2;
    request_.volume = 8000;
  }
  void TearDown() override {
    ReleaseVoices();
    testing::StreamTest::TearDown();
  }
  const char* theme_ = "theme";
  VoiceRequest request_;
};

TEST_F(AnswerOrderTest, QueuedTogetherTheMessagesPlayAsHandledOneByOne) {
  // One by one, each message's decodes run before it returns.
  Load(theme_, true);
  EXPECT_EQ(GetPendingDecodeCount(), 0);
  EXPECT_TRUE(GetBgmPair().a.staged);
  Send(kSoundPlayBgm);
  Send(kSoundPlayVoice, reinterpret_cast<platform::WPARAM>(&request_));
  const int32_t alone_duration = request_.duration;
  Run(7000);
  const std::vector<int16_t> alone = out_;

  Restart();
  request_.duration = 0;
  Queue(kSoundLoadBgm, reinterpret_cast<platform::WPARAM>(theme_), 1);
  Queue(kSoundPlayBgm);
  Queue(kSoundPlayVoice, reinterpret_cast<platform::WPARAM>(&request_));
  StepSoundThread(0);
  // Every decode asked for ran before the pass ended.
  EXPECT_EQ(GetPendingDecodeCount(), 0);
  EXPECT_EQ(request_.duration, alone_duration);
  EXPECT_GT(alone_duration, 3900);
  Run(7000);
  ASSERT_EQ(out_.size(), alone.size());
  size_t differ = 0;
  for (size_t i = 0; i < alone.size(); ++i) differ += out_[i] != alone[i] ? 1 : 0;
  EXPECT_EQ(differ, 0u);
  // Both were heard: the music past its intro and the voice over it.
  EXPECT_GT(testing::Rms(out_.data() + 44100 * 2 * 5, 4410, 2), 100.0);
}

TEST_F(AnswerOrderTest, AStreamEndedWithItsDecodePendingLeavesNothingBehind) {
  Queue(kSoundLoadBgm, reinterpret_cast<platform::WPARAM>(theme_), 1);
  Queue(kSoundPlayBgm);
  Queue(kSoundPlayVoice, reinterpret_cast<platform::WPARAM>(&request_));
  Queue(kSoundStopVoice, 0, -2);
  Queue(kSoundQuit);
  EXPECT_EQ(StepSoundThread(0), 1);
  EXPECT_EQ(GetPendingDecodeCount(), 0);
  ASSERT_EQ(BeginSoundThreadWork(nullptr), 0u);
  // A load answered before its decode still plays its first block.
  Queue(kSoundLoadBgm, reinterpret_cast<platform::WPARAM>(theme_), 1);
  StepSoundThread(0);
  EXPECT_TRUE(GetBgmPair().a.staged);
  Send(kSoundPlayBgm);
  Run(500);
  EXPECT_TRUE(GetBgmPair().a.playing);
  EXPECT_GT(RmsAt(100, 300), 100.0);
}

}  // namespace
}  // namespace kirto
