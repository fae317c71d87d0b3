#include "sound/sound_thread.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "fixture/wav_files.h"
#include "platform/audio_test.h"
#include "platform/clock.h"
#include "sound/sound_harness.h"

namespace kirto {
namespace {

class SoundThreadTest : public testing::SoundFolderTest {
 protected:
  void TearDown() override {
    StopSoundThread();
    unsetenv("KIRTO_TEST_AUDIO_FAIL");
    platform::audiotest::UseManualDevice(false);
    testing::SoundFolderTest::TearDown();
  }
};

bool WaitUntil(const std::function<bool()>& done, int ms) {
  for (int i = 0; i < ms / 5; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST_F(SoundThreadTest, WithoutADeviceRequestsReturnAtOnce) {
  setenv("KIRTO_TEST_AUDIO_FAIL", "1", 1);
  ASSERT_EQ(StartSoundThread(nullptr), 1);
  ASSERT_TRUE(WaitUntil([] { return !IsSoundRunning(); }, 2000));
  auto start = std::chrono::steady_clock::now();
  LoadBgm("anything", 1);
  PlayBgm();
  EXPECT_EQ(StopVoice(0, -1), 0);
  // Nothing plays, so a voice wait ends at once instead of spinning.
  EXPECT_EQ(IsAnyVoicePlaying(), 0);
  EXPECT_EQ(IsVoicePlaying(3), 0);
  EXPECT_EQ(LoadSoundEffect("se01", -1, 3, 0), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(SoundThreadTest, ThreadAnswersRequestsAndEndsOnStop) {
  platform::audiotest::UseManualDevice(true);
  ASSERT_EQ(StartSoundThread(nullptr), 1);
  EXPECT_TRUE(IsSoundRunning());
  LoadBgm("missing", 0);  // answered even when nothing loads
  PlayBgm();
  EXPECT_EQ(IsAnyVoicePlaying(), 0);
  EXPECT_EQ(PlayVoice("v001", 3, 1, 10000), 0);
  game_.Write("se/se01.wav", fixture::WritePcmWav(fixture::SineTone(440, 22050, 2205), 1, 22050));
  EXPECT_EQ(LoadSoundEffect("se01", -1, 3, 0), 9);
  EXPECT_EQ(LoadSoundEffect("se01", -1, 3, 0), 10);
  // An effect that does not load gives no id to play, though it used up an automatic one.
  EXPECT_EQ(LoadSoundEffect("missing", -1, 3, 0), -1);
  EXPECT_EQ(LoadSoundEffect("se01", -1, 3, 0), 12);
  auto start = std::chrono::steady_clock::now();
  StopSoundThread();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_FALSE(IsSoundRunning());
}

// The test's thread stands in for the sound thread and answers late on purpose.
TEST_F(SoundThreadTest, ALateReplyDoesNotAnswerTheNextQuery) {
  AttachSoundThreadToCaller();
  std::atomic<int> first{-1};
  std::thread late([&] { first = IsAnyVoicePlaying(); });
  late.join();  // no answer within 3 s
  EXPECT_EQ(first.load(), 0);

  // Now the old query's answer arrives and leaves its event set.
  StepSoundThread(0);
  std::atomic<bool> returned{false};
  std::thread next([&] {
    IsVoicePlaying(4);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(returned.load()) << "the stale reply answered the next query";
  StepSoundThread(0);
  next.join();
  EXPECT_TRUE(returned.load());
  DetachSoundThreadFromCaller();
}

TEST(PanCodeTest, CodesGiveDirectSoundPans) {
  const int32_t expected[] = {-10000, -100, -10, 0, 10, 100, 10000, 0, 0};
  const int32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(PanFromCode(codes[i]), expected[i]) << codes[i];
}

}  // namespace
}  // namespace kirto
