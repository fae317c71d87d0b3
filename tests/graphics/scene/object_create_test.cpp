/*
 * Checks how graphic objects come into being: from pixels, picture files, text definitions, flat
 * colours, movies and saved slots, and as clones, recoloured copies or replacements of existing
 * objects. The tests write small pictures and definitions through the fixture, make objects from
 * them, and compare the live state, the child tree and the list order with numbers worked out by
 * hand. Deletion is in two stages, which many tests depend on: a mark hides an object from lookup
 * by id at once, while two calls of Frame() are needed before it is freed and leaves the list.
 */
#include "graphics/scene/object_create.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "graphics/scene/objects_harness.h"

namespace kirto {
namespace {

using graphics_testing::ObjectsTest;
using graphics_testing::Values;

// Counts the whole subtree without the object itself: each child adds one plus its own subtree, so
// a parent of two children with one child each gives 2 * (1 + 1) = 4. A leaf gives 0.
int32_t Descendants(const GraphicObject* o) {
  int32_t n = 0;
  for (const GraphicObject* c : o->children) n += 1 + Descendants(c);
  return n;
}

TEST_F(ObjectsTest, StandPositions) {
  GraphicObject* o = FindObjectById(AddObjectFromPixels(nullptr, 300, 100, 5, 1));
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->live.centreX, 150);
  // The object is 300 wide with its centre at 150, and x is the target centre less 150: code 2
  // gives 256 - 150 = 106, code 3 gives 512 - 150 = 362. Codes 0 and 6 put it just off the screen
  // at -300 and 1024. Codes 7 and -1 fall back to the middle position of code 3. Two- and
  // three-digit codes stand between the single ones, as 23 does with its centre at 306.
  struct Case {
    int32_t code;
    float x;
  } cases[] = {{0, -300},  {1, -150},  {2, 106},   {3, 362},   {4, 618},   {5, 874},  {6, 1024},
               {7, 362},   {-1, 362},  {12, 56},   {23, 156},  {34, 568},  {45, 668}, {122, 81},
               {223, 131}, {233, 312}, {334, 412}, {344, 593}, {445, 643}, {455, 771}};
  for (auto c : cases) {
    SetObjectStandPosition(o, c.code, 0);
    EXPECT_EQ(o->live.x, c.x) << c.code;
    EXPECT_EQ(o->live.y, 270) << c.code;
  }
}

// The last argument of SetObjectStandPosition decides whether the step is added to xAcc or xAcc is
// cleared. Children attached with kAttachPosition shift by the same step, down through their own
// children, while a child attached with 0 stays where it is.
TEST_F(ObjectsTest, AStandPositionMovesFollowersAndAccumulates) {
  GraphicObject* o = FindObjectById(AddObjectFromPixels(nullptr, 100, 100, 5, 1));
  SetObjectStandPosition(o, 3, 0);
  GraphicObject* follower = CreateColorObject(0, 4, 4, 0);
  follower->attach = kAttachPosition;
  AttachChildObject(o, follower, follower->attach);
  GraphicObject* grand = CreateColorObject(0, 4, 4, 0);
  grand->attach = kAttachPosition;
  AttachChildObject(follower, grand, grand->attach);
  GraphicObject* still = CreateColorObject(0, 4, 4, 0);
  AttachChildObject(o, still, 0);
  // Cleared so that the later equality check shows the move setting the position bit and no other.
  o->dirty = 0;
  SetObjectStandPosition(o, 2, 1);  // 100 to the left, as a motion would
  // The object is 100 wide, so its centre is at 50. Code 3 had put it at 512 - 50 = 462 and code 2
  // puts it at 256 - 50 = 206, a step of -256. The grandchild gets that step once, not once for
  // each level above it.
  EXPECT_EQ(o->live.x, 206);
  EXPECT_EQ(o->live.xAcc, -256);
  EXPECT_EQ(follower->live.x, -256);
  EXPECT_EQ(follower->live.xAcc, -256);
  EXPECT_EQ(grand->live.x, -256);
  EXPECT_EQ(still->live.x, 0);
  EXPECT_EQ(o->dirty, kDirtyPosition);
  // Going back without accumulation clears the object's xAcc, yet the follower is still moved by
  // +256 and so returns to 0.
  SetObjectStandPosition(o, 3, 0);
  EXPECT_EQ(o->live.xAcc, 0);
  EXPECT_EQ(follower->live.x, 0);
}

TEST_F(ObjectsTest, ANameWithoutExtensionTriesEpaThenTgaThenBmp) {
  // Each format gets a width of its own, 30 for bmp, 20 for tga and 10 for epa, so the width of
  // the object tells which file was loaded.
  Write("graph/pic.bmp", fixture::WriteBmp(fixture::PatternImage(30, 3, 1), 32));
  Write("graph/pic.tga", fixture::WriteTga(fixture::PatternImage(20, 3, 2), 32));
  EXPECT_EQ(FindObjectById(AddObject("pic", 3, 1, 0))->width, 20);
  WriteImage("pic.epa", 10, 3);
  EXPECT_EQ(FindObjectById(AddObject("pic", 3, 2, 0))->width, 10);
  // A name that has its extension is taken as given, even though pic.epa and pic.tga exist as
  // well.
  EXPECT_EQ(FindObjectById(AddObject("pic.bmp", 3, 3, 0))->width, 30);
  Remove("graph/pic.epa");
  Remove("graph/pic.tga");
  Remove("graph/pic.bmp");
  EXPECT_EQ(AddObject("pic2", 3, 4, 0), 0u);
  // The object made from pic.epa outlives the removal of its file. It is 10 wide and was given no
  // position, so it is centred on the 1024 wide screen at 512 - 5. No frame has run yet, hence
  // kLifeNotDrawn in the frame copy.
  GraphicObject* o = FindObjectById(2);
  EXPECT_STREQ(o->name, "pic");
  EXPECT_EQ(o->layer, kLayerNormal);
  EXPECT_EQ(o->live.x, 512 - 5);
  EXPECT_EQ(o->live.scaleX, 100);
  EXPECT_EQ(o->live.colour, 0xFFFFFFFFu);
  EXPECT_EQ(o->frame.life, kLifeNotDrawn);
  EXPECT_NE(o->referrers, nullptr);
}

TEST_F(ObjectsTest, ADefinitionPlacesItsChildrenRelativeToTheParent) {
  WriteImage("body.epa", 200, 100);
  WriteImage("hand.epa", 40, 20);
  // Some values change on the way in: the rotation wraps, so 370 becomes 10, and alpha 200 (0xC8)
  // becomes the top byte above the rgb colour, giving 0xC8102030. The definition's layer and the
  // last argument add up to the final layer, 4 + 40 = 44, which the lookup by name uses below.
  WriteDefinition("hero",
                  "src = body.epa\ntype = character\nlayer = l_add\nxpos = 100\nypos = 50\nalpha = 200\n"
                  "rgbcolor = 0x102030\nscale = 150, 80\nrotate = 370\nanime = wave.anm\nchild = hand, 1\n"
                  "child = cap, 0\nname = Hero\n");
  WriteDefinition("hand", "src = hand.epa\nxpos = 10\nycenter = 5\n");
  WriteDefinition("cap", "src = hand.epa\nxcenter = 3\nycenter = 4\nshow = 0\n");
  GraphicObject* o = AddObjectPtr("hero", 3, 5, 40);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->layer, kLayerCharacter + 40);
  EXPECT_EQ(o->kind, 5u);
  EXPECT_EQ(o->live.x, 100);
  EXPECT_EQ(o->live.y, 50);
  EXPECT_EQ(o->live.centreX, 100);
  EXPECT_EQ(o->live.scaleX, 150);
  EXPECT_EQ(o->live.scaleY, 80);
  EXPECT_EQ(o->live.rotZ, 10);
  EXPECT_EQ(o->live.colour, 0xC8102030u);
  EXPECT_STREQ(o->altNames[0], "Hero");
  EXPECT_EQ(FindObjectByLayerAndName(44, "Hero"), o);
  ASSERT_NE(o->players[0], nullptr);
  EXPECT_STREQ(o->parts.Get().anim[0].file.data(), "wave.anm");
  EXPECT_STREQ(o->parts.Get().anim[0].templateParam.data(), "hero");
  ASSERT_EQ(o->children.size(), 2u);

