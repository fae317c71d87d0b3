/*
 * Checks the script lists from two sides: the first fixture calls the list functions directly, and
 * the second runs assembled scenarios whose commands reach the same lists. The lists are global,
 * so both fixtures free them after each test. Objects are not really deleted in the direct tests:
 * a recorder takes the deleter's place, and the ids it notes show what was released and in which
 * order.
 */
#include "script/script_lists.h"

#include <gtest/gtest.h>

#include "script/script_harness.h"

#include <string>
#include <vector>

namespace kirto {
namespace {

class ScriptListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support::ResetPlayerState();
    // The id list is a static that outlives each test, so it is emptied before the recorder goes
    // in; otherwise ids from an earlier test would count here.
    deleted().clear();
    SetAutoReleaseObjectDeleter([](int32_t id) { deleted().push_back(id); });
  }
  void TearDown() override {
    SetAutoReleaseObjectDeleter(nullptr);
    FreeScriptLists();
  }
  static std::vector<int32_t>& deleted() {
    static std::vector<int32_t> ids;
    return ids;
  }
};

TEST_F(ScriptListsTest, KeyLookupsFindTheNewestElement) {
  EXPECT_EQ(LookupKeyValue(5), 0) << "an absent key gives 0";
  EXPECT_EQ(AddKeyValue(5, 100), 1);
  EXPECT_EQ(AddKeyValue(6, 200), 1);
  EXPECT_EQ(AddKeyValue(5, 300), 1);
  EXPECT_EQ(LookupKeyValue(5), 300);
  EXPECT_EQ(LookupKeyValue(6), 200);
  EXPECT_EQ(CountKeyValues(), 3u) << "duplicates are kept";
}

// The lookups run while three entries exist: "Aoi" with 10, then "Aoi" with 20, then "aoi" with
// 30. The removals take the 20 first, then the 10, and the third finds no match and returns 0,
// leaving "aoi" alone.
TEST_F(ScriptListsTest, NamedEntriesMatchExactlyAndRemoveTheNewestOnly) {
  AddNamedEntry("Aoi", 1, 10);
  AddNamedEntry4("Aoi", 2, 20, 3, 4);
  AddNamedEntry("aoi", 3, 30);
  EXPECT_EQ(LookupNamedValue("Aoi"), 20);
  EXPECT_EQ(LookupNamedValue("aoi"), 30) << "case matters";
  EXPECT_EQ(LookupNamedValue("Ao"), 0);
  EXPECT_EQ(LookupNamedValue("Aoi "), 0);

  EXPECT_EQ(RemoveNamedEntry("Aoi"), 1);
  EXPECT_EQ(LookupNamedValue("Aoi"), 10) << "the older element is found again";
  EXPECT_EQ(RemoveNamedEntry("Aoi"), 1);
  EXPECT_EQ(RemoveNamedEntry("Aoi"), 0);
  EXPECT_EQ(CountNamedEntries(), 1u);
  // A null name is not compared with the entries; it empties the list whatever the names are.
  EXPECT_EQ(RemoveNamedEntry(nullptr), 1);
  EXPECT_EQ(CountNamedEntries(), 0u);
}

TEST_F(ScriptListsTest, LongNamesAreCutAndMissingNamesAreEmpty) {
  std::string long_name(200, 'x');
  AddNamedEntry(long_name.c_str(), 0, 7);
  // A name keeps 127 characters. Only the stored name is cut, not the one looked up, so the full
  // 200 characters no longer match.
  EXPECT_EQ(LookupNamedValue(std::string(127, 'x').c_str()), 7);
  EXPECT_EQ(LookupNamedValue(long_name.c_str()), 0);
  AddNamedEntry(nullptr, 0, 9);
  EXPECT_EQ(LookupNamedValue(""), 9);
}

TEST_F(ScriptListsTest, NothingButFreeingEmptiesTheLists) {
  AddKeyValue(1, 2);
  AddNamedEntry("n", 0, 3);
  ClearAutoRelease();
  EXPECT_EQ(LookupKeyValue(1), 2);
  FreeScriptLists();
  EXPECT_EQ(LookupKeyValue(1), 0);
  EXPECT_EQ(LookupNamedValue("n"), 0);
}

