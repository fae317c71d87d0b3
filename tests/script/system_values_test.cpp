/*
 * Checks the numbered system values, the skip and auto modes, the play time and the local time,
 * first by direct calls and then through scenario commands, which hand their answers back in the
 * result register. Many values share words of one global settings object as bit fields, so the
 * tests look both at what reads back and at which neighbouring bits change. The fixtures rebuild
 * the settings before each test rather than after it.
 */
#include "script/system_values.h"
#include "sound/sound_thread.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "common/frame_clock.h"
#include "platform/test_hooks.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/interpreter.h"
#include "script/script_harness.h"

namespace kirto {
namespace {

class SystemValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A blank object goes in first, so the defaults are applied to the same starting point
    // whatever the previous test stored.
    GetSystemSettings() = SystemSettings{};
    ApplyDefaultSettings(1920, 1080);
    support::ResetPlayerState();
    BgmDuckRatio2 = 0;
  }
};

TEST_F(SystemValuesTest, ValuesReadBackAsTheirFieldsHoldThem) {
  // The two columns differ where a value does not fit its field. Switches turn a nonzero value
  // into 1, and numbers lose their high bits: 0x1F in four bits reads back as 0xF, 9 in three bits
  // as 1, and 0x1234567 in 24 bits as 0x234567. Value 0x0B accepts only 1 and 2 here, and 3 or 7
  // reads back as 0.
  struct Case {
    uint32_t nn;
    int32_t set;
    int32_t get;
  } cases[] = {
      {0x04, 1234, 1234},  {0x05, 2345, 2345},  {0x06, 3456, 3456},    {0x11, 4567, 4567},
      {0x19, 5678, 5678},  {0x1C, 6789, 6789},  {0x07, 5, 1},          {0x07, 0, 0},
      {0x08, 9, 1},        {0x08, 6, 6},        {0x09, 0x13, 3},       {0x0A, 0x17, 7},
      {0x0E, 2, 2},        {0x0B, 1, 1},        {0x0B, 2, 2},          {0x0B, 3, 0},
      {0x0B, 7, 0},        {0x0C, 2, 1},        {0x0C, 0, 0},          {0x0D, 0x10002, 0x10002},
      {0x0F, -1, 1},       {0x0F, 0, 0},        {0x10, 3, 1},          {0x12, 2, 2},
      {0x13, 80, 80},      {0x14, 0x1234567, 0x234567},                {0x15, 1, 1},
      {0x16, 1, 1},        {0x17, 1, 1},        {0x18, 1, 1},          {0x1A, 1, 1},
      {0x1B, 0x15, 5},     {0x1B, 0, 0},        {0x1D, 1, 1},          {0x1E, 0x1F, 0xF},
      {0x20, 0x12, 2},
  };
  // The settings are not reset between cases, so a 0 following a nonzero value also proves that
  // the field can be cleared.
  for (const Case& c : cases) {
    SetSystemValue(c.nn, c.set);
    EXPECT_EQ(GetSystemValue(c.nn), c.get) << std::hex << "nn " << c.nn << " set " << c.set;
  }
}

TEST_F(SystemValuesTest, EachValueTouchesOnlyItsOwnBits) {
  SystemSettings& s = GetSystemSettings();
  s.configFlags = 0x30B000F0;  // pan follows, pan 3, effects on, reveal preset 15
  // Bits 20 to 23 start as 0xB: the follow bit plus pan 3. The 9 is cut to 1, so they become 0x9.
  SetSystemValue(0x08, 9);
  EXPECT_EQ(s.configFlags, 0x309000F0u) << "bits 20-22 = 1, bit 23 kept";
  SetSystemValue(0x0B, 1);
  EXPECT_EQ((s.configFlags >> 18) & 3, 2u) << "the script's mode 1 is stored as 2";
  SetSystemValue(0x0A, 3);
  EXPECT_EQ((s.configFlags >> 24) & 0xF, 3u);
  SetSystemValue(0x14, 5);
  EXPECT_EQ((s.configFlags >> 24) & 0xF, 0u) << "a text speed clears the auto-mode wait";
  EXPECT_EQ(s.textSpeedWord, 0x5u);
  SetSystemValue(0x13, 60);
  EXPECT_EQ(s.configFlags & 0xF0, 0u) << "a reveal speed clears the reveal preset";
  // What remains is the 3 in bits 28 and 29 from the start, the 0x9 in bits 20 to 23, and the
  // stored mode, 2 << 18 = 0x80000.
  EXPECT_EQ(s.configFlags, 0x30980000u);

  // Starting with all bits set makes any stray clearing visible. Value 0x1B owns bits 8 to 11, so
  // 0x32 leaves only its 2 there, and value 0x20 owns bits 4 to 7.
  s.messageOptionFlags = 0xFFFF;
  SetSystemValue(0x1B, 0);
  EXPECT_EQ(s.messageOptionFlags, 0xF0FFu);
  SetSystemValue(0x1B, 0x32);
  EXPECT_EQ(s.messageOptionFlags, 0xF2FFu);
  SetSystemValue(0x20, 0);
  EXPECT_EQ(s.messageOptionFlags, 0xF20Fu);
}

