// The script commands and lists that delete graphic objects, on a real object list: the
// clearing of the interface levels and the auto-release entries of the message wait.
#include <gtest/gtest.h>

#include "graphics/scene/graphic_object.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "script/script_lists.h"
#include "script_harness.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;
using testing::ScriptTest;

// Colour objects are put on chosen layers, then clearlevel or ReleaseAutoEntries acts on them, and
// each object is looked up by its id to see whether it is gone. The tests keep the ids that Add
// returns, not pointers, so an object that has left the list can still be asked about. The list
// and the release entries live outside the fixture, so SetUp starts both afresh.
class LevelObjects : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    InitObjectList();
    ClearAutoRelease();
  }
  void TearDown() override {
    ShutdownObjectList();
    ScriptTest::TearDown();
  }
  static uint32_t Add(int32_t layer) { return AddColorObject(0x13010005u, 0xFF102030u, layer, 0); }
  static bool Deleted(uint32_t id) {
    // An object counts as deleted when it has left the list and also when it is still listed with
    // its deleted bit set, so the tests don't depend on when the list drops it.
    GraphicObject* o = FindObjectById(id);
    return o == nullptr || (o->live.life & kLifeDeleted) != 0;
  }
};

TEST_F(LevelObjects, ClearingALevelDeletesTheObjectsOfItsBandsAndUp) {
  struct Case {
    int32_t level;
    bool deleted[4];  // layers 39, 40, 80, 120
  } cases[] = {
      {0, {false, false, false, false}},
      {1, {false, true, true, true}},
      {2, {false, false, true, true}},
  };
  for (const auto& c : cases) {
    // The previous case deleted some objects, so each case starts from an empty list.
    ShutdownObjectList();
    InitObjectList();
    const int32_t layers[4] = {39, 40, 80, 120};
    uint32_t ids[4];
    for (int i = 0; i < 4; ++i) ASSERT_NE(ids[i] = Add(layers[i]), 0u);
    ASSERT_TRUE(LoadSource("clearlevel\nhalt\n"));
    // Level 1 clears from layer 40 up and level 2 from layer 80 up, so layer 39 survives both;
    // level 0 clears nothing.
    UiLevel = c.level;
    EXPECT_FALSE(RunToWait());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Deleted(ids[i]), c.deleted[i]) << "level " << c.level << " layer " << layers[i];
  }
}

TEST_F(LevelObjects, ReleasedEntriesDeleteTheirObjects) {
  uint32_t a = Add(10), b = Add(11), kept = Add(12), other = Add(13);
  ASSERT_EQ(AddAutoRelease(static_cast<int32_t>(a), 1, 1, 1), 1);
  ASSERT_EQ(AddAutoRelease(static_cast<int32_t>(b), 1, 1, 1), 1);
  ASSERT_EQ(AddAutoRelease(static_cast<int32_t>(kept), 1, 0, 1), 1);
  ASSERT_EQ(AddAutoRelease(static_cast<int32_t>(other), 1, 1, 2), 1);
  ReleaseAutoEntries(1);
  EXPECT_TRUE(Deleted(a));
  EXPECT_TRUE(Deleted(b));
  EXPECT_FALSE(Deleted(kept)) << "only entries with both flags delete";
  EXPECT_FALSE(Deleted(other)) << "another key stays";
  // All three entries with key 1 are used up, even the one whose object was kept; the entry left
  // has key 2.
  EXPECT_EQ(CountAutoReleaseEntries(), 1);
  // An entry whose object is gone already is simply cleared.
  ASSERT_EQ(AddAutoRelease(12345, 1, 1, 1), 1);
  ReleaseAutoEntries(1);
  EXPECT_EQ(CountAutoReleaseEntries(), 1);
}

}  // namespace
}  // namespace kirto