TEST_F(ScriptListsTest, AutoReleaseDeletesObjectsOfItsKeyWhoseFlagsAreBothOne) {
  // The arguments are the object id, two flags and the key.
  EXPECT_EQ(AddAutoRelease(10, 1, 1, 1), 1);
  EXPECT_EQ(AddAutoRelease(11, 1, 0, 1), 1);  // cleared, its object stays
  EXPECT_EQ(AddAutoRelease(12, 1, 1, 2), 1);  // another key
  EXPECT_EQ(AddAutoRelease(13, 1, 1, 1), 1);
  ReleaseAutoEntries(1);
  EXPECT_EQ(deleted(), (std::vector<int32_t>{10, 13}));
  // Releasing key 1 drops entries 10, 11 and 13, though only 10 and 13 had their objects deleted;
  // entry 12 under key 2 is the one left.
  EXPECT_EQ(CountAutoReleaseEntries(), 1);
  ReleaseAutoEntries(1);
  EXPECT_EQ(deleted().size(), 2u) << "released entries are gone";
  ReleaseAutoEntries(2);
  EXPECT_EQ(deleted().back(), 12);
}

TEST_F(ScriptListsTest, TheSeventeenthAutoReleaseIsRefusedAndFreedSlotsAreReused) {
  // All 16 slots are filled, with id 3 alone under key 5, so releasing key 5 opens exactly one
  // slot.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(AddAutoRelease(i, 1, 1, i == 3 ? 5 : 1), 1);
  EXPECT_EQ(AddAutoRelease(99, 1, 1, 1), 0);
  ReleaseAutoEntries(5);
  EXPECT_EQ(AddAutoRelease(99, 1, 1, 1), 1);
  EXPECT_EQ(AddAutoRelease(100, 1, 1, 1), 0);
  ReleaseAutoEntries(1);
  // One object from key 5, the 15 others of the first round and the id 99 added later make 17; the
  // refused adds contribute nothing.
  EXPECT_EQ(deleted().size(), 17u);
  EXPECT_EQ(CountAutoReleaseEntries(), 0);
}

class ScriptListCommandsTest : public testing::ScriptTest {
 protected:
  void TearDown() override {
    FreeScriptLists();
    ScriptTest::TearDown();
  }
};

TEST_F(ScriptListCommandsTest, KeyValuesAndNamedEntriesFromTheScenario) {
  ASSERT_TRUE(testing::LoadSource(R"(
    0x06000003 100, 7       ; value (raw), key
    set v2[0], res
    0x06010003 200, 7
    setres 55
    0x06000104 3, 8, 0      ; key 8 is absent: nothing is created
    set v2[1], res
    0x06010104 "Aoi", 1, 10
    0x06010106 "Aoi", 1, 20, 3, 4
    0x06010103 "Ren", 5
    0x06010202 "Aoi"
    quit
  )"));
  testing::RunToWait();
  EXPECT_EQ(Sys(0), 1);
  // The scenario gives the value before the key, the reverse of AddKeyValue.
  EXPECT_EQ(LookupKeyValue(7), 200);
  // The 55 was put in the register beforehand, so reading it back shows that the command for the
  // absent key left the register alone.
  EXPECT_EQ(Sys(1), 55);
  EXPECT_EQ(LookupNamedValue("Aoi"), 10) << "only the newer Aoi was removed";
  EXPECT_EQ(LookupNamedValue("Ren"), 0) << "b is 0 when not given";
  EXPECT_EQ(CountNamedEntries(), 2u);
}

// A 0 operand in place of the text acts as the null name does in RemoveNamedEntry.
TEST_F(ScriptListCommandsTest, RemovingByNoTextEmptiesTheNamedList) {
  ASSERT_TRUE(testing::LoadSource(R"(
    0x06010104 "Aoi", 1, 10
    0x06010104 "Ren", 1, 11
    0x06010202 0
    quit
  )"));
  testing::RunToWait();
  EXPECT_EQ(CountNamedEntries(), 0u);
}

}  // namespace
}  // namespace kirto