TEST_F(SystemValuesTest, FixedAnswersAndTheFullScreenBit) {
  EXPECT_EQ(GetSystemValue(0x00), 1);
  EXPECT_EQ(GetSystemValue(0x03), 1);
  EXPECT_EQ(GetSystemValue(0x1F), 0);
  SetSystemValue(0x02, 3);
  EXPECT_EQ(GetSystemValue(0x02), 0) << "even while skipping";
  EXPECT_EQ(GetSystemValue(0x01), 0);
  GetSystemSettings().configFlags |= 0x80000000u;
  // The flag is returned in place rather than as 1. As an int32_t it is negative, so a caller has
  // to compare it with zero, not with 1.
  EXPECT_EQ(GetSystemValue(0x01), static_cast<int32_t>(0x80000000u));
}

TEST_F(SystemValuesTest, SkipAndAutoQueriesFollowTheModes) {
  // A 0 stands between the starting values so that each one is seen to start skipping from a
  // stopped state; 9 starts nothing.
  struct Case {
    int32_t v;
    int32_t skipping;
  } cases[] = {{3, 1}, {0, 0}, {4, 1}, {0, 0}, {2, 1}, {0, 0}, {9, 0}};
  for (const Case& c : cases) {
    SetSystemValue(0x02, c.v);
    EXPECT_EQ(IsSkipping(), c.skipping) << c.v;
  }
  // Read-text skipping does not start while the current text is unread.
  SetSystemValue(0x02, 1);
  EXPECT_EQ(IsSkipping(), 0);
  UpdateSkipMode(10, 0);  // a read text starts
  SetSystemValue(0x02, 1);
  EXPECT_EQ(IsSkipping(), 1);

  // A leftover delay is planted to show that starting auto mode sets it back to zero.
  AutoAdvanceDelay = 1500;
  EXPECT_EQ(IsAutoMode(), 0);
  StartAutoMode();
  EXPECT_EQ(IsAutoMode(), 1);
  EXPECT_EQ(AutoAdvanceDelay, 0u);
  StopAutoMode();
  EXPECT_EQ(IsAutoMode(), 0);
}

TEST_F(SystemValuesTest, PlayTimeIsSetFromDigitsAndQueriedByUnitAndForm) {
  SetPlayTimeDigits(12345);
  EXPECT_EQ(GetPlayTime1().hours, 1);
  // The digits read as h:mm:ss, so 12345 is 1:23:45. Hours are kept apart, and the rest is 23 * 60
  // + 45 = 1425 seconds in milliseconds.
  EXPECT_EQ(GetPlayTime1().milliseconds, 1425000u);
  int32_t r = -1;
  ASSERT_TRUE(QueryPlayTime(1, 3, &r));
  // With the hour counted in, 3600 + 1425 = 5025 seconds.
  EXPECT_EQ(r, 5025);

  GetPlayTime1() = PlayTime{3599999, 171};  // 7 days 3 hours, 59:59.999
  struct Case {
    int32_t unit, form, expected;
  } cases[] = {
      {0, 0, 3599999}, {0, 1, 999},  {0, 2, 59999}, {0, 3, 3599999}, {1, 0, 3599}, {1, 1, 59},
      {1, 2, 3599},    {1, 3, 14399}, {2, 0, 59},   {2, 1, 59},      {2, 2, 239},  {3, 0, 171},
      {3, 1, 3},       {3, 2, 3},     {4, 0, 7},    {4, 3, 7},
  };
  for (const Case& c : cases) {
    r = -1;
    ASSERT_TRUE(QueryPlayTime(c.unit, c.form, &r)) << c.unit << "," << c.form;
    EXPECT_EQ(r, c.expected) << c.unit << "," << c.form;
  }
  // Minutes and hours have no form 3, and units outside 0 to 4 or forms outside 0 to 3 are refused
  // as well.
  for (auto [unit, form] : {std::pair{2, 3}, std::pair{3, 3}, std::pair{5, 0}, std::pair{-1, 0}, std::pair{0, 4},
                            std::pair{4, -1}}) {
    EXPECT_FALSE(QueryPlayTime(unit, form, &r)) << unit << "," << form;
  }

  SetPlayTimeDigits(0);
  EXPECT_EQ(GetPlayTime1().hours, 0);
  EXPECT_EQ(GetPlayTime1().milliseconds, 0u);
}

TEST_F(SystemValuesTest, PlayTimeAdvancesWithTheFrameClock) {
  // Ten milliseconds short of the hour, one frame of 17 ms carries over: 3599990 + 17 = 3600007,
  // which is one hour and 7 ms.
  GetPlayTime1() = PlayTime{3599990, 0};
  int32_t r = 0;
  AdvanceFrameClock();
  ASSERT_TRUE(QueryPlayTime(3, 0, &r));
  EXPECT_EQ(r, 1);
  ASSERT_TRUE(QueryPlayTime(0, 0, &r));
  EXPECT_EQ(r, 7);
  for (int i = 0; i < 60; ++i) AdvanceFrameClock();
  ASSERT_TRUE(QueryPlayTime(0, 0, &r));
  EXPECT_EQ(r, 7 + 60 * 17);
}

