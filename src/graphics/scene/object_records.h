// Small operations on GraphicObject records that creation, the property setters and the
// rebuilding of objects share: bare records, vertex-coloured quads, corner alphas, the
// colour word, referrer lists and the copies of a record or a child subtree.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/scene/graphic_object.h"

namespace kirto {

// A vertex-coloured quad: corners (x, y) in strip order top-left, top-right, bottom-left,
// bottom-right, then their ARGB colours in the same order.
struct ObjectQuad {
  std::array<int32_t, 8> points{};
  std::array<uint32_t, 4> colours{};
};

// A zero-filled record with the defaults of a bare object, unlisted. Geometry 4 (screen
// capture) takes a screen-size render target (without one the capture has no graphic
// and is screen-sized); geometry 5 (filter) is drawn over `partner`. Null without memory.
GraphicObject* NewObjectRecord(int32_t geometry, GraphicObject* partner);

// Appends a quad with its colours (the object's alpha applied) and widens the clip to it;
// 1, or 0 without an object or when it already has kMaxObjectQuads quads.
int AddObjectQuad(GraphicObject* object, const ObjectQuad& quad);

// Each destination := its source with the alpha byte a x (source alpha) / 255.
void ScaleCornerAlphas(const uint32_t* source, uint32_t* destination, int32_t alpha);
// Each destination := its source's RGB with alpha byte a.
void SetCornerAlphas(const uint32_t* source, uint32_t* destination, int32_t alpha);
// The effective alpha of the live state: the alpha, times the master alpha / 255 when
// the object follows it, clamped to 0..255.
int32_t EffectiveObjectAlpha(const GraphicObject& object);
// The applied colours of every quad from the built ones with `alpha` (below 0 clears the
// alpha bytes, 255 and above keeps the built colours).
void ApplyQuadAlphas(GraphicObject& object, int32_t alpha);
// The live colour word from the effective alpha and the tint.
void UpdateObjectColourWord(GraphicObject& object);
// An angle moved into [0, 360).
float NormaliseAngle(float degrees);

// An empty referrer list of the owner, or null without memory.
ReferrerList* NewReferrerList(GraphicObject* owner);
// Tells the motions the owner goes and frees the list.
void FreeReferrerList(ReferrerList* list);

// A copy of the record that owns nothing of the source's and stands in no other table:
// no movie, players, children, referrers, parent, chain links, partner or kept back
// buffer, and it does not serve a filter. The graphic gains a reference (a graphic whose
// reference cannot be taken is dropped from the copy). flags |= kObjectCopy. Null
// without memory.
GraphicObject* CopyObjectRecord(const GraphicObject& source);

// A deep copy of the object and its children (each child copy's parent is the new copy;
// the top copy keeps the source's parent link but stands in no child array), without
// animation players or referrers; null when any part cannot be copied.
GraphicObject* CloneObjectTree(const GraphicObject* object);

// Child i of the object is replaced by a copy of itself; with a new parent the original
// child moves to the end of the new parent's children and its index there is returned;
// without one, i. -1 (nothing changed) for a bad index or when the copy fails.
int CloneChildInto(GraphicObject* object, int32_t index, GraphicObject* newParent);

}  // namespace kirto
