/*
 * Makes bare object records, appends vertex-coloured quads to them, derives their alphas and
 * colour word, and copies single records or whole child subtrees. The live state holds two colour
 * sets per quad: the built colours stay as given, and the applied colours are worked out from them
 * anew for each alpha, so repeated fades lose no precision. Copying starts from a duplicate record
 * whose links to the source's belongings are then cut. CloneObjectTree works on top of that,
 * adding the movie and the child links of the new tree.
 */
#include "graphics/scene/object_records.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "graphics/scene/object_delete.h"

namespace kirto {
namespace {

// The clamped alpha becomes unsigned before the shift, because 255 << 24 does not fit a signed
// 32-bit integer. An alpha of 300 is stored as 255 and one of -5 as 0.
uint32_t WithAlpha(uint32_t colour, int32_t alpha) {
  return (colour & 0x00FFFFFF) | static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
}

uint8_t Channel(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

GraphicObject* NewObjectRecord(int32_t geometry, GraphicObject* partner) {
  auto* o = NewGraphicObject();
  if (!o) return nullptr;
  o->geometry = geometry;
  if (geometry == kGeometryCapture) {
    o->flags = kObjectServesFilter;
    int32_t tiles = 0;
    o->graphic =
        CreateRenderTargetGraphic(&o->textures, &o->width, &o->height, &tiles, &o->textureWidth, &o->textureHeight);
    if (o->graphic) {
      o->quadCount = tiles;
    } else {
      // Without a render target (no device) the capture still stands for the screen, so
      // that the pair keeps its ids and its place; it draws nothing.
      o->textures = nullptr;
      o->width = 1024;
      o->height = 640;
    }
  } else if (geometry == kGeometryFilter) {
    o->partner = partner;
    o->flags = 0;
  }
  // These defaults must follow the geometry step, since the centre and the clip come from the
  // width and height it may have set. A capture without a render target gets centre 512, 320 and a
  // 1024 x 640 clip.
  ObjectState& s = o->live;
  s.alpha = 255;
  s.red = s.green = s.blue = 255;
  s.centreX = static_cast<float>(o->width / 2);
  s.centreY = static_cast<float>(o->height / 2);
  s.clip = Rect{0, 0, o->width, o->height};
  s.colour = 0xFFFFFFFF;
  s.show = kShowDefault;
  s.scaleX = s.scaleY = 100;
  s.setUp = 1;
  o->functionPass = kPassCaptureOrFilter;
  o->dirty = kDirtyAll;
  o->frame.life = kLifeNotDrawn;
  return o;
}

// Products are divided by 255 and truncated: alpha 128 on a corner of alpha 200 gives 25600 / 255
// = 100.
void ScaleCornerAlphas(const uint32_t* source, uint32_t* destination, int32_t alpha) {
  int32_t a = std::clamp(alpha, 0, 255);
  for (int i = 0; i < 4; i++) {
    auto sa = static_cast<int32_t>(source[i] >> 24);
    destination[i] = WithAlpha(source[i], a * sa / 255);
  }
}

void SetCornerAlphas(const uint32_t* source, uint32_t* destination, int32_t alpha) {
  for (int i = 0; i < 4; i++) destination[i] = WithAlpha(source[i], alpha);
}

namespace {

// Quad q owns colours 4q to 4q + 3, so quad 2 uses 8 to 11. Nothing is checked here; the arrays
// must already cover the quad.
void ApplyQuadAlpha(ObjectState& s, int32_t quad, int32_t alpha) {
  const uint32_t* built = &s.builtColours[static_cast<size_t>(quad) * 4];
  uint32_t* applied = &s.appliedColours[static_cast<size_t>(quad) * 4];
  if (alpha < 0) {
    SetCornerAlphas(built, applied, 0);
  } else if (alpha < 255) {
    ScaleCornerAlphas(built, applied, alpha);
  } else {
    std::copy_n(built, 4, applied);
  }
}

}  // namespace

int AddObjectQuad(GraphicObject* object, const ObjectQuad& quad) {
  if (!object) return 0;
  int32_t n = object->quadCount;
  if (n < 0 || n >= kMaxObjectQuads) return 0;
  ObjectState& s = object->live;
  // Room is made before anything is written and quadCount is raised only at the end, so a failure
  // here leaves the object with the quads it had.
  if (!EnsureQuadArrays(s, kGeometryColourQuads, n + 1)) return 0;
  size_t at = static_cast<size_t>(n) * 8;
  const auto& p = quad.points;
  // The points arrive as x, y pairs but are stored as four x values followed by four y values.
  // Quad 1 therefore has its x values at 8 to 11 and its y values at 12 to 15.
  for (int i = 0; i < 4; i++) {
    s.baseCorners[at + i] = static_cast<float>(p[i * 2]);
    s.baseCorners[at + 4 + i] = static_cast<float>(p[i * 2 + 1]);
  }
  std::copy_n(s.baseCorners.data() + at, 8, s.workCorners.data() + at);
  std::copy_n(quad.colours.begin(), 4, s.builtColours.data() + static_cast<size_t>(n) * 4);
  ApplyQuadAlpha(s, n, s.alpha);
  object->quadCount = n + 1;
  // The box relies on the strip order of the corners: left comes from corners 0 and 2, top from 0
  // and 1, right from 1 and 3, bottom from 2 and 3.
  Rect box{std::min(p[0], p[4]), std::min(p[1], p[3]), std::max(p[2], p[6]), std::max(p[5], p[7])};
  UnionRects(s.clip, box, s.clip);
  return 1;
}

int32_t EffectiveObjectAlpha(const GraphicObject& object) {
  const ObjectState& s = object.live;
  int64_t a = 0;
  if (object.flags & kObjectMasterAlpha) {
    // Negative factors are caught first, as two of them would multiply to a positive alpha. The
    // upper clamp comes after the product, so alpha 300 with master alpha 200 gives 60000 / 255 =
    // 235.
    a = (s.alpha < 0 || s.masterAlpha < 0) ? 0 : int64_t{s.alpha} * s.masterAlpha / 255;
  } else {
    a = std::max(s.alpha, 0);
  }
  return static_cast<int32_t>(std::min<int64_t>(a, 255));
}

void ApplyQuadAlphas(GraphicObject& object, int32_t alpha) {
  ObjectState& s = object.live;
  int32_t n = std::min(object.quadCount, kMaxObjectQuads);
  if (n <= 0 || s.builtColours.size() < static_cast<size_t>(n) * 4) return;
  for (int32_t q = 0; q < n; q++) ApplyQuadAlpha(s, q, alpha);
}

void UpdateObjectColourWord(GraphicObject& object) {
  ObjectState& s = object.live;
  // Each channel is clamped before it is shifted, so a tint of 300 becomes 255 and cannot spill
  // into the neighbouring byte.
  s.colour = static_cast<uint32_t>(EffectiveObjectAlpha(object)) << 24 | uint32_t{Channel(s.red)} << 16 |
             uint32_t{Channel(s.green)} << 8 | Channel(s.blue);
}

float NormaliseAngle(float degrees) {
  // Far out of range values (a damaged definition) would take forever by steps of 360.
  if (degrees >= 360.0f * 64 || degrees < -360.0f * 64) degrees = std::fmod(degrees, 360.0f);
  while (degrees >= 360.0f) degrees -= 360.0f;
  while (degrees < 0.0f) degrees += 360.0f;
  // An angle of -30 comes back as 330 and 800 as 80. The fmod result keeps its sign, so -23050
  // first becomes -10 and the second loop then lifts it to 350.
  return degrees;
}

ReferrerList* NewReferrerList(GraphicObject* owner) {
  auto* list = new (std::nothrow) ReferrerList;
  if (list) list->owner = owner;
  return list;
}

void FreeReferrerList(ReferrerList* list) {
  if (!list) return;
  // The hook runs before the delete, while the list can still be read.
  if (GetObjectHooks().detachMotions) GetObjectHooks().detachMotions(list);
  delete list;
}

GraphicObject* CopyObjectRecord(const GraphicObject& source) {
  auto* o = NewGraphicObjectCopy(source);
  if (!o) return nullptr;
  // A source with parts whose copy holds none counts as a failed copy, and the new record is given
  // back.
  if (source.parts.Held() && !o->parts.Held()) {
    FreeGraphicObject(o);
    return nullptr;
  }
  // A copy shares its graphic by reference count; everything else the source owns or
  // is linked to stays with the source, so that freeing either never frees the other's.
  if (o->graphic && !AddGraphicReference(o->graphic)) {
    o->graphic = nullptr;
    o->textures = nullptr;
  }
  o->movie = nullptr;
  o->players.fill(nullptr);
  o->children.clear();
  o->referrers = nullptr;
  o->chainNext = o->chainPrev = nullptr;
  o->partner = nullptr;
  o->keptBackBuffer = nullptr;
  o->flags &= ~(kObjectServesFilter | kObjectChild);
  o->flags |= kObjectCopy;
  return o;
}

GraphicObject* CloneObjectTree(const GraphicObject* object) {
  if (!object) return nullptr;
  GraphicObject* copy = CopyObjectRecord(*object);
  if (!copy) return nullptr;
  // The copy of a child is a child too (its parent link is kept).
  copy->flags |= object->flags & kObjectChild;
  if (object->movie && GetObjectHooks().cloneMovie) copy->movie = GetObjectHooks().cloneMovie(object->movie);
  copy->children.reserve(object->children.size() + 1);
  for (const GraphicObject* child : object->children) {
    GraphicObject* c = CloneObjectTree(child);
    if (!c) {
      // One failed child gives up the whole copy, including the children already attached, so a
      // caller never receives a partial tree.
      DestroyObject(copy, 1);
      return nullptr;
    }
    c->parent = copy;
    copy->children.push_back(c);
  }
  return copy;
}

int CloneChildInto(GraphicObject* object, int32_t index, GraphicObject* newParent) {
  if (!object || index < 0 || static_cast<size_t>(index) >= object->children.size()) return -1;
  GraphicObject* child = object->children[static_cast<size_t>(index)];
  // The copy is made before either child array changes, so a failure leaves both as they were. The
  // original object is the one that moves: with children A, B, C and index 1, B joins the new
  // parent and its copy takes the middle place.
  GraphicObject* copy = CloneObjectTree(child);
  if (!copy) return -1;
  copy->parent = object;
  object->children[static_cast<size_t>(index)] = copy;
  if (!newParent) return index;
  newParent->children.push_back(child);
  child->parent = newParent;
  return static_cast<int>(newParent->children.size()) - 1;
}

}  // namespace kirto
