// The object setters and getters: normalised angles, the colour word, accumulators,
// children that follow their parent, layer moves, chains and the raster switch; and the
// object commands run on a started scene.
#include <gtest/gtest.h>

#include <vector>

#include "core/window_proc.h"
#include "graphics/frame/frame_end.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_properties.h"
#include "script/commands.h"

namespace kirto {
namespace {

using testscene::SceneTest;

// The helpers hand back plain object pointers, so a test can call a setter or getter and then
// compare the object's live fields directly with what the call should have stored.
class ObjectPropertiesTest : public SceneTest {
 protected:
  // AddColorObject answers with an id, so the object is looked up again by that id to get a
  // pointer to its fields.
  GraphicObject* Colour(int32_t layer, uint32_t colour = 0xFFFFFFFFu) {
    return FindObjectById(AddColorObject(0, colour, layer, 0));
  }
  GraphicObject* Picture(int32_t layer) {
    std::vector<uint32_t> px(16, 0xFF808080u);
    return AddPicture(px, 4, 4, layer, 0, 0);
  }
  // Only the first count slots belong to the list, so the copy stops there. The result is a plain
  // vector that can be compared with an expected order.
  std::vector<GraphicObject*> Listed() {
    const ObjectList& l = LiveObjectList();
    return std::vector<GraphicObject*>(l.slots.begin(), l.slots.begin() + l.count);
  }
};

// Angles stay at or above 0 and below 360. 725 loses two full turns and becomes 5; adding -10
// gives -5, which wraps to 355. Set directly, -90 becomes 270, and 360 itself becomes 0.
TEST_F(ObjectPropertiesTest, AnglesAreNormalised) {
  GraphicObject* o = Picture(kLayerNormal);
  ASSERT_NE(o, nullptr);
  SetObjectRotation(o, 725, 0);
  EXPECT_FLOAT_EQ(GetObjectRotation(o), 5);
  AddObjectRotation(o, -10, 0);
  EXPECT_FLOAT_EQ(GetObjectRotation(o), 355);
  SetObjectRotationXYZ(o, -90, 360, 10, 0);
  float x, y, z;
  GetObjectRotationXYZ(o, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 270);
  EXPECT_FLOAT_EQ(y, 0);
  EXPECT_FLOAT_EQ(z, 10);
  // Changing an angle must also raise the transform flag; checking the stored angles alone would
  // miss a setter that forgot it.
  EXPECT_TRUE(o->dirty & kDirtyTransform);
}

TEST_F(ObjectPropertiesTest, ColourWordFromAlphaMasterAndTint) {
  GraphicObject* o = Picture(kLayerNormal);
  ASSERT_NE(o, nullptr);
  EnableObjectMasterAlpha(o);
  SetObjectMasterAlpha(o, 128);
  SetObjectAlpha(o, 200, 0);
  // The top byte of the colour word combines both alphas: 200 x 128 / 255 is 100.4, cut to 100.
  EXPECT_EQ(o->live.colour >> 24, 100u);
  SetObjectMasterAlpha(o, -1);
  // A master alpha of -1 must end as 0 and not wrap round into a large unsigned byte.
  EXPECT_EQ(o->live.colour >> 24, 0u);
  SetObjectTint(o, 300, -5, 128, 0);
  int32_t r, g, b;
  GetObjectTint(o, &r, &g, &b);
  // The getter returns the tint exactly as it was set, even out of range. Only the colour word is
  // limited to a byte per channel: 300 becomes FF, -5 becomes 00 and 128 becomes 80.
  EXPECT_EQ(r, 300);
  EXPECT_EQ(g, -5);
  EXPECT_EQ(b, 128);
  EXPECT_EQ(o->live.colour & 0xFFFFFF, 0xFF0080u);
}

TEST_F(ObjectPropertiesTest, ColourPolygonAlphaReachesItsCorners) {
  GraphicObject* o = Colour(kLayerNormal, 0xFF102030u);
  ASSERT_NE(o, nullptr);
  // 51 is 0x33, and the polygon's own alpha is 255, so each corner's alpha should become 0x33
  // while its red, green and blue stay 102030.
  SetObjectAlpha(o, 51, 0);
  ASSERT_GE(o->live.appliedColours.size(), 4u);
  EXPECT_EQ(o->live.appliedColours[0], 0x33102030u);
  // A colour object has no source offset.
  SetObjectOffset(o, 5, 6, 0);
  EXPECT_EQ(o->live.offsetX, 0);
  EXPECT_EQ(o->live.offsetY, 0);
}

// The last argument of the setters decides whether a change is also added to the accumulators. An
// absolute setter adds the difference from the old value, a relative one adds its offset: 5 + 1 =
// 6 across and -2 + 1 = -1 down.
TEST_F(ObjectPropertiesTest, Accumulators) {
  GraphicObject* o = Picture(kLayerNormal);
  ASSERT_NE(o, nullptr);
  SetObjectPosition(o, 10, 20, 0);
  SetObjectPosition(o, 15, 18, 1);  // +5, -2
  OffsetObjectPosition(o, 1, 1, 1);
  EXPECT_FLOAT_EQ(o->live.xAcc, 6);
  EXPECT_FLOAT_EQ(o->live.yAcc, -1);
  OffsetObjectPosition(o, 100, 100, 0);  // a relative setter without the flag keeps them
  EXPECT_FLOAT_EQ(o->live.xAcc, 6);
  SetObjectPosition(o, 0, 0, 0);  // an absolute one zeroes them
  EXPECT_FLOAT_EQ(o->live.xAcc, 0);
  EXPECT_FLOAT_EQ(o->live.yAcc, 0);
  SetObjectAlpha(o, 100, 1);
  // The picture starts at alpha 255, so setting 100 records 100 - 255 = -155. The accumulator
  // holds the signed change, not the new alpha.
  EXPECT_EQ(o->live.alphaAcc, -155);
}

TEST_F(ObjectPropertiesTest, ChildrenFollowByTheirFlags) {
  GraphicObject* parent = Picture(kLayerNormal);
  ASSERT_NE(parent, nullptr);
  std::vector<uint32_t> px(4, 0xFFFFFFFFu);
  GraphicObject* follows = CreatePixelObject(px.data(), 2, 2, kLayerNormal, 0);
  GraphicObject* stays = CreatePixelObject(px.data(), 2, 2, kLayerNormal, 0);
  ASSERT_NE(follows, nullptr);
  ASSERT_NE(stays, nullptr);
  // Each child takes over only the kinds of change named in its flags. The two children have no
  // flag in common, so each parent change below must reach exactly one of them.
  follows->attach = kAttachPosition | kAttachAlpha;
  stays->attach = kAttachScale;
  AttachChildObject(parent, follows, follows->attach);
  AttachChildObject(parent, stays, stays->attach);
  // The child starts at 3, away from its parent. When the parent goes from 0 to 10 the child must
  // reach 13; a child that copied the parent's position would end at 10.
  follows->live.x = 3;
  SetObjectPosition(parent, 10, 0, 0);
  SetObjectAlpha(parent, 40, 0);
  EXPECT_FLOAT_EQ(follows->live.x, 13);  // moved by the parent's change
  EXPECT_FLOAT_EQ(stays->live.x, 0);
  EXPECT_EQ(follows->live.alpha, 40);
  EXPECT_EQ(stays->live.alpha, 255);
  SetObjectScale(parent, 50, 0);
  // The child that ignored the move and the alpha is the one that follows the scale, while the
  // other keeps its 100.
  EXPECT_FLOAT_EQ(stays->live.scaleX, 50);
  EXPECT_FLOAT_EQ(follows->live.scaleX, 100);
}

TEST_F(ObjectPropertiesTest, LayerMovesAndMovesWithinALayer) {
  GraphicObject* a = Picture(3);
  GraphicObject* b = Picture(3);
  GraphicObject* x = Picture(5);
  ASSERT_TRUE(a && b && x);
  // Lowered from layer 5 to 3, x goes behind the objects already on that layer, so the order stays
  // a, b, x. The result, 2, matches the slot where x ends up.
  EXPECT_EQ(SetObjectLayer(x, 3), 2);
  EXPECT_EQ(Listed(), (std::vector<GraphicObject*>{a, b, x}));
  EXPECT_EQ(SetObjectLayer(a, 4), 2);
  EXPECT_EQ(Listed(), (std::vector<GraphicObject*>{b, x, a}));
  // The second of three equal layers goes to the front of its run and no further.
  GraphicObject* c = Picture(4);
  // Before this call the order is b, x on layer 3 and a, c on layer 4. A step of -5 would pass the
  // start of the list, but c stops at the first slot of its own layer.
  EXPECT_EQ(MoveObjectInLayer(c->id, -5), 1);
  EXPECT_EQ(Listed(), (std::vector<GraphicObject*>{b, x, c, a}));
  // Moving past the end of its run leaves the other runs as they were.
  EXPECT_EQ(MoveObjectInLayer(b->id, 5), 1);
  EXPECT_EQ(Listed(), (std::vector<GraphicObject*>{x, b, c, a}));
  // An id that belongs to no object gives 0, where a completed move gives 1.
  EXPECT_EQ(MoveObjectInLayer(0x12345, 1), 0);
}

TEST_F(ObjectPropertiesTest, ARaiseIntoAnOccupiedLayerGoesAfterAllItsObjects) {
  GraphicObject* a = Picture(3);
  GraphicObject* b = Picture(4);
  GraphicObject* c = Picture(4);
  ASSERT_TRUE(a && b && c);
  // Stopping at the first object of layer 4 would leave a in front of b and c. It has to pass
  // both, which puts it in slot 2.
  EXPECT_EQ(SetObjectLayer(a, 4), 2);
  EXPECT_EQ(Listed(), (std::vector<GraphicObject*>{b, c, a}));
}

TEST_F(ObjectPropertiesTest, Chains) {
  GraphicObject* a = Picture(5);
  GraphicObject* b = Picture(5);
  GraphicObject* c = Picture(5);
  LinkObjectChain(a, c);
  // Linking b after a while a already leads to c inserts b between them, so neither c nor its back
  // link is lost.
  LinkObjectChain(a, b);  // a -> b -> c
  EXPECT_EQ(a->chainNext, b);
  EXPECT_EQ(b->chainNext, c);
  EXPECT_EQ(c->chainPrev, b);
  // The walk starts at b and only goes forward: a, which comes before it, keeps its x of 0, and c
  // moves along with b.
  OffsetObjectChain(b, 5, 1, -1, 0);  // b and what follows it
  EXPECT_FLOAT_EQ(a->live.x, 0);
  EXPECT_FLOAT_EQ(b->live.x, 5);
  EXPECT_FLOAT_EQ(c->live.y, 1);
  // Linking to null takes b out of the chain and joins its neighbours, so a and c point at each
  // other again and b has no links left.
  LinkObjectChain(b, nullptr);
  EXPECT_EQ(a->chainNext, c);
  EXPECT_EQ(c->chainPrev, a);
  EXPECT_EQ(b->chainNext, nullptr);
  EXPECT_EQ(b->chainPrev, nullptr);
  ClearObjectChains(c);
  EXPECT_EQ(a->chainNext, nullptr);
  EXPECT_EQ(c->chainPrev, nullptr);
}

// An amplitude as small as 0.005 leaves the raster effect off, although the amplitude and step are
// still stored. An amplitude of 4 switches it on, with the phase at 0.
TEST_F(ObjectPropertiesTest, RasterSwitch) {
  GraphicObject* o = Picture(kLayerNormal);
  SetObjectRaster(o, 0.005f, 2, 3, 0);
  EXPECT_EQ(o->live.rasterOn, 0);
  EXPECT_FLOAT_EQ(o->live.rasterAmplitude, 0.005f);
  EXPECT_FLOAT_EQ(o->live.rasterStep, 2);
  SetObjectRaster(o, 4, 2, 3, 0);
  EXPECT_EQ(o->live.rasterOn, 1);
  EXPECT_FLOAT_EQ(o->live.rasterPhase, 0);
}

// With no object, the position getter writes 0 over the 7 already in x, and the single-value
// getters return -1.
TEST_F(ObjectPropertiesTest, MissingObjectsAndTheUnstartedGraphics) {
  float x = 7, y = 7;
  GetObjectPosition(nullptr, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(GetObjectAlpha(nullptr), -1);
  EXPECT_EQ(GetObjectFlags(nullptr), -1);
  EXPECT_FLOAT_EQ(GetObjectScale(nullptr), -1.0f);
  EXPECT_FLOAT_EQ(GetObjectRotation(nullptr), -1.0f);
  SetObjectPosition(nullptr, 1, 1, 0);  // nothing to do, nothing to crash
  GraphicObject* o = Picture(kLayerNormal);
  GraphicsInitFlag = 0;
  SetObjectAlpha(o, 3, 0);
  // The getter has to run while the flag is still 0, so its answer is kept in a variable. The flag
  // is restored before the checks, so that the fixture's teardown finds the graphics started.
  int32_t alpha = GetObjectAlpha(o);
  GraphicsInitFlag = 1;
  EXPECT_EQ(o->live.alpha, 255);
  EXPECT_EQ(alpha, -1);
}

// 1234 is a marker for the next command. Getting it back shows that the command let the scenario
// continue. The arguments are copied without a bounds check, so the list must fit in the command's
// args.
uint32_t RunObjectCommand(uint32_t opcode, std::vector<int32_t> args) {
  Command c;
  c.opcode = opcode;
  c.next = 1234;
  for (size_t i = 0; i < args.size(); ++i) c.args[i] = args[i];
  return ObjectCommand(c);
}

TEST_F(ObjectPropertiesTest, ObjectCommands) {
  GraphicObject* o = Picture(kLayerNormal);
  const auto id = static_cast<int32_t>(o->id);
  // All rows act on the same object in order, so a row may depend on the one before: the offset of
  // -5, 2 starts from 30, 40 and expects 25, 42. Arguments can be reordered or combined on the
  // way: the first two angles of the XYZ command land in Y and Z, and the raster step is 3 / 2 =
  // 1.5.
  struct Case {
    uint32_t opcode;
    std::vector<int32_t> args;
    bool (*check)(const GraphicObject*);
  } cases[] = {
      {kOpSetObjectPosition, {id, 30, 40}, [](const GraphicObject* g) { return g->live.x == 30 && g->live.y == 40; }},
      {kOpOffsetObjectPosition, {id, -5, 2}, [](const GraphicObject* g) { return g->live.x == 25 && g->live.y == 42; }},
      {kOpSetObjectAlpha, {id, 77}, [](const GraphicObject* g) { return g->live.alpha == 77; }},
      {kOpSetObjectRotation, {id, 370}, [](const GraphicObject* g) { return g->live.rotZ == 10; }},
      {kOpSetObjectRotationXYZ, {id, 45, 90, 180, 2}, [](const GraphicObject* g) { return g->live.rotY == 45 && g->live.rotZ == 90; }},
      {kOpSetObjectScale, {id, 150}, [](const GraphicObject* g) { return g->live.scaleX == 150 && g->live.scaleY == 150; }},
      {kOpSetObjectScaleXY, {id, 50, 70}, [](const GraphicObject* g) { return g->live.scaleX == 50 && g->live.scaleY == 70; }},
      {kOpSetObjectCenter, {id, 1, 2}, [](const GraphicObject* g) { return g->live.centreX == 1 && g->live.centreY == 2; }},
      {kOpSetObjectClipRect, {id, 1, 2, 3, 4}, [](const GraphicObject* g) { return g->live.clip.right == 3; }},
      {kOpSetObjectShowBits, {id, 0}, [](const GraphicObject* g) { return (g->live.show & 3) == 0; }},
      {kOpSetObjectShowBits, {id, 1}, [](const GraphicObject* g) { return (g->live.show & 3) == 3; }},
      {kOpSetObjectTint, {id, 1, 2, 3}, [](const GraphicObject* g) { return g->live.blue == 3; }},
      {kOpSetObjectTextureOrigin, {id, 8, 9}, [](const GraphicObject* g) { return g->live.textureOriginY == 9; }},
      {kOpSetObjectRaster, {id, 5, 3, 2, 7}, [](const GraphicObject* g) { return g->live.rasterStep == 1.5f && g->live.rasterOn; }},
      {kOpSetObjectOffset, {id, 2, 3}, [](const GraphicObject* g) { return g->live.offsetX == 2; }},
      {kOpSetObjectLayer, {id, 9}, [](const GraphicObject* g) { return g->layer == 9; }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunObjectCommand(c.opcode, c.args), 1234u) << std::hex << c.opcode;
    EXPECT_TRUE(c.check(o)) << std::hex << c.opcode;
  }
  // A missing object changes nothing and the scenario goes on.
  EXPECT_EQ(RunObjectCommand(kOpSetObjectPosition, {0x7777, 1, 1}), 1234u);
  // Recolouring: 1 is sepia, 9 mono.
  ResultRegister = 0;
  RunObjectCommand(kOpRecolorObject, {id, 9});
  EXPECT_EQ(ResultRegister, 1);
  ASSERT_NE(FindObjectById(o->id), nullptr);
  // The command's number is not the stored one: argument 9 is kept as colour type 1.
  EXPECT_EQ(FindObjectById(o->id)->colourType, 1);
  RunObjectCommand(kOpDeleteObject, {id});
  // Deletion may remove the object at once or only mark it for later removal, so either outcome
  // passes.
  EXPECT_EQ(FindObjectById(o->id) == nullptr || (FindObjectById(o->id)->live.life & kLifeDeleted), true);
}

TEST_F(ObjectPropertiesTest, LayersFlattenedIntoOneCapture) {
  UiLevel = 0;
  ASSERT_NE(Colour(2, 0xFF00FF00u), nullptr);
  ASSERT_NE(Colour(5, 0xFFFF0000u), nullptr);
  ResultRegister = 0;
  RunObjectCommand(kOpAddScreenCapture, {0, 0});
  EXPECT_NE(ResultRegister, 0);
  AdvanceAnimsAndRedraw(1);
  AdvanceAnimsAndRedraw(1);
  // Only the capture is left, and it shows the flattened picture.
  EXPECT_EQ(LiveObjectList().count, 1);
  // Red on layer 5 covers green on layer 2, so the flattened picture must be red here.
  EXPECT_EQ(At(BackBuffer(), 100, 100), 0xFFFF0000u);
}

}  // namespace
}  // namespace kirto