TEST(LocalTime, FieldsFollowTheTimeZone) {
  struct Case {
    const char* tz;
    const char* epoch;
    int32_t year, month, day, hour, minute, second;
  } cases[] = {
      {"UTC0", "1700000000", 2023, 11, 14, 22, 13, 20},
      {"JST-9", "1700000000", 2023, 11, 15, 7, 13, 20},
      {"EST5", "1704067199", 2023, 12, 31, 18, 59, 59},
  };
  const char* old_tz = getenv("TZ");
  // The text is copied because the setenv calls below may invalidate the pointer from getenv. The
  // pointer itself still tells an unset variable from an empty one at the end.
  std::string saved_tz = old_tz ? old_tz : "";
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    setenv(platform::kHookWallClock, c.epoch, 1);
    int32_t got[] = {QueryLocalTime(0), QueryLocalTime(1), QueryLocalTime(2),
                     QueryLocalTime(3), QueryLocalTime(4), QueryLocalTime(5)};
    int32_t want[] = {c.year, c.month, c.day, c.hour, c.minute, c.second};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << c.tz << " field " << i;
  }
  // The hook is an environment variable of the whole process, so leaving it set would freeze the
  // clock for later tests.
  unsetenv(platform::kHookWallClock);
  if (old_tz) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

// The commands, run by the dispatcher from an assembled scenario.
class SystemValueCommandsTest : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    GetSystemSettings() = SystemSettings{};
    ApplyDefaultSettings(1920, 1080);
  }
};

TEST_F(SystemValueCommandsTest, SetAndGetGoThroughTheResultRegister) {
  ASSERT_TRUE(testing::LoadSource(R"(
    set v1[0], 4321
    0x00100402 v1[0]        ; BGM volume from a variable
    setres 77
    0x00200401              ; get it back
    set v2[0], res
    0x00100B02 1            ; duck mode 1
    0x00200B01
    set v2[1], res
    0x00200101              ; full screen?
    set v2[2], res
    0x00300201              ; start auto mode
    0x00300101
    set v2[3], res
    0x00410002 12345
    0x00410103 1, 3
    set v2[4], res
    setres -9
    0x00410103 2, 3         ; no such part: the register stays
    set v2[5], res
    quit
  )"));
  testing::RunToWait();
  EXPECT_EQ(GetSystemSettings().bgmVolume, 4321);
  // The 77 loaded in between rules out a leftover, so 4321 can only have come from the get
  // command.
  EXPECT_EQ(Sys(0), 4321);
  EXPECT_EQ(Sys(1), 1);
  EXPECT_EQ(Sys(2), 0);
  EXPECT_EQ(Sys(3), 1);
  EXPECT_EQ(Sys(4), 5025);
  // Minutes have no form 3, so the -9 set beforehand survives the failed query.
  EXPECT_EQ(Sys(5), -9);
}

// An opcode's last byte normally counts its words, itself included. These two say 2 yet have no
// operand, so going by that count would swallow the first word of the set that follows.
TEST_F(SystemValueCommandsTest, TheTwoLongGetsReadNoOperandAndGoOnAtTheNextWord) {
  GetSystemSettings().messageOptionFlags = 0x500;
  ASSERT_TRUE(testing::LoadSource(R"(
    0x00200C02
    set v2[0], res
    0x00201B02
    set v2[1], res
    quit
  )"));
  testing::RunToWait();
  EXPECT_EQ(Sys(0), 1) << "effects are on by default";
  // Bits 8 to 11 of 0x500 hold 5.
  EXPECT_EQ(Sys(1), 5);
  EXPECT_EQ(WaitState, 6) << "the scenario reached its quit";
}

TEST_F(SystemValueCommandsTest, AValueThatDoesNotDecodeEndsTheScenario) {
  ASSERT_TRUE(testing::LoadSource(R"(
    0x00100402 !0x50000000
    set v2[0], 1
    quit
  )"));
  EXPECT_TRUE(testing::RunToWait());
  // The undecodable operand stops the run before anything is stored: the volume keeps its default
  // of 10000 and the following set does not run.
  EXPECT_EQ(GetSystemSettings().bgmVolume, 10000);
  EXPECT_EQ(Sys(0), 0);
}

TEST_F(SystemValueCommandsTest, SystemValueZeroStepsOverItsOperandWithoutReadingIt) {
  ASSERT_TRUE(testing::LoadSource(R"(
    0x00100002 0x50000000
    set v2[0], 1
    quit
  )"));
  testing::RunToWait();
  // Stepping over two words, the opcode and its operand, lands on the set, so v2[0] becomes 1 and
  // the quit is reached.
  EXPECT_EQ(Sys(0), 1);
  EXPECT_EQ(WaitState, 6);
}

}  // namespace
}  // namespace kirto