  // Leaving out a centre makes the child relative to its parent. On x the given offset is added to
  // the position and taken from the centre, so 110 + 90 = 200 is the same point as the parent's
  // 100 + 100. On y the given centre 5 leads to 95, and 95 + 5 = 100 again meets the parent's 50 +
  // 50.
  GraphicObject* hand = o->children[0];
  EXPECT_EQ(hand->parent, o);
  EXPECT_EQ(hand->attach, kAttachRelative | kAttachCentre);  // no "xcenter"
  EXPECT_EQ(hand->live.x, 110);                              // parent x + xpos
  EXPECT_EQ(hand->live.centreX, 90);                         // parent centre x - xpos
  EXPECT_EQ(hand->live.centreY, 5);
  EXPECT_EQ(hand->live.y, 50 + 50 - 5);  // parent y + parent centre y - centre y
  EXPECT_EQ(o->parts.Get().child[0].values[0], 1);

  GraphicObject* cap = o->children[1];
  EXPECT_EQ(cap->attach, 0u);  // both centres given
  // With both centres given the parent's position plays no part, and the child is centred on the
  // screen by its own centre: 512 - 3 = 509. The definition's "show = 0" leaves bit 4 of the show
  // bits set.
  EXPECT_EQ(cap->live.x, 512 - 3);
  EXPECT_EQ(cap->live.show, 4u);
}

