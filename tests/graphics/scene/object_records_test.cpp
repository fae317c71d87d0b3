/*
 * Checks the parts that graphic objects are built from: corner alpha and angle arithmetic, the
 * small arrays that hold quad data, bare records with their quads, and the copying of whole object
 * trees. The arithmetic, array and quad tests run without a fixture. The ObjectsTest cases run
 * with the object list open and probe hooks in place, and its teardown fails if a movie or
 * animation player is left over. Records and copies are destroyed by hand, after which no graphic
 * cache entry may remain in use.
 */
#include "graphics/scene/object_records.h"

#include <gtest/gtest.h>

#include "graphics/scene/objects_harness.h"

namespace kirto {
namespace {

using graphics_testing::MemoryDevice;
using graphics_testing::ObjectsTest;
using graphics_testing::Values;

TEST(ObjectRecords, CornerAlphas) {
  const uint32_t src[4] = {0xFF123456, 0x80ABCDEF, 0x00FFFFFF, 0x01000000};
  uint32_t out[4];
  // Scaling multiplies each corner's alpha by 128 / 255 and drops the fraction: 255 gives 0x80,
  // 0x80 gives 0x40, and 1 gives 0. The colour bits pass through unchanged.
  ScaleCornerAlphas(src, out, 128);
  EXPECT_EQ(out[0], 0x80123456u);
  EXPECT_EQ(out[1], 0x40ABCDEFu);
  EXPECT_EQ(out[2], 0x00FFFFFFu);
  EXPECT_EQ(out[3], 0x00000000u);
  ScaleCornerAlphas(src, out, -7);  // out of range alphas are held to 0..255
  EXPECT_EQ(out[0], 0x00123456u);
  // Setting replaces the corner's alpha instead of scaling it, so 0x80 becomes 0x33. 999 is held
  // to 255.
  SetCornerAlphas(src, out, 0x33);
  EXPECT_EQ(out[1], 0x33ABCDEFu);
  SetCornerAlphas(src, out, 999);
  EXPECT_EQ(out[1], 0xFFABCDEFu);
  EXPECT_EQ(NormaliseAngle(725), 5);
  EXPECT_EQ(NormaliseAngle(-10), 350);
  // Taking 360 from a float of 1e30 changes nothing, so a loop of subtractions would never end.
  // The result must still be below 360.
  EXPECT_LT(NormaliseAngle(1e30f), 360);
}

// The state arrays keep one quad in place and go to the heap beyond it; copies (the
// frame copy) and moves never share storage.
TEST(ObjectRecords, QuadArraysCopyAndMoveByValue) {
  QuadArray<int32_t, 4> a;
  ASSERT_TRUE(a.resize(3));
  a[2] = 7;
  QuadArray<int32_t, 4> b = a;
  b[2] = 8;
  EXPECT_EQ(a[2], 7);
  ASSERT_TRUE(b.resize(100));  // to the heap, the first elements kept, the new ones zero
  EXPECT_EQ(b[2], 8);
  EXPECT_EQ(b[99], 0);
  a = b;
  b[99] = 5;
  EXPECT_EQ(a.size(), 100u);
  EXPECT_EQ(a[99], 0);
  QuadArray<int32_t, 4> c = std::move(b);
  EXPECT_EQ(c[99], 5);
  // A moved-from array must be empty; if it kept its heap pointer, two arrays would free the same
  // block.
  EXPECT_TRUE(b.empty());
  c = a;  // heap into heap
  EXPECT_EQ(c[99], 0);
  QuadArray<int32_t, 4> small;
  ASSERT_TRUE(small.resize(2));
  small[1] = 3;
  c = std::move(small);  // in place again
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1], 3);
  ASSERT_TRUE(c.resize(1));
  // Nothing was ever written to element 0, so the 0 comes from resize clearing new elements.
  // Shrinking keeps that element and drops the 3 behind it.
  EXPECT_EQ(Values(c), std::vector<int32_t>{0});
}

TEST(ObjectRecords, QuadsAppliedWithTheObjectsAlphaWidenTheClip) {
  GraphicObject* o = NewObjectRecord(kGeometryColourQuads, nullptr);
  ASSERT_NE(o, nullptr);
  o->live.clip = Rect{10, 10, 20, 20};
  ObjectQuad q;
  // Points come as x, y pairs for top left, top right, bottom left and bottom right. The record
  // stores them as four x values followed by four y values.
  q.points = {0, 0, 100, 0, 0, 50, 100, 50};
  q.colours = {0xFF0000FF, 0x8000FF00, 0xFFFF0000, 0x00000000};
  // The alpha is applied when the quad is added, so it has to be set first. The built colours keep
  // their own alphas, and only the applied ones drop to 0.
  o->live.alpha = 0;
  ASSERT_EQ(AddObjectQuad(o, q), 1);
  EXPECT_EQ(o->live.clip, (Rect{0, 0, 100, 50}));
  EXPECT_EQ(Values(o->live.builtColours), (std::vector<uint32_t>(q.colours.begin(), q.colours.end())));
  EXPECT_EQ(Values(o->live.appliedColours), (std::vector<uint32_t>{0x000000FF, 0x0000FF00, 0x00FF0000, 0}));
  EXPECT_EQ(Values(o->live.baseCorners), (std::vector<float>{0, 100, 0, 100, 0, 0, 50, 50}));
  EXPECT_EQ(Values(o->live.workCorners), Values(o->live.baseCorners));
  o->live.alpha = 300;
  q.points = {-5, 3, 10, 2, -6, 9, 11, 8};
  ASSERT_EQ(AddObjectQuad(o, q), 1);
  // Index 5 is corner 1 of the second quad. An alpha of 300 counts as 255, so 0x80 stays as it is;
  // unlimited scaling would give 0x96.
  EXPECT_EQ(o->live.appliedColours[5], 0x8000FF00u);
  // The second quad spans -6 to 11 across and 2 to 9 down, so only the left edge of the clip
  // moves. The clip grows to the union and never shrinks.
  EXPECT_EQ(o->live.clip, (Rect{-6, 0, 100, 50}));
  while (o->quadCount < kMaxObjectQuads) ASSERT_EQ(AddObjectQuad(o, q), 1);
  // A full record refuses the quad with 0 and keeps its count.
  EXPECT_EQ(AddObjectQuad(o, q), 0);
  EXPECT_EQ(o->quadCount, kMaxObjectQuads);
  EXPECT_EQ(AddObjectQuad(nullptr, q), 0);
  DestroyObject(o, 1);
}

