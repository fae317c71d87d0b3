/*
 * Checks the ordered list of live objects: its capacity, its sorting by layer, how ids are given
 * out and looked up, the walks over layers, and the order of children within a parent. Most tests
 * fill the list with plain colour objects through AddColour and read it back by position or id. A
 * deleted object keeps its place until two frames have passed, so counts and walks differ in
 * whether they see it. Opening and closing the list is part of the state under test, since objects
 * can be neither added nor found while it is closed.
 */
#include "graphics/scene/object_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/frame/frame_end.h"
#include "graphics/scene/objects_harness.h"

namespace kirto {
namespace {

using graphics_testing::ObjectsTest;

// Must return void, because a failing ASSERT returns from the function it stands in. If an object
// is refused early, this ends the loop instead of letting it spin forever, but the calling test
// carries on.
void FillTo(int32_t n) {
  while (LiveObjectList().count < n) ASSERT_NE(AddColorObject(0, 0xFF102030, 5, 0), 0u);
}

// The list keeps one empty slot after its last object: 511 objects at most, and the pair
// of a colour filter needs two free places.
TEST_F(ObjectsTest, CapacityKeepsTheLastSlotEmpty) {
  // The number of objects before the call, the call itself, and whether it should succeed. A pair
  // at 509 just fits with 509 + 2 = 511, while at 510 it would need 512 and is refused as a whole.
  struct Case {
    const char* what;
    int32_t before;
    uint32_t (*add)();
    bool added;
  } cases[] = {
      {"one object at 510", 510, [] { return AddColour(5); }, true},
      {"one object at 511", 511, [] { return AddColour(5); }, false},
      {"a filter pair at 509", 509, [] { return AddColorFilter(kKindMonoFilter, 6, 77); }, true},
      {"a filter pair at 510", 510, [] { return AddColorFilter(kKindMonoFilter, 6, 77); }, false},
      {"a picture by name at 511", 511, [] { return AddObject("nothing", 3, 0, 0); }, false},
      {"a recoloured copy at 511", 511, [] { return static_cast<uint32_t>(RecolorObject(At(0)->id, 1)); }, false},
      {"a replacement at 511", 511, [] { return static_cast<uint32_t>(ReplaceObjectGraphic(At(0)->id, "COLORX", 0)); },
       false},
      {"a pixel object at 510", 510, [] { return AddObjectFromPixels(nullptr, 4, 4, 5, 0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyAllObjects();
    FillTo(c.before);
    // The case starting at 509 is the pair and adds two objects. Other successful cases add one,
    // and refused ones add none.
    int32_t want = c.before + (c.added ? (c.before == 509 ? 2 : 1) : 0);
    EXPECT_EQ(c.add() != 0, c.added);
    EXPECT_EQ(Count(), want);
    EXPECT_EQ(LiveObjectList().slots[kObjectListSlots - 1], nullptr);
    // Filters, recolouring and replacement mark an older object as deleted when they succeed, so a
    // refused call must leave the existing objects unmarked.
    for (int32_t i = 0; i < Count(); i++) EXPECT_TRUE(IsLiveObject(At(i))) << "a refusal left a mark on " << i;
  }
}

TEST_F(ObjectsTest, InsertObjectRefusesAFullListAndFreesTheObject) {
  FillTo(kMaxListedObjects);
  GraphicObject* extra = CreateColorObject(0, 8, 8, 0xFFFFFFFF);
  ASSERT_NE(extra, nullptr);
  int destroyed = Probes().destroyed;
  // InsertObject takes ownership even when it refuses: the object is destroyed inside the call,
  // and the caller must not touch it afterwards.
  EXPECT_EQ(InsertObject(extra, 5), 0u);
  EXPECT_EQ(Probes().destroyed, destroyed + 1);
  EXPECT_EQ(Count(), kMaxListedObjects);
}

TEST_F(ObjectsTest, InsertionKeepsLayerOrderAndArrivalOrderWithinALayer) {
  // The five calls run from left to right, so a arrives before c on layer 5 and b before e on
  // layer 3. Negative layers sort in front, which gives d, b, e, a, c.
  uint32_t a = AddColour(5), b = AddColour(3), c = AddColour(5), d = AddColour(-2), e = AddColour(3);
  EXPECT_EQ(Layers(), (std::vector<int32_t>{-2, 3, 3, 5, 5}));
  std::vector<uint32_t> ids;
  for (int32_t i = 0; i < Count(); i++) ids.push_back(At(i)->id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{d, b, e, a, c}));
}

TEST_F(ObjectsTest, AnIdTakenOverByANewObjectFindsTheNewOne) {
  ASSERT_EQ(AddColour(5, 10), 10u);
  GraphicObject* old = FindObjectById(10);
  // Reusing an id that is still live does not fail: the older object is marked deleted and the new
  // one answers to the id from then on.
  ASSERT_EQ(AddColour(7, 10), 10u);
  GraphicObject* replacement = FindObjectById(10);
  EXPECT_NE(replacement, old);
  EXPECT_EQ(replacement->layer, 7);
  EXPECT_TRUE(old->live.life & kLifeDeleted);
  EXPECT_EQ(Count(), 2);  // both stay listed until the purge
  Frame();
  Frame();
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(FindObjectById(10), replacement);
}

TEST_F(ObjectsTest, FindByIdAfterDeletions) {
  // Ids 1 to 6 go to layers 2, 3, 1, 2, 3, 1, so the list holds them as 3, 6, 1, 4, 2, 5 and a
  // lookup cannot take the id as a position.
  for (uint32_t id = 1; id <= 6; id++) AddColour(static_cast<int32_t>(id % 3) + 1, id);
  DeleteObject(FindObjectById(2));
  DeleteObject(FindObjectById(5));
  EXPECT_EQ(FindObjectById(2), nullptr);  // marked: gone for the script at once
  EXPECT_EQ(FindObjectById(5), nullptr);
  Frame();
  Frame();
  EXPECT_EQ(Count(), 4);
  for (uint32_t id : {1u, 3u, 4u, 6u}) {
    GraphicObject* o = FindObjectById(id);
    ASSERT_NE(o, nullptr) << id;
    EXPECT_EQ(o->id, id);
  }
  EXPECT_EQ(FindObjectById(0), nullptr);
}

TEST_F(ObjectsTest, AutomaticIdsCarryTheLayerAndSkipTakenIds) {
  uint32_t first = AddColour(0x801);
  // An automatic id has the top bit set, the low 11 bits of the layer from bit 20 up, and a
  // running counter below. Layer 0x801 is cut to 0x001, and the first counter value is 0.
  EXPECT_EQ(first, 0x80000000u | 1u << 20 | 0u);
  EXPECT_EQ((first >> 20) & 0x7FF, 1u);
  // An explicit id equal to the next automatic one makes the counter step over it.
  uint32_t next = 0x80000000u | 5u << 20 | 1u;
  ASSERT_EQ(AddColour(5, next), next);
  EXPECT_EQ(AddColour(5), 0x80000000u | 5u << 20 | 2u);
  // The counter starts again at the list's start-up.
  ShutdownObjectList();
  InitObjectList();
  EXPECT_EQ(AddColour(5), 0x80000000u | 5u << 20);
}

TEST_F(ObjectsTest, WalksSkipDeletedObjects) {
  AddColour(2, 1);
  AddColour(5, 2);
  AddColour(5, 3);
  AddColour(5, 4);
  AddColour(8, 5);
  DeleteObject(FindObjectById(3));
  // Positions count live objects: with id 3 marked, number 2 is id 4. The second argument is a
  // layer at which the walk stops before counting, and -1 sets no such limit.
  EXPECT_EQ(GetNthObject(0, -1)->id, 1u);
  EXPECT_EQ(GetNthObject(2, -1)->id, 4u);
  EXPECT_EQ(GetNthObject(3, -1)->id, 5u);
  EXPECT_EQ(GetNthObject(1, 5), nullptr);  // the walk ends at layer 5
  EXPECT_EQ(GetNthObject(0, 2), nullptr);
  int32_t pos = 0;
  std::vector<uint32_t> seen;
  while (GraphicObject* o = FindNextObjectInLayer(5, &pos)) seen.push_back(o->id);
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(FindNextObjectInLayer(5, &pos), nullptr);
  pos = 0;
  // Both ends of this range count: layer 8 is included, while layer 2 lies below it.
  seen.clear();
  while (GraphicObject* o = FindNextObjectInLayerRange(3, 8, &pos)) seen.push_back(o->id);
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4, 5}));
  // A null position is allowed and searches from the start of the list.
  EXPECT_EQ(FindNextObjectInLayer(8, nullptr)->id, 5u);
}

TEST_F(ObjectsTest, LayerShowBitsAndNameLookupIncludeDeletedObjects) {
  AddColour(4, 1);
  AddColour(4, 2);
  AddColour(6, 3);
  std::strcpy(FindObjectById(2)->altNames[0], "Hero");
  // Fetched before the deletion, since the lookup by id no longer returns a marked object.
  GraphicObject* hero = FindObjectById(2);
  DeleteObject(hero);
  EXPECT_EQ(FindObjectByLayerAndName(4, "Hero"), hero);
  EXPECT_EQ(FindObjectByLayerAndName(4, "hero"), nullptr);
  EXPECT_EQ(FindObjectByLayerAndName(6, "Hero"), nullptr);
  // Hiding by layer clears bit 4 of the show bits, 7 becoming 3, and leaves the other two as they
  // were. Showing sets it again. Marked objects are changed too.
  ShowObjectsInLayerRange(4, 5, 0);
  EXPECT_EQ(FindObjectById(1)->live.show, 3u);
  EXPECT_EQ(hero->live.show, 3u);
  EXPECT_EQ(FindObjectById(3)->live.show, 7u);
  ShowObjectsInLayer(4, 1);
  EXPECT_EQ(hero->live.show, 7u);
}

TEST_F(ObjectsTest, ChildrenGoInByTheirFlags) {
  GraphicObject* parent = FindObjectById(AddColour(5, 1));
  auto child = [](uint32_t attach) {
    GraphicObject* c = CreateColorObject(0, 4, 4, 0xFFFFFFFF);
    c->attach = attach;
    return c;
  };
  GraphicObject* a = child(kAttachDrawnBefore);
  GraphicObject* b = child(0);
  AttachChildObject(parent, a, a->attach);
  AttachChildObject(parent, b, b->attach);
  GraphicObject* before = child(kAttachDrawnBefore);
  AttachChildObject(parent, before, before->attach);
  // Children drawn before the parent form the front group and the rest follow it. A new child
  // joins the end of its own group, so this one lands after a but ahead of b.
  EXPECT_EQ(parent->children, (std::vector<GraphicObject*>{a, before, b}));
  // kAttachFirst puts a child at the start of its group instead of the end: this one goes after
  // the drawn-before children and ahead of b.
  GraphicObject* firstAfter = child(kAttachFirst);
  AttachChildObject(parent, firstAfter, firstAfter->attach);
  GraphicObject* firstBefore = child(kAttachDrawnBefore | kAttachFirst);
  AttachChildObject(parent, firstBefore, firstBefore->attach);
  GraphicObject* last = child(0);
  AttachChildObject(parent, last, last->attach);
  EXPECT_EQ(parent->children, (std::vector<GraphicObject*>{firstBefore, a, before, firstAfter, b, last}));
  for (GraphicObject* c : parent->children) {
    EXPECT_EQ(c->parent, parent);
    EXPECT_TRUE(c->flags & kObjectChild);
  }
  // A child never stands in the list.
  EXPECT_EQ(InsertObject(a, 9), 0u);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(a->parent, parent);
}

TEST_F(ObjectsTest, ScreenZones) {
  GraphicObject* o = FindObjectById(AddObjectFromPixels(nullptr, 200, 100, 5, 1));
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->live.centreX, 100);
  // The object is 200 wide with its centre at 100. At -200 its right edge touches 0 and it counts
  // as off the screen, zone 0. From there on the centre decides: x = -100 puts it at 0, still zone
  // 1, and -99 starts zone 2. Centre 310 is zone 2 and 311 zone 3, while at 925 the centre passes
  // 1024 into zone 6.
  struct Case {
    float x;
    int zone;
  } cases[] = {{-200, 0}, {-199, 1}, {-100, 1}, {-99, 2}, {210, 2}, {211, 3}, {412, 3}, {614, 4}, {924, 5}, {925, 6}};
  for (auto c : cases) {
    o->live.x = c.x;
    EXPECT_EQ(GetObjectScreenZone(o), c.zone) << c.x;
  }
  EXPECT_EQ(GetObjectScreenZone(nullptr), -1);
}

TEST_F(ObjectsTest, NothingIsListedOrFoundBeforeTheListOpens) {
  // Added while the list is open, so that the failed lookup below comes from the shutdown and not
  // from an id that was never used.
  AddColour(5, 1);
  ShutdownObjectList();
  EXPECT_EQ(FindObjectById(1), nullptr);
  EXPECT_EQ(AddColour(5, 2), 0u);
  EXPECT_EQ(AddColorFilter(kKindMonoFilter, 5, 3), 0u);
  GraphicObject* o = CreateColorObject(0, 4, 4, 0);
  EXPECT_EQ(InsertObject(o, 4), 0u);  // freed, not leaked
  // With the list closed the redraw does nothing, and the frame count stays at 0.
  AdvanceAnimsAndRedraw(0);
  EXPECT_EQ(Probes().frames, 0);
  InitObjectList();
}

}  // namespace
}  // namespace kirto