TEST_F(ObjectsTest, ColourObjectsAndVertexPolygons) {
  GraphicObject* c = FindObjectById(AddColorObject(5, 0x80ff0000, 7, 3));
  ASSERT_NE(c, nullptr);
  // The name is built from the colour in lower-case hex. The quad and the clip rectangle both span
  // the full 1024 by 640 screen.
  EXPECT_STREQ(c->name, "COLOR80ff0000");
  EXPECT_EQ(c->kind, 0x13010005u);
  EXPECT_EQ(c->geometry, kGeometryColourQuads);
  EXPECT_EQ(c->quadCount, 1);
  EXPECT_EQ(c->live.clip, (Rect{0, 0, 1024, 640}));
  EXPECT_EQ(c->live.centreX, 128);
  EXPECT_EQ(c->functionPass, kPassColourObject);
  EXPECT_EQ(c->live.appliedColours[0], 0x80ff0000u);
  EXPECT_EQ(c->live.baseCorners[3], 1024);
  EXPECT_EQ(c->live.baseCorners[7], 640);

  // A polygon at full alpha shows its corner colours as they are, and one at half
  // alpha has them scaled.
  WriteDefinition("tri", "layer = p_add\nvertex = 0,0,0xFF00FF00, 50,0,0x8000FF00, 0,20,0xFF0000FF, 50,20,0\n");
  WriteDefinition("halftri",
                  "layer = p_add\nalpha = 128\nvertex = 0,0,0xFF00FF00, 50,0,0x8000FF00, 0,20,0xFF0000FF, 50,20,0\n");
  GraphicObject* tri = AddObjectPtr("tri", 3, 0, 0);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->kind, 0x13010005u);
  EXPECT_EQ(tri->geometry, kGeometryColourQuads);
  EXPECT_EQ(Values(tri->live.appliedColours), (std::vector<uint32_t>{0xFF00FF00, 0x8000FF00, 0xFF0000FF, 0}));
  GraphicObject* half = AddObjectPtr("halftri", 3, 0, 0);
  // Scaling touches the alpha byte and leaves the colour bytes alone: at alpha 128, 0xFF becomes
  // 0x80 and 0x80 becomes 0x40. The fourth corner is 0 and stays 0.
  EXPECT_EQ(Values(half->live.appliedColours), (std::vector<uint32_t>{0x8000FF00, 0x4000FF00, 0x800000FF, 0}));
  // This layer type needs a vertex list. Without one no object is made and the id returned is 0.
  WriteDefinition("novertex", "layer = p_add\n");
  EXPECT_EQ(AddObject("novertex", 3, 0, 0), 0u);
}

