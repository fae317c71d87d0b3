#include "graphics/scene/object_delete.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/frame/frame_end.h"
#include "graphics/scene/objects_harness.h"

namespace kirto {
namespace {

using graphics_testing::ObjectsTest;

bool Freed(GraphicObject* o) {
  const auto& v = graphics_testing::ObjectProbes::Get().destroyedOwners;
  return std::find(v.begin(), v.end(), o) != v.end();
}

GraphicObject* AddChild(GraphicObject* parent, uint32_t attach = 0) {
  GraphicObject* c = CreateColorObject(0, 4, 4, 0xFFFFFFFF);
  c->attach = attach;
  AttachChildObject(parent, c, attach);
  return c;
}

// A mark made by the script is drawn around for one frame from the frame copy and freed
// by the purge after the frame that follows; children go at once.
TEST_F(ObjectsTest, DeletionIsPurgedTwoFramesLaterWhileChildrenGoAtOnce) {
  GraphicObject* o = FindObjectById(AddColour(5, 1));
  GraphicObject* child = AddChild(o);
  GraphicObject* grandchild = AddChild(child);
  Frame();
  EXPECT_EQ(o->frame.life, 0u);  // the first frame copy clears the new object's bit

  // A child's mark is its destruction, with its own children.
  MarkObjectDeleted(child);
  EXPECT_TRUE(o->children.empty());
  EXPECT_TRUE(Freed(child));
  EXPECT_TRUE(Freed(grandchild));

  AddChild(o);
  DeleteObject(o);
  EXPECT_TRUE(o->live.life & kLifeDeleted);
  EXPECT_FALSE(o->frame.life & kLifeDeleted);
  EXPECT_EQ(FindObjectById(1), nullptr);
  EXPECT_TRUE(IsObjectListed(o));

  Frame();  // drawn from the frame copy taken before the mark; the copy now carries it
  EXPECT_TRUE(IsObjectListed(o));
  EXPECT_TRUE(o->frame.life & kLifeDeleted);
  ASSERT_EQ(Probes().drawnFrameCopies.size(), 2u);
  EXPECT_EQ(Probes().drawnFrameCopies[1], std::vector<GraphicObject*>{o});

  int destroyed = Probes().destroyed;
  Frame();
  EXPECT_FALSE(Freed(nullptr));
  EXPECT_EQ(Probes().destroyed, destroyed + 2);  // the object and its child
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(FrameCopyObjectList().count, 0);
}

TEST_F(ObjectsTest, MarkedDescendantsOfATopLevelObjectArePurgedWithTheFrameCopy) {
  GraphicObject* o = FindObjectById(AddColour(5, 1));
  GraphicObject* a = AddChild(o);
  GraphicObject* b = AddChild(o);
  GraphicObject* deep = AddChild(b);
  Frame();
  DeleteObjectChildren(o);
  EXPECT_TRUE(o->live.life & kLifeDescendantDeleted);
  EXPECT_TRUE(a->live.life & kLifeDeleted);
  EXPECT_EQ(o->children.size(), 2u);
  Frame();  // the marks reach the frame copy of the whole tree
  EXPECT_TRUE(b->frame.life & kLifeDeleted);
  EXPECT_EQ(o->children.size(), 2u);
  Frame();
  EXPECT_TRUE(o->children.empty());
  EXPECT_TRUE(Freed(a) && Freed(b) && Freed(deep));
  EXPECT_FALSE(Freed(o));
  EXPECT_EQ(FindObjectById(1), o);

  // The children of a child are destroyed at once.
  GraphicObject* c = AddChild(o);
  AddChild(c);
  AddChild(c);
  DeleteObjectChildren(c);
  EXPECT_TRUE(c->children.empty());
}

TEST_F(ObjectsTest, TheFrameCopyCarriesMarksAndStatesOfTheWholeTree) {
  GraphicObject* o = FindObjectById(AddColour(5, 1));
  GraphicObject* child = AddChild(o);
  o->live.x = 40;
  child->live.alpha = 9;
  SnapshotObjects();
  EXPECT_EQ(o->frame.x, 40);
  EXPECT_EQ(child->frame.alpha, 9);
  EXPECT_EQ(FrameCopyObjectList().count, 1);
  o->live.x = 80;
  DeleteObject(o);
  // The previous frame is still what the frame copy shows.
  EXPECT_EQ(o->frame.x, 40);
  EXPECT_FALSE(o->frame.life & kLifeDeleted);
  SnapshotObjects();
  EXPECT_EQ(o->frame.x, 80);
  EXPECT_TRUE(o->frame.life & kLifeDeleted);
}

TEST_F(ObjectsTest, DeleteAllEmptiesTheListAtOnceAndFreesAfterTheNextFrameCopy) {
  GraphicObject* a = FindObjectById(AddColour(3, 1));
  GraphicObject* b = FindObjectById(AddColour(5, 2));
  Frame();
  DeleteAllObjects();
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(FindObjectById(1), nullptr);
  GraphicObject* fresh = FindObjectById(AddColour(5, 1));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(FrameCopyObjectList().count, 2);  // the old frame is still drawable
  Frame();  // the purge before this frame copy must leave them: the copy still held them
  EXPECT_FALSE(Freed(a) || Freed(b));
  EXPECT_EQ(Probes().drawnFrameCopies.back(), (std::vector<GraphicObject*>{a, b}));
  Frame();
  EXPECT_TRUE(Freed(a) && Freed(b));
  EXPECT_FALSE(Freed(fresh));
  EXPECT_EQ(FrameCopyObjectList().count, 1);

  // Objects emptied out and never purged are freed at shutdown (the sanitizers check).
  DeleteAllObjects();
}

TEST_F(ObjectsTest, AnIdDeletedAndAddedInOneStepFindsTheNewObject) {
  GraphicObject* old = FindObjectById(AddColour(5, 7));
  Frame();
  DeleteObject(old);
  GraphicObject* fresh = FindObjectById(AddColour(5, 7));
  EXPECT_NE(fresh, old);
  Frame();
  EXPECT_EQ(Probes().drawnFrameCopies.back(), std::vector<GraphicObject*>{old});
  EXPECT_FALSE(Freed(old));
  Frame();
  EXPECT_TRUE(Freed(old));
  EXPECT_EQ(FindObjectById(7), fresh);
}

TEST_F(ObjectsTest, AFilterTakesItsCaptureAlong) {
  uint32_t id = AddColorFilter(kKindSepiaFilter, 6, 20);
  ASSERT_EQ(id, 20u);
  ASSERT_EQ(Count(), 2);
  GraphicObject* capture = At(0);
  GraphicObject* filter = FindObjectById(20);
  EXPECT_EQ(capture->layer, 0);
  EXPECT_EQ(capture->geometry, kGeometryCapture);
  EXPECT_EQ(filter->partner, capture);
  EXPECT_STREQ(filter->name, "COLORSEPIA");
  EXPECT_EQ(MarkObjectDeleted(capture), 0);
  EXPECT_TRUE(IsLiveObject(capture));
  EXPECT_EQ(MarkObjectDeleted(filter), 1);
  EXPECT_FALSE(IsLiveObject(capture));
  EXPECT_FALSE(IsLiveObject(filter));
  Frame();
  Frame();
  EXPECT_EQ(Count(), 0);

  // A new pair replaces the old one; a refused pair leaves the old one standing.
  ASSERT_NE(AddColorFilter(kKindMonoFilter, 6, 21), 0u);
  GraphicObject* mono = FindObjectById(21);
  ASSERT_NE(AddColorFilter(kKindSepiaFilter, 7, 22), 0u);
  EXPECT_FALSE(IsLiveObject(mono));
  EXPECT_FALSE(IsLiveObject(mono->partner));
  EXPECT_STREQ(FindObjectById(22)->name, "COLORSEPIA");
  Frame();
  Frame();
  while (Count() < 510) AddColour(9);
  EXPECT_EQ(AddColorFilter(kKindMonoFilter, 6, 23), 0u);
  EXPECT_TRUE(IsLiveObject(FindObjectById(22)));
}

TEST_F(ObjectsTest, DeleteByLayer) {
  struct Case {
    const char* what;
    void (*del)();
    std::vector<int32_t> left;
  } cases[] = {
      {"range 5..8", [] { DeleteObjectsInLayerRange(5, 8); }, {3, 4, 8, 9}},
      {"layer 5", [] { DeleteObjectsInLayer(5); }, {3, 4, 6, 7, 8, 9}},
      {"from 7", [] { DeleteObjectsFromLayer(7); }, {3, 4, 5, 5, 6}},
      {"filter pairs only", [] { DeleteFilterPairs(); }, {3, 4, 5, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyAllObjects();
    for (int32_t layer : {3, 4, 5, 5, 6, 7, 8, 9}) AddColour(layer);
    c.del();
    std::vector<int32_t> left;
    for (int32_t i = 0; i < Count(); i++) {
      if (IsLiveObject(At(i))) left.push_back(At(i)->layer);
    }
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(ObjectsTest, ClearingForALoadKeepsSystemBandsBelow40) {
  for (int32_t layer : {0, 1, 5, 23, 30, 32, 34, 35, 39, 40, 80}) AddColour(layer);
  AddColorFilter(kKindMonoFilter, 6, 90);
  ClearObjectsForLoad();  // at once, without a frame
  EXPECT_EQ(Layers(), (std::vector<int32_t>{0, 23, 30, 32, 35, 39}));
  EXPECT_EQ(FrameCopyObjectList().count, 6);
}

TEST_F(ObjectsTest, AScreenCaptureIsBusyUntilDeleted) {
  ObjectHooks hooks = graphics_testing::ObjectProbes::Hooks();
  hooks.readBackBuffer = [](uint32_t* pixels) {
    std::fill_n(pixels, 1024 * 640, 0xFF336699u);
    return true;
  };
  SetObjectHooks(hooks);
  uint32_t id = AddScreenCaptureObject(0, 40);
  ASSERT_NE(id, 0u);
  GraphicObject* o = FindObjectById(id);
  EXPECT_EQ(o->layer, 40);
  EXPECT_EQ(o->width, 1024);
  EXPECT_TRUE(IsScreenBusy());
  EXPECT_EQ(BusyObjectCount(), 1);
  DeleteObject(o);
  EXPECT_FALSE(IsScreenBusy());
  ReleaseBusyMark(o);  // releasing an unmarked object changes nothing
  EXPECT_EQ(BusyObjectCount(), 0);
  SetScreenBusy();
  EXPECT_TRUE(IsScreenBusy());
  ClearScreenBusy();

  hooks.readBackBuffer = nullptr;
  SetObjectHooks(hooks);
  EXPECT_EQ(AddScreenCaptureObject(0, 0), 0u);
}

}  // namespace
}  // namespace kirto
