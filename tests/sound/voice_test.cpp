#include "sound/voice_list.h"

#include <string>
#include <vector>

#include "fixture/ogg_files.h"
#include "sound/stream_harness.h"

namespace kirto {
namespace {

class VoiceTest : public testing::StreamTest {
 protected:
  void TearDown() override {
    ReleaseVoices();
    testing::StreamTest::TearDown();
  }
  void WriteVoice(const std::string& name, double freq, double seconds) {
    game_.Write("voice/" + name + ".ogg", fixture::OggTone(freq, seconds, 44100, 1));
  }
  int32_t Voice(const char* name, int32_t id, int32_t volume = 10000, int32_t duck = 0) {
    VoiceRequest request;
    request.name = name;
    request.voiceId = id;
    request.volume = volume;
    request.duckRatio = duck;
    Send(kSoundPlayVoice, reinterpret_cast<platform::WPARAM>(&request));
    return request.duration;
  }
};

TEST_F(VoiceTest, StopAllStopsTheAnonymousVoicesButNotTheVoiceOfIdMinus2) {
  WriteVoice("a", 440, 2.0);
  WriteVoice("b", 660, 2.0);
  EXPECT_NEAR(Voice("a", -1), 2000, 2);
  EXPECT_NEAR(Voice("b", -1), 2000, 2);
  EXPECT_NEAR(Voice("b", -2), 2000, 2);
  ASSERT_EQ(GetVoiceCount(), 3);
  EXPECT_TRUE(IsAnyIdVoicePlaying());
  Send(kSoundStopVoice, 0, -1);
  Run(10);
  ASSERT_EQ(GetVoiceCount(), 1);
  EXPECT_EQ(GetVoiceList()->voiceId, -2);
  // Only the voice of id -2 plays: no voice counts for the queries.
  EXPECT_FALSE(IsAnyIdVoicePlaying());
  EXPECT_FALSE(IsVoiceIdPlaying(7));
  EXPECT_TRUE(IsVoiceIdPlaying(-2));
}

TEST_F(VoiceTest, RestartingAnIdReplacesTheVoiceInPlace) {
  WriteVoice("a", 440, 2.0);
  WriteVoice("b", 990, 2.0);
  Voice("a", 5);
  Run(300);
  Voice("b", 5);
  EXPECT_EQ(GetVoiceCount(), 1);
  Run(500);
  std::vector<int> track = Track({440, 990}, 100);
  ASSERT_GE(track.size(), 7u);
  EXPECT_EQ(track[1], 0);
  EXPECT_EQ(track[5], 1);
  // A missing file under a playing id still stops that voice.
  EXPECT_EQ(Voice("missing", 5), 0);
  Run(10);
  EXPECT_EQ(GetVoiceCount(), 0);
}

TEST_F(VoiceTest, AListPlaysItsFilesBackToBackAndReportsTheirSum) {
  WriteVoice("l1", 440, 0.5);
  WriteVoice("l2", 660, 0.5);
  WriteVoice("l3", 990, 0.5);
  VoiceNameList list;
  list.count = 3;
  list.names[0] = "l1";
  list.names[1] = "l2";
  list.names[2] = "l3";
  VoiceRequest request;
  request.name = &list;
  request.volume = 10000;
  Send(kSoundPlayVoiceList, reinterpret_cast<platform::WPARAM>(&request));
  EXPECT_NEAR(request.duration, 1500, 3);
  Run(2000);
  std::vector<int> track = Track({440, 660, 990}, 100);
  ASSERT_GE(track.size(), 18u);
  for (int i : {1, 2, 3}) EXPECT_EQ(track[i], 0) << i;
  for (int i : {6, 7, 8}) EXPECT_EQ(track[i], 1) << i;
  for (int i : {11, 12, 13}) EXPECT_EQ(track[i], 2) << i;
  EXPECT_EQ(track[17], -1);
  EXPECT_EQ(GetVoiceCount(), 0) << "the voice ended by its duration";

  // A list with an empty name is refused whole.
  list.names[1] = "";
  request.duration = 77;
  Send(kSoundPlayVoiceList, reinterpret_cast<platform::WPARAM>(&request));
  EXPECT_EQ(request.duration, 0);
  EXPECT_EQ(GetVoiceCount(), 0);
}

TEST_F(VoiceTest, TheMusicDucksWhileAVoicePlaysAndRecovers) {
  game_.Write("bgm/m.ogg", fixture::OggTone(440, 8.0, 44100, 2));
  WriteVoice("v", 990, 1.0);
  Load("m", true);
  Send(kSoundPlayBgm);
  Run(500);
  Voice("v", 3, 10000, (1 << 16) | 2);  // half the music's amplitude
  Run(1000);
  Run(1000);
  // The music's tone in 100 ms windows: full before the voice, a quarter of the power
  // (half the amplitude) while it plays, full again after it.
  auto music = [this](int w) { return testing::TonePower(out_.data() + 4410 * 2 * w, 4410, 2, 440, 44100); };
  for (int w = 7; w <= 13; ++w) EXPECT_NEAR(music(w) / music(2), 0.25, 0.02) << w;
  for (int w = 17; w <= 24; ++w) EXPECT_NEAR(music(w) / music(2), 1.0, 0.05) << w;
  // The idle music stream was ducked too, and holds no fast wait for it.
  EXPECT_EQ(GetFadeActiveCount(), 0);
}

TEST_F(VoiceTest, AVoiceStartedUnderTheGlobalMuteIsSilent) {
  WriteVoice("v", 660, 1.0);
  Send(kSoundMuteAll, 0, 1);
  Voice("v", 1);
  Run(300);
  EXPECT_LT(RmsAt(0, 300), 1);
  Send(kSoundMuteAll, 0, 0);
  Run(300);
  EXPECT_GT(RmsAt(350, 200), 1000);
}

}  // namespace
}  // namespace kirto