TEST_F(ObjectsTest, MovieObjectsAndTheirCopiesOwnTheirPlayers) {
  WriteDefinition("clip", "layer = v_none\nsrc = op.mpg\nloop = 1\n");
  GraphicObject* movie = AddObjectPtr("clip", 3, 1, 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_NE(movie->movie, nullptr);
  EXPECT_EQ(movie->width, 320);
  GraphicObject* copy = FindObjectById(AddClonedObject(movie, 2, 0, kCloneAnimations));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->movie, nullptr);
  EXPECT_NE(copy->movie, movie->movie);
  // The source goes first, and after two frames the one player left must be the copy's. The source
  // pointer is not used again after this.
  DeleteObject(movie);
  Frame();
  Frame();
  EXPECT_EQ(Probes().movies.size(), 1u);
  EXPECT_TRUE(Probes().movies.count(copy->movie));

  // Without a way to open a second player the copy shows no movie rather than share one.
  ObjectHooks hooks = graphics_testing::ObjectProbes::Hooks();
  hooks.cloneMovie = nullptr;
  SetObjectHooks(hooks);
  GraphicObject* bare = FindObjectById(AddClonedObject(copy, 3, 0, 0));
  EXPECT_EQ(bare->movie, nullptr);
  // A movie definition that names no source makes no object.
  WriteDefinition("noclip", "layer = v_none\n");
  EXPECT_EQ(AddObject("noclip", 3, 4, 0), 0u);
}

// Copies hold a reference of their own to the graphic and nothing else of the source's:
// each can be freed first (the sanitizers watch the rest).
TEST_F(ObjectsTest, ClonesAreFreedIndependently) {
  WriteImage("body.epa", 64, 32);
  // The child uses the same picture as its parent, so the whole tree takes up one cache entry, and
  // the counts of 1 further down cover parent and child together.
  WriteDefinition("body", "src = body.epa\nanime = a.anm\nchild = body.epa, 2\n");
  GraphicObject* src = AddObjectPtr("body", 3, 1, 0);
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(src->children.size(), 1u);
  // The third argument is added to the source's layer. The flags choose what is duplicated: the
  // deep copy gets its own player and its own child, the flat one gets neither, and the picture
  // itself is shared rather than loaded again.
  GraphicObject* deep = FindObjectById(AddClonedObject(src, 2, 1, kCloneAnimations | kCloneChildren));
  GraphicObject* flat = FindObjectById(AddClonedObject(src, 3, 0, 0));
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(deep->layer, src->layer + 1);
  EXPECT_TRUE(deep->flags & kObjectCopy);
  EXPECT_EQ(deep->graphic, src->graphic);
  EXPECT_NE(deep->players[0], nullptr);
  EXPECT_NE(deep->players[0], src->players[0]);
  EXPECT_EQ(flat->players[0], nullptr);
  ASSERT_EQ(deep->children.size(), 1u);
  EXPECT_NE(deep->children[0], src->children[0]);
  EXPECT_EQ(deep->children[0]->parent, deep);
  EXPECT_TRUE(flat->children.empty());
  EXPECT_NE(deep->referrers, src->referrers);

  DeleteObject(src);
  Frame();
  Frame();
  ASSERT_EQ(GraphicCacheEntriesInUse(), 1);  // the picture, still held by the copies
  EXPECT_TRUE(deep->graphic->inUse);
  DeleteObject(deep);
  Frame();
  Frame();
  EXPECT_EQ(GraphicCacheEntriesInUse(), 1);
  // The flat copy holds the last reference, so the cache entry falls out of use once this copy is
  // purged.
  DeleteObject(flat);
  Frame();
  Frame();
  EXPECT_EQ(GraphicCacheEntriesInUse(), 0);
}

