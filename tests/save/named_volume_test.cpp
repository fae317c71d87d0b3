#include "save/named_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kirto {
namespace {

class NamedVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearNamedVolumeTable(); }
  void TearDown() override { ClearNamedVolumeTable(); }
};

TEST_F(NamedVolumeTest, ThePrefixLookupTakesTheFirstMatchWithCase) {
  int32_t id = 0;
  SetNamedVolume("ch01", 8000, 1);
  SetNamedVolume("ch0", 5000, 2);
  EXPECT_EQ(LookupNamedVolumeByPrefix("ch01_0012", &id), 8000);
  EXPECT_EQ(id, 1);
  ClearNamedVolumeTable();
  SetNamedVolume("ch0", 5000, 2);
  SetNamedVolume("ch01", 8000, 1);
  EXPECT_EQ(LookupNamedVolumeByPrefix("ch01_0012", &id), 5000);
  EXPECT_EQ(id, 2);

  // The lookup keeps case; setting and getting do not.
  ClearNamedVolumeTable();
  SetNamedVolume("ch01", 8000, 1);
  EXPECT_EQ(LookupNamedVolumeByPrefix("CH01_0012", &id), 10000);
  EXPECT_EQ(id, -1);
  SetNamedVolume("CH01", 6000, 4);
  EXPECT_STREQ(GetNamedVolumeTable()[1].name, "ch01");
  EXPECT_EQ(GetNamedVolumeTable()[2].name[0], 0);
  EXPECT_EQ(GetNamedVolume("Ch01", &id), 6000);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(GetNamedVolume("ch02", nullptr), -1);

  // The default answers what no name matches, once it is set.
  SetNamedVolume(nullptr, 3000, 9);
  EXPECT_EQ(LookupNamedVolumeByPrefix("zz_01", &id), 3000);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(GetNamedVolume("", &id), 3000);
}

TEST_F(NamedVolumeTest, SixtyThreeNamesFitAndASixtyFourthIsRefused) {
  for (int i = 0; i < 63; ++i) EXPECT_EQ(SetNamedVolume(("n" + std::to_string(i)).c_str(), i, i), 1) << i;
  EXPECT_EQ(SetNamedVolume("one_more", 1, 1), 0);
  EXPECT_EQ(SetNamedVolume("n5", 77, 5), 1) << "an existing name is still updated";
  EXPECT_EQ(GetNamedVolume("n5", nullptr), 77);
  EXPECT_EQ(GetNamedVolume("one_more", nullptr), -1);
}

TEST_F(NamedVolumeTest, NamesAreKeptWithin31Bytes) {
  // A 32-byte name (a full file-table field) and a table entry read back without its end.
  std::string longName(32, 'a');
  ASSERT_EQ(SetNamedVolume(longName.c_str(), 4000, 3), 1);
  EXPECT_EQ(std::strlen(GetNamedVolumeTable()[1].name), 31u);
  EXPECT_EQ(GetNamedVolume(longName.c_str(), nullptr), 4000);
  std::memset(GetNamedVolumeTable()[2].name, 'b', 32);
  GetNamedVolumeTable()[2].volume = 2500;
  EXPECT_EQ(LookupNamedVolumeByPrefix((std::string(31, 'b') + "_x").c_str(), nullptr), 2500);
  // A Shift-JIS second byte that looks like a capital letter is not folded.
  SetNamedVolume("\x83\x41", 1000, 1);
  EXPECT_EQ(GetNamedVolume("\x83\x61", nullptr), -1);
  EXPECT_EQ(GetNamedVolume("\x83\x41", nullptr), 1000);
}

}  // namespace
}  // namespace kirto
