/*
 * Passes a settings record through its byte form and checks that both directions cover the same
 * length and agree on the fields compared. A fixed offset is checked as well, since an ordering
 * mistake shared by reader and writer would cancel out in a round trip. Decoding is also tried on
 * a name that has no terminator.
 */
#include "save/system_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/byte_io.h"

namespace kirto {
namespace {

// One layout serves both directions, so both must walk exactly the record's bytes.
TEST(SettingsRecord, ReadingAndWritingWalkTheWholeRecord) {
  SettingsRecord record;
  record.settings.windowPosition = 0x01C000B0;
  record.playTime2.hours = 9;
  record.settings.secondWindowWord = -7;
  record.playerNames.flag = 3;
  std::strcpy(record.namedVolumes[63].name, "last");
  record.namedVolumes[63].voiceId = 12;

  // The writer is given the four spare bytes too, so a walk that runs long shows in position() and
  // in the 0xEE guard.
  std::vector<uint8_t> bytes(kSettingsRecordSize + 4, 0xEE);
  ByteSync writing = ByteSync::Writing(bytes.data(), bytes.size());
  SyncSettingsRecord(writing, record);
  EXPECT_TRUE(writing.ok());
  EXPECT_EQ(writing.position(), kSettingsRecordSize);
  EXPECT_EQ(bytes[kSettingsRecordSize], 0xEE) << "nothing is written past the record";
  EXPECT_EQ(LoadLe32(&bytes[88]), static_cast<uint32_t>(-7)) << "the 23rd word";

  SettingsRecord back;
  ByteSync reading = ByteSync::Reading(bytes.data(), kSettingsRecordSize);
  SyncSettingsRecord(reading, back);
  EXPECT_TRUE(reading.ok());
  EXPECT_EQ(reading.position(), kSettingsRecordSize);
  EXPECT_EQ(back.settings.windowPosition, 0x01C000B0);
  EXPECT_EQ(back.playTime2.hours, 9);
  EXPECT_EQ(back.playerNames.flag, 3);
  EXPECT_STREQ(back.namedVolumes[63].name, "last");
  EXPECT_EQ(back.namedVolumes[63].voiceId, 12);
}

TEST(SettingsRecord, APrefixThatFillsItsFieldIsCutOnRead) {
  std::vector<uint8_t> bytes(kSettingsRecordSize, 0);
  // All 32 bytes of the name are letters, so decoding must give up the last one for the
  // terminating zero.
  std::memset(&bytes[kSettingsNamedVolumeOffset], 'a', 32);
  SettingsRecord back;
  DecodeSettingsRecord(bytes.data(), &back);
  EXPECT_EQ(std::strlen(back.namedVolumes[0].name), 31u);
}

}  // namespace
}  // namespace kirto