TEST_F(ObjectsTest, ACopyOfAFilterHasNoPartner) {
  AddColorFilter(kKindMonoFilter, 6, 1);
  // A filter is made as a pair. Its capture stands on layer 0, in front of the filter on layer 6,
  // and is therefore the first object in the list.
  GraphicObject* capture = At(0);
  GraphicObject* filterCopy = FindObjectById(AddClonedObject(FindObjectById(1), 2, 0, 0));
  GraphicObject* captureCopy = FindObjectById(AddClonedObject(capture, 3, 0, 0));
  ASSERT_NE(filterCopy, nullptr);
  EXPECT_EQ(filterCopy->partner, nullptr);
  // The copy of a capture is not held by any filter, so it can be deleted.
  EXPECT_FALSE(captureCopy->flags & kObjectServesFilter);
  EXPECT_EQ(MarkObjectDeleted(captureCopy), 1);
  // Deleting the filter takes its capture along, and the copy of the capture was marked above. Of
  // the four listed objects the purge leaves the filter's copy.
  DeleteObject(FindObjectById(1));
  Frame();
  Frame();
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(At(0), filterCopy);
  DeleteObject(filterCopy);
  EXPECT_EQ(FindObjectById(2), nullptr);
}

TEST_F(ObjectsTest, RecolouringReplacesTheObjectInItsPlace) {
  WriteImage("face.epa", 16, 16);
  WriteDefinition("face", "src = face.epa\nchild = face.epa, 2\n");
  AddColour(2, 1);
  GraphicObject* face = AddObjectPtr("face", 3, 7, 0);
  AddColour(9, 3);
  ASSERT_EQ(Layers(), (std::vector<int32_t>{2, 5, 9}));
  // Changed after creation, so finding 33 in the recoloured object shows that the live state is
  // carried over and not rebuilt from the definition.
  face->live.x = 33;
  EXPECT_EQ(RecolorObject(7, 2), 1);
  // The new object goes in directly before the old one, which stays listed with its mark until the
  // purge, making four entries for three visible objects. Looking up id 7 skips the marked one.
  // The recoloured picture is a separate graphic, and the children are recoloured too.
  ASSERT_EQ(Count(), 4);
  GraphicObject* sepia = At(1);
  EXPECT_EQ(At(2), face);
  EXPECT_EQ(FindObjectById(7), sepia);
  EXPECT_EQ(sepia->colourType, 2);
  EXPECT_EQ(sepia->graphic->colourType, 2u);
  EXPECT_NE(sepia->graphic, face->graphic);
  EXPECT_EQ(sepia->live.x, 33);
  ASSERT_EQ(sepia->children.size(), 1u);
  EXPECT_EQ(sepia->children[0]->colourType, 2);
  EXPECT_FALSE(IsLiveObject(face));
  // An id that only deleted objects carry cannot be recoloured.
  DeleteObject(sepia);
  EXPECT_EQ(RecolorObject(7, 1), 0);
  EXPECT_EQ(RecolorObject(99, 1), 0);
}

