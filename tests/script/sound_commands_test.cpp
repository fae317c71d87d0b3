/*
 * Runs sound commands from assembled scenarios and checks the state they leave for saving and
 * restoring: the music state word, the slots of remembered effects and the table of named volumes.
 * These are globals, so the fixture clears them before and after each test. Tests that load or
 * play effects first start a sound thread on a manual device; the music and volume tests run
 * without one.
 */
#include "script/sound_commands.h"

#include <gtest/gtest.h>

#include "fixture/wav_files.h"
#include "platform/audio_test.h"
#include "save/named_volume.h"
#include "save/sound_state.h"
#include "save/system_settings.h"
#include "script/control_flow.h"
#include "script/operands.h"
#include "script/script_harness.h"
#include "sound/sound_harness.h"
#include "sound/sound_thread.h"
#include "sound/wav_decode.h"

namespace kirto {
namespace {

class SoundCommandTest : public testing::SoundFolderTest {
 protected:
  void SetUp() override {
    testing::SoundFolderTest::SetUp();
    support::ResetPlayerState();
    Reset();
  }
  void TearDown() override {
    // The thread stops first, while the manual device it was started on is still selected and
    // before the tables it may use are cleared.
    StopSoundThread();
    platform::audiotest::UseManualDevice(false);
    Reset();
    support::ResetPlayerState();
    FreeScenario();
    testing::SoundFolderTest::TearDown();
  }
  static void Reset() {
    BgmStateWord = 0;
    ClearSavedEffects();
    ForgetLoadedEffectFiles();
    ClearNamedVolumeTable();
  }
  // A sound thread on the manual device: it answers requests, nothing is heard.
  void StartSound() {
    // The device has to be chosen before the thread starts on it.
    platform::audiotest::UseManualDevice(true);
    ASSERT_EQ(StartSoundThread(nullptr), 1);
  }
};

TEST_F(SoundCommandTest, AMissingLoopingEffectAtLevel0GivesMinus1AndIsRememberedForALoad) {
  StartSound();
  ASSERT_TRUE(testing::LoadSource(R"(
    0x05010004 "gone" 1 3
    set v2[0], res
    quit
  )"));
  testing::RunToWait();
  EXPECT_EQ((*GetVariableTable(2))[0], -1);
  // Quoted names take file numbers from 1 in order of appearance, so "gone" is file 1. The failed
  // play still fills the slot, with -1 as its effect id.
  EXPECT_EQ(SavedEffectSlots[0].fileIndex, 1);
  EXPECT_EQ(SavedEffectSlots[0].effectId, -1);

  // Inside a menu the effect plays but is not remembered.
  game_.Write("se/hum.wav", fixture::WritePcmWav(fixture::SineTone(440, 22050, 22050), 1, 22050));
  // Without this, slot 0 would still hold file 1 from the first run and the last check could not
  // tell whether "hum" was remembered.
  ClearSavedEffects();
  ASSERT_TRUE(testing::LoadSource(R"(
    0x05010004 "hum" 1 3
    quit
  )"));
  UiLevel = 1;
  testing::RunToWait();
  EXPECT_GE(ResultRegister, 9);
  // File number 0 marks an empty slot, as real numbers start at 1.
  EXPECT_EQ(SavedEffectSlots[0].fileIndex, 0);
}

TEST_F(SoundCommandTest, PlayingALoadedIdRemembersTheFileLoadedUnderIt) {
  StartSound();
  game_.Write("se/one.wav", fixture::WritePcmWav(fixture::SineTone(440, 22050, 22050), 1, 22050));
  game_.Write("se/two.wav", fixture::WritePcmWav(fixture::SineTone(660, 22050, 22050), 1, 22050));
  ASSERT_TRUE(testing::LoadSource(R"(
    0x05050004 40 "one" 3
    0x05050004 41 "two" 3
    0x05050204 41 1 0
    0x05050204 7 1 0        ; an id nothing was loaded under names no file
    quit
  )"));
  testing::RunToWait();
  // "one" is file 1 under id 40 and "two" is file 2 under id 41, so playing 41 records file 2.
  EXPECT_EQ(SavedEffectSlots[0].fileIndex, 2);
  EXPECT_EQ(SavedEffectSlots[0].effectId, 41);
  EXPECT_EQ(SavedEffectSlots[1].fileIndex, 0);

  // A load restarts it under its id, and automatic ids go on past it.
  RestartSoundAfterLoad();
  // Passing -1 asks for an automatic id; with 41 loaded again, the next one is 42.
  EXPECT_EQ(LoadSoundEffect("one", -1, 3, 0), 42);
}

TEST_F(SoundCommandTest, MusicCommandsKeepTheStateWordASaveRestoresFrom) {
  ASSERT_TRUE(testing::LoadSource(R"(
    0x05000003 "m1" 1
    set v2[0], res
    0x05000201
    quit
  )"));
  testing::RunToWait();
  // The word holds the file number in its low bits with the loop and pause flags added, so a
  // single integer is enough to restore the music.
  EXPECT_EQ(static_cast<uint32_t>(BgmStateWord), 1u | kBgmStateLoops | kBgmStatePaused);
  ASSERT_TRUE(testing::LoadSource(R"(
    0x05000201
    0x05000504 "m1" 2000 0    ; the music already set: nothing
    0x05000504 "m2" 2000 0
    quit
  )"));
  // The second run starts from the word the first one left: file 1, looping and paused.
  BgmStateWord = static_cast<int32_t>(1u | kBgmStateLoops | kBgmStatePaused);
  testing::RunToWait();
  // Changing to "m2" replaces the whole word: file 2 without looping, and the old pause flag does
  // not carry over.
  EXPECT_EQ(static_cast<uint32_t>(BgmStateWord), 2u);
  NoteBgmStopped();
  EXPECT_EQ(BgmStateWord, 0);
}

TEST_F(SoundCommandTest, NamedVolumesScaleTheVoiceVolume) {
  ASSERT_TRUE(testing::LoadSource(R"(
    0x05020403 "ch01" 5000
    0x05020404 3 "ch02" 2000
    0x05020502 "CH02"
    set v2[0], res
    0x05020502 "ch03"
    set v2[1], res
    0x05020602 -1
    set v2[2], res
    quit
  )"));
  testing::RunToWait();
  // The query spells the name "CH02", so names here are compared without regard to case, unlike
  // the named entries of the script lists.
  EXPECT_EQ((*GetVariableTable(2))[0], 2000);
  EXPECT_EQ((*GetVariableTable(2))[1], -1);
  EXPECT_EQ((*GetVariableTable(2))[2], 0) << "no sound thread: no voice plays";
  GetSystemSettings().voiceVolume = 8000;
  int32_t id = 0;
  int32_t volume = VoiceVolumeForFile("ch01_0001", &id);
  // Volumes run to 10000, so 8000 scaled by 5000 gives 8000 * 5000 / 10000 = 4000. The id is -1
  // because "ch01" was set by the form that takes no id.
  EXPECT_EQ(volume, 4000);
  EXPECT_EQ(id, -1);
  // Attenuation is in hundredths of a decibel: 20 * log10(0.4) is about -7.959 dB, and the
  // fraction is cut toward zero to give -795.
  EXPECT_EQ(VolumeToAttenuation(volume), -795);
  VoiceVolumeForFile("ch02_0001", &id);
  EXPECT_EQ(id, 3);
}

}  // namespace
}  // namespace kirto