TEST_F(ObjectsTest, BareRecordsOfACaptureAndItsFilter) {
  GraphicObject* capture = NewObjectRecord(kGeometryCapture, nullptr);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->flags, kObjectServesFilter);
  ASSERT_NE(capture->graphic, nullptr);  // the memory device gives render targets
  EXPECT_EQ(capture->width, 1024);
  EXPECT_EQ(capture->height, 640);
  EXPECT_EQ(capture->quadCount, 1);
  EXPECT_EQ(capture->live.centreX, 512);
  EXPECT_EQ(capture->live.clip, (Rect{0, 0, 1024, 640}));
  EXPECT_EQ(capture->functionPass, kPassCaptureOrFilter);
  EXPECT_EQ(capture->frame.life, kLifeNotDrawn);
  GraphicObject* filter = NewObjectRecord(kGeometryFilter, capture);
  EXPECT_EQ(filter->partner, capture);
  EXPECT_EQ(filter->flags, 0u);
  EXPECT_EQ(filter->live.colour, 0xFFFFFFFFu);
  EXPECT_EQ(filter->live.scaleX, 100);
  DestroyObject(filter, 1);
  DestroyObject(capture, 1);
  EXPECT_EQ(GraphicCacheEntriesInUse(), 0);

  // Without a device the pair still stands for the screen.
  SetGraphicTextureHooks(GraphicTextureHooks{});
  capture = NewObjectRecord(kGeometryCapture, nullptr);
  EXPECT_EQ(capture->graphic, nullptr);
  EXPECT_EQ(capture->width, 1024);
  DestroyObject(capture, 1);
  SetGraphicTextureHooks(MemoryDevice::Hooks());
}

TEST_F(ObjectsTest, SubtreeClonesAndMovedChildren) {
  WriteImage("p.epa", 8, 8);
  GraphicObject* root = CreateObjectFromName("p.epa", 3, nullptr, 0, 1, nullptr);
  GraphicObject* a = CreateObjectFromName("p.epa", 3, root, kAttachPosition, 1, nullptr);
  GraphicObject* b = CreateObjectFromName("p.epa", 3, root, 0, 1, nullptr);
  CreateObjectFromName("p.epa", 3, b, 0, 1, nullptr);
  ASSERT_EQ(root->children, (std::vector<GraphicObject*>{a, b}));
  root->chainNext = a;  // links the copy must not take over

  GraphicObject* copy = CloneObjectTree(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->chainNext, nullptr);
  EXPECT_EQ(copy->referrers, nullptr);
  EXPECT_TRUE(copy->flags & kObjectCopy);
  ASSERT_EQ(copy->children.size(), 2u);
  EXPECT_EQ(copy->children[0]->parent, copy);
  // The original was created with kAttachPosition alone, yet its copy carries the centre flag as
  // well.
  EXPECT_EQ(copy->children[0]->attach, kAttachPosition | kAttachCentre);
  EXPECT_EQ(copy->children[1]->children.size(), 1u);
  EXPECT_EQ(copy->children[1]->children[0]->parent, copy->children[1]);
  // This link was set by hand with no matching back link, so it is cleared before objects are
  // destroyed.
  root->chainNext = nullptr;
  DestroyObject(copy, 1);  // the originals are untouched (the sanitizers watch)

  GraphicObject* other = CreateObjectFromName("p.epa", 3, nullptr, 0, 1, nullptr);
  // The original b moves to the new parent, and a fresh copy takes its slot in root, so root still
  // has two children in the same order.
  EXPECT_EQ(CloneChildInto(root, 1, other), 0);
  EXPECT_EQ(other->children, std::vector<GraphicObject*>{b});
  EXPECT_EQ(b->parent, other);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_NE(root->children[1], b);
  EXPECT_EQ(root->children[1]->parent, root);
  // With no new parent, a copy still fills slot 0 and the original is left without an owner.
  EXPECT_EQ(CloneChildInto(root, 0, nullptr), 0);
  EXPECT_NE(root->children[0], a);
  EXPECT_EQ(CloneChildInto(root, 5, other), -1);
  DestroyObject(a, 1);  // taken out of the array by the copy: a detached child
  DestroyObject(root, 1);
  DestroyObject(other, 1);
  EXPECT_EQ(GraphicCacheEntriesInUse(), 0);
}

}  // namespace
}  // namespace kirto