// A replacement takes over every table the old object stood in: its place in the list and
// the parent's child array, the chain and the motions. Freeing the old one must touch none.
TEST_F(ObjectsTest, AReplacementLeavesNoTablePointingAtTheOldObject) {
  WriteImage("a.epa", 20, 10);
  WriteImage("b.epa", 40, 30);
  WriteDefinition("kid", "src = a.epa\n");
  WriteDefinition("before", "src = a.epa\nanime = idle.anm\nchild = kid, 2\nchild = hat.epa, 2\n");
  WriteDefinition("after", "src = b.epa\nchild = kid, 2\nchild = other.epa, 2\n");
  WriteImage("hat.epa", 4, 4);
  WriteImage("other.epa", 4, 4);
  // The two definitions share the child "kid" and differ in the second one, and "before" alone has
  // an animation. Keeping everything carries over the player and both children. Matching keeps
  // "kid" by its name and takes other.epa from the new definition. The fresh mode builds both
  // children anew.
  struct Case {
    int32_t mode;
    bool keepsPlayer;
    const char* secondChild;
  } cases[] = {{kRebuildMatchChildren, false, "other.epa"},
               {kRebuildKeepAll, true, "hat.epa"},
               {kRebuildFresh | kRebuildKeepCentrePoint, false, "other.epa"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DestroyAllObjects();
    Probes().retargeted.clear();
    GraphicObject* left = FindObjectById(AddColour(5, 1));
    GraphicObject* old = AddObjectPtr("before", 3, 2, 0);
    GraphicObject* right = FindObjectById(AddColour(5, 3));
    ASSERT_NE(old, nullptr);
    // The chain is linked by hand, with the object to be replaced in the middle, so both
    // neighbours have a pointer that must be moved to the replacement.
    left->chainNext = old;
    old->chainPrev = left;
    old->chainNext = right;
    right->chainPrev = old;
    old->live.alpha = 77;
    old->live.x = 100;
    ReferrerList* referrers = old->referrers;
    AnmPlayer* player = old->players[0];
    GraphicObject* kid = old->children[0];
    Frame();

    ASSERT_TRUE(ReplaceObjectGraphic(2, "after", c.mode));
    ASSERT_EQ(Count(), 4);
    GraphicObject* n = At(1);
    EXPECT_EQ(At(2), old);
    EXPECT_EQ(n->id, 2u);
    EXPECT_EQ(FindObjectById(2), n);
    EXPECT_EQ(n->width, 40);
    EXPECT_EQ(n->live.alpha, 77);
    // The old picture is 20 wide and has its centre at 10, so the centre point is at 100 + 10 =
    // 110. This mode shifts x until the wider picture's centre lands there again. The other modes
    // keep x at 100.
    if (c.mode & kRebuildKeepCentrePoint) {
      EXPECT_EQ(n->live.x + n->live.centreX, 100 + 10);
    } else {
      EXPECT_EQ(n->live.x, 100);
    }
    EXPECT_EQ(left->chainNext, n);
    EXPECT_EQ(right->chainPrev, n);
    EXPECT_EQ(n->chainPrev, left);
    EXPECT_EQ(old->chainNext, nullptr);
    // The referrer list is handed over rather than copied: the pointer stays the same and its
    // owner now names the new object.
    EXPECT_EQ(n->referrers, referrers);
    EXPECT_EQ(referrers->owner, n);
    ASSERT_EQ(Probes().retargeted.size(), 1u);
    EXPECT_EQ(Probes().retargeted[0].second, n);
    EXPECT_EQ(n->players[0] == player, c.keepsPlayer);
    ASSERT_EQ(n->children.size(), 2u);
    EXPECT_EQ(n->children[0] == kid, c.mode != (kRebuildFresh | kRebuildKeepCentrePoint)) << "the child by name";
    EXPECT_STREQ(n->children[1]->name, c.secondChild);
    for (GraphicObject* child : n->children) EXPECT_EQ(child->parent, n);
    // The old object keeps copies of what moved, to draw its last frame with.
    EXPECT_EQ(old->children.size(), 2u);
    if ((c.mode & 3) != kRebuildFresh) {
      EXPECT_NE(old->children[0], kid);
    }

    // Two frames purge the old object. The links are compared again afterwards, because freeing it
    // is the moment at which a table still shared with the new object would be damaged.
    Frame();
    Frame();
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(left->chainNext, n);
    EXPECT_EQ(right->chainPrev, n);
    EXPECT_EQ(n->referrers, referrers);
    for (GraphicObject* child : n->children) EXPECT_EQ(child->parent, n);
  }
  // An object whose frame copy is already marked is not replaced, nor one on a full list.
  DeleteObject(FindObjectById(2));
  Frame();
  EXPECT_FALSE(ReplaceObjectGraphic(2, "after", 0));
  EXPECT_FALSE(ReplaceObjectGraphic(1, "missing", 0));
}

TEST_F(ObjectsTest, ASelfNamingDefinitionGivesABoundedObject) {
  WriteImage("p.epa", 4, 4);
  // Each level doubles the number of children, so growth without a limit would never end. Nine
  // full levels would make 2 + 4 + ... + 512 = 1022 descendants, still under the bound checked
  // here.
  WriteDefinition("loop", "src = p.epa\nchild = loop, 2\nchild = loop, 2\n");
  GraphicObject* o = AddObjectPtr("loop", 3, 1, 0);
  ASSERT_NE(o, nullptr);
  int32_t n = Descendants(o);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 1024);
  Probes().destroyed = 0;
  DestroyAllObjects();
  // The descendants plus the object itself: nothing in the tree is left behind or freed twice.
  EXPECT_EQ(Probes().destroyed, n + 1);
}

TEST_F(ObjectsTest, SavedSlotsOverrideTheMaking) {
  WriteImage("pic.epa", 8, 8);
  SavedObjectSlots saved;
  std::strcpy(saved.name, "pic.epa");
  saved.colourType = 2;
  saved.createX = 10;
  saved.createY = 20;
  // One slot in use, and not the first, shows that unused slots make no child and that the slot
  // number is kept in the parts although the child is alone in the children array.
  saved.childSlots[3].used = 1;
  std::strcpy(saved.childSlots[3].file.data(), "pic.epa");
  uint32_t id = AddObjectWithDefinition("pic.epa", 0, 12, 9, &saved);
  GraphicObject* o = FindObjectById(id);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->layer, 12);
  EXPECT_EQ(o->live.x, 10);
  EXPECT_EQ(o->live.y, 20);
  // A recoloured picture comes back recoloured.
  EXPECT_EQ(o->colourType, 2);
  EXPECT_EQ(o->graphic->colourType, 2u);
  ASSERT_EQ(o->children.size(), 1u);
  EXPECT_EQ(o->parts.Get().child[3].used, 1);

  // The saved values win over the definition's own: x is 10 rather than 1, and colour type 1
  // replaces the one named by "color".
  WriteDefinition("scene", "src = pic.epa\nxpos = 1\nypos = 2\ncolor = c_normal\n");
  saved.colourType = 1;
  std::strcpy(saved.name, "");
  o = FindObjectById(AddObjectWithDefinition("scene", 0, 3, 10, &saved));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->live.x, 10);
  EXPECT_EQ(o->colourType, 1);
  EXPECT_STREQ(o->name, "scene");
}

TEST_F(ObjectsTest, ObjectsInTheOwnersBand) {
  WriteImage("p.epa", 4, 4);
  GraphicObject* owner = FindObjectById(AddColour(85));
  // An attach value of -1 asks for a listed object in the owner's band: the owner's layer 85 lies
  // in the band from 80, and the normal layer 5 is added to that. Other values make the object a
  // child of the owner, which is not listed.
  GraphicObject* listed = CreateObjectInBand(owner, "p.epa", -1);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->layer, 80 + kLayerNormal);
  EXPECT_TRUE(IsObjectListed(listed));
  GraphicObject* child = CreateObjectInBand(owner, "p.epa", kAttachPosition);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, owner);
  EXPECT_FALSE(IsObjectListed(child));
}

}  // namespace
}  // namespace kirto
