/*
 * Changes the live state of graphic objects and reads it back. A setter whose property has an
 * attach bit first carries the change to the children with that bit, then stores the object's own
 * value through Absolute or Relative, so that values and accumulators follow one rule. Geometry
 * changes such as position, scale and rotation leave a dirty bit on the object, while alpha and
 * tint rebuild its colour word at once. Layer moves swap neighbours in the shared live object list
 * so that it stays sorted. Chains are a second link between objects, apart from parent and child,
 * and have their own walks.
 */
#include "graphics/scene/object_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "graphics/render/device.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_records.h"

namespace kirto {

namespace {

// The setters recurse through these same public functions, so the test runs again for each child
// they reach. The getters turn a false into their missing-object value.
bool Ready(const GraphicObject* o) { return GraphicsInitFlag && o != nullptr; }

// Every child that follows the bit, in child-array order.
template <typename F>
void ForChildren(GraphicObject* o, uint32_t bit, F&& f) {
  // A grandchild is reached only through its own parent: the function called on the child looks at
  // the next level's bits, so a child without the bit cuts off everything below it.
  for (GraphicObject* child : o->children) {
    if (child != nullptr && (child->attach & bit)) f(child);
  }
}

// Integer properties take scenario numbers of any size: their sums and differences
// saturate at the type's range instead of overflowing.
template <typename T>
T Saturate(int64_t v) {
  // The clamp has to come before the cast, since narrowing first would lose the high bits:
  // 2147483657 becomes 2147483647 for an int32_t, not a negative number.
  return static_cast<T>(std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Integers are widened to 64 bits before the sum, which is enough for types of up to 32 bits. A
// 64-bit property would overflow here before Saturate saw the result. Floating types take the
// plain sum.
template <typename T>
T Plus(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    return Saturate<T>(static_cast<int64_t>(a) + static_cast<int64_t>(b));
  } else {
    return a + b;
  }
}

// A difference can leave the range as easily as a sum: 2000000000 minus -2000000000 is 4000000000,
// which is kept as 2147483647.
template <typename T>
T Minus(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    return Saturate<T>(static_cast<int64_t>(a) - static_cast<int64_t>(b));
  } else {
    return a - b;
  }
}

// The accumulator is brought up to date before the value is overwritten, because the change is
// measured from the old value. Going from 30 to 50 with accumulate adds 20 to the accumulator;
// without it the accumulator restarts at 0.
template <typename T>
void Absolute(T& value, T& acc, T next, int accumulate) {
  if (accumulate) {
    acc = Plus(acc, Minus(next, value));
  } else {
    acc = T{};
  }
  value = next;
}

// Value and accumulator saturate each on their own, so a value already at the top of its range
// stays there while its accumulator still takes the whole delta.
template <typename T>
void Relative(T& value, T& acc, T delta, int accumulate) {
  if (accumulate) acc = Plus(acc, delta);
  value = Plus(value, delta);
}

// Colour polygons also carry alphas on their quads, so these are rewritten from the effective
// alpha in addition to the colour word.
void AlphaChanged(GraphicObject* o) {
  UpdateObjectColourWord(*o);
  if (ObjectKindClass(o->kind) == kKindClassPolygon) ApplyQuadAlphas(*o, EffectiveObjectAlpha(*o));
}

}  // namespace

void SetObjectPosition(GraphicObject* o, float x, float y, int acc) {
  if (!Ready(o)) return;
  ObjectState& s = o->live;
  // The children are moved by the difference, so they keep their distance from the parent: with
  // the object going from 100 to 130, a child at 110 lands on 140. The difference must be taken
  // before Absolute stores the new position.
  const float dx = x - s.x, dy = y - s.y;
  ForChildren(o, kAttachPosition, [&](GraphicObject* c) { OffsetObjectPosition(c, dx, dy, acc); });
  Absolute(s.x, s.xAcc, x, acc);
  Absolute(s.y, s.yAcc, y, acc);
  o->dirty |= kDirtyPosition;
}

void OffsetObjectPosition(GraphicObject* o, float dx, float dy, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachPosition, [&](GraphicObject* c) { OffsetObjectPosition(c, dx, dy, acc); });
  Relative(o->live.x, o->live.xAcc, dx, acc);
  Relative(o->live.y, o->live.yAcc, dy, acc);
  o->dirty |= kDirtyPosition;
}

// The object itself is left out of the walk and moved last, so it moves once even when the chain
// is a ring that leads back to it. Attached children of each chain entry follow through
// OffsetObjectPosition.
void OffsetObjectChain(GraphicObject* o, float dx, float dy, int32_t referrer, int acc) {
  if (!Ready(o)) return;
  // Bounded by the list's size, so that a chain damaged into a loop still ends.
  int32_t steps = 0;
  for (GraphicObject* e = o->chainNext; e != nullptr && e != o && steps < kObjectListSlots; e = e->chainNext, ++steps)
    OffsetObjectPosition(e, dx, dy, acc);
  OffsetObjectPosition(o, dx, dy, acc);
  // Indices below 0 or past the end of the referrer list are ignored, and the chain has been moved
  // by then in either case. The entry's offsets take the delta whether or not accumulate is set.
  if (referrer != -1 && o->referrers != nullptr && referrer >= 0 &&
      static_cast<size_t>(referrer) < o->referrers->entries.size()) {
    ObjectReferrer& r = o->referrers->entries[static_cast<size_t>(referrer)];
    r.offsetX += dx;
    r.offsetY += dy;
  }
}

void MoveObjectCenterTo(GraphicObject* o, float x, float y, int acc) {
  if (!Ready(o)) return;
  const ObjectState& s = o->live;
  // The centre on the screen is the position plus the centre offset; scale and rotation do not
  // enter. With x 100 and centreX 40 it stands at 140, so a target of 200 gives a delta of 60 and
  // a new x of 160.
  OffsetObjectPosition(o, x - (s.x + s.centreX), y - (s.y + s.centreY), acc);
}

void SetObjectCenter(GraphicObject* o, float cx, float cy) {
  if (!Ready(o)) return;
  // Children take the shift of the centre, not its new value, so differing centres stay apart by
  // the same amount.
  const float dx = cx - o->live.centreX, dy = cy - o->live.centreY;
  ForChildren(o, kAttachCentre, [&](GraphicObject* c) { OffsetObjectCenter(c, dx, dy); });
  o->live.centreX = cx;
  o->live.centreY = cy;
}

void OffsetObjectCenter(GraphicObject* o, float dx, float dy) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachCentre, [&](GraphicObject* c) { OffsetObjectCenter(c, dx, dy); });
  o->live.centreX += dx;
  o->live.centreY += dy;
}

void SetObjectScale(GraphicObject* o, float percent, int acc) { SetObjectScaleXY(o, percent, percent, acc); }

void AddObjectScale(GraphicObject* o, float delta, int acc) { AddObjectScaleXY(o, delta, delta, acc); }

// Unlike a position, the scale is handed to the children as it is: setting 200 on a parent at 100
// with a child at 50 puts both at 200. AddObjectScaleXY is the call that keeps their difference.
void SetObjectScaleXY(GraphicObject* o, float sx, float sy, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachScale, [&](GraphicObject* c) { SetObjectScaleXY(c, sx, sy, acc); });
  Absolute(o->live.scaleX, o->live.scaleXAcc, sx, acc);
  Absolute(o->live.scaleY, o->live.scaleYAcc, sy, acc);
  o->dirty |= kDirtyTransform;
}

void AddObjectScaleXY(GraphicObject* o, float dx, float dy, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachScale, [&](GraphicObject* c) { AddObjectScaleXY(c, dx, dy, acc); });
  Relative(o->live.scaleX, o->live.scaleXAcc, dx, acc);
  Relative(o->live.scaleY, o->live.scaleYAcc, dy, acc);
  o->dirty |= kDirtyTransform;
}

void SetObjectRotation(GraphicObject* o, float degrees, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachRotation, [&](GraphicObject* c) { SetObjectRotation(c, degrees, acc); });
  ObjectState& s = o->live;
  // The angle is normalised before Absolute sees it, so the accumulator takes the difference
  // between the stored angles, not the number of turns the caller asked for.
  Absolute(s.rotZ, s.rotZAcc, NormaliseAngle(degrees), acc);
  o->dirty |= kDirtyTransform;
}

void AddObjectRotation(GraphicObject* o, float delta, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachRotation, [&](GraphicObject* c) { AddObjectRotation(c, delta, acc); });
  ObjectState& s = o->live;
  Relative(s.rotZ, s.rotZAcc, delta, acc);
  // Only the angle is folded back. The accumulator has already taken the raw delta, so it can
  // count past a full turn.
  s.rotZ = NormaliseAngle(s.rotZ);
  o->dirty |= kDirtyTransform;
}

void SetObjectRotationXYZ(GraphicObject* o, float x, float y, float z, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachRotation, [&](GraphicObject* c) { SetObjectRotationXYZ(c, x, y, z, acc); });
  ObjectState& s = o->live;
  Absolute(s.rotX, s.rotXAcc, NormaliseAngle(x), acc);
  Absolute(s.rotY, s.rotYAcc, NormaliseAngle(y), acc);
  Absolute(s.rotZ, s.rotZAcc, NormaliseAngle(z), acc);
  o->dirty |= kDirtyTransform;
}

void AddObjectRotationXYZ(GraphicObject* o, float dx, float dy, float dz, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachRotation, [&](GraphicObject* c) { AddObjectRotationXYZ(c, dx, dy, dz, acc); });
  ObjectState& s = o->live;
  Relative(s.rotX, s.rotXAcc, dx, acc);
  Relative(s.rotY, s.rotYAcc, dy, acc);
  Relative(s.rotZ, s.rotZAcc, dz, acc);
  s.rotX = NormaliseAngle(s.rotX);
  s.rotY = NormaliseAngle(s.rotY);
  s.rotZ = NormaliseAngle(s.rotZ);
  o->dirty |= kDirtyTransform;
}

void SetObjectAlpha(GraphicObject* o, int32_t alpha, int acc) {
  if (!Ready(o)) return;
  // Children get the same alpha, but each accumulator takes its own object's change: setting 150
  // on a parent at 100 and a child at 200 adds 50 to the one and -50 to the other.
  ForChildren(o, kAttachAlpha, [&](GraphicObject* c) { SetObjectAlpha(c, alpha, acc); });
  Absolute(o->live.alpha, o->live.alphaAcc, alpha, acc);
  AlphaChanged(o);
}

void AddObjectAlpha(GraphicObject* o, int32_t delta, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachAlpha, [&](GraphicObject* c) { AddObjectAlpha(c, delta, acc); });
  Relative(o->live.alpha, o->live.alphaAcc, delta, acc);
  AlphaChanged(o);
}

// Sets the flag and leaves the colour as it is. It belongs before SetObjectMasterAlpha when the
// new value must show at once, since that setter refreshes only objects that already have the
// flag.
void EnableObjectMasterAlpha(GraphicObject* o) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachAlpha, [&](GraphicObject* c) { EnableObjectMasterAlpha(c); });
  o->flags |= kObjectMasterAlpha;
}

void SetObjectMasterAlpha(GraphicObject* o, int32_t master) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachAlpha, [&](GraphicObject* c) { SetObjectMasterAlpha(c, master); });
  o->live.masterAlpha = master;
  // The master value is stored in any case, but without the flag there is no refresh for it to
  // cause.
  if (o->flags & kObjectMasterAlpha) AlphaChanged(o);
}

void SetObjectTint(GraphicObject* o, int32_t r, int32_t g, int32_t b, int acc) {
  if (!Ready(o)) return;
  ObjectState& s = o->live;
  // Tint reaches the children as a difference, so their own shades survive: red going from 100 to
  // 150 takes a child from 20 to 70. These lines must stay ahead of the Absolute calls, which
  // overwrite the old values.
  const int32_t dr = Minus(r, s.red), dg = Minus(g, s.green), db = Minus(b, s.blue);
  ForChildren(o, kAttachTint, [&](GraphicObject* c) { AddObjectTint(c, dr, dg, db, acc); });
  Absolute(s.red, s.redAcc, r, acc);
  Absolute(s.green, s.greenAcc, g, acc);
  Absolute(s.blue, s.blueAcc, b, acc);
  UpdateObjectColourWord(*o);
}

void AddObjectTint(GraphicObject* o, int32_t dr, int32_t dg, int32_t db, int acc) {
  if (!Ready(o)) return;
  ForChildren(o, kAttachTint, [&](GraphicObject* c) { AddObjectTint(c, dr, dg, db, acc); });
  ObjectState& s = o->live;
  Relative(s.red, s.redAcc, dr, acc);
  Relative(s.green, s.greenAcc, dg, acc);
  Relative(s.blue, s.blueAcc, db, acc);
  UpdateObjectColourWord(*o);
}

void SetObjectOffset(GraphicObject* o, int32_t x, int32_t y, int acc) {
  if (!Ready(o) || ObjectKindClass(o->kind) == kKindClassPolygon) return;
  Absolute(o->live.offsetX, o->live.offsetXAcc, x, acc);
  Absolute(o->live.offsetY, o->live.offsetYAcc, y, acc);
  o->dirty |= kDirtyRect;
}

void SetObjectClipRect(GraphicObject* o, const Rect& clip, int acc) {
  if (!Ready(o)) return;
  ObjectState& s = o->live;
  // Each edge has its own accumulator. The clip stays with this object; no attach bit passes it to
  // children.
  Absolute(s.clip.left, s.clipAcc.left, clip.left, acc);
  Absolute(s.clip.top, s.clipAcc.top, clip.top, acc);
  Absolute(s.clip.right, s.clipAcc.right, clip.right, acc);
  Absolute(s.clip.bottom, s.clipAcc.bottom, clip.bottom, acc);
  o->dirty |= kDirtyRect;
}

void AddObjectClipRect(GraphicObject* o, const Rect& d, int acc) {
  if (!Ready(o)) return;
  ObjectState& s = o->live;
  Relative(s.clip.left, s.clipAcc.left, d.left, acc);
  Relative(s.clip.top, s.clipAcc.top, d.top, acc);
  Relative(s.clip.right, s.clipAcc.right, d.right, acc);
  Relative(s.clip.bottom, s.clipAcc.bottom, d.bottom, acc);
  o->dirty |= kDirtyRect;
}

void SetObjectTextureOrigin(GraphicObject* o, float x, float y) {
  if (!Ready(o)) return;
  o->live.textureOriginX = x;
  o->live.textureOriginY = y;
  o->dirty |= kDirtyRect;
}

void AddObjectTextureOrigin(GraphicObject* o, float dx, float dy) {
  if (!Ready(o)) return;
  o->live.textureOriginX += dx;
  o->live.textureOriginY += dy;
  o->dirty |= kDirtyRect;
}

void SetObjectRaster(GraphicObject* o, float amplitude, float step, int32_t speed, int acc) {
  if (!Ready(o)) return;
  ObjectState& s = o->live;
  // The phase restarts only when the raster goes from off to on, so changing the values of a
  // running raster does not make it jump.
  if (!s.rasterOn) {
    s.rasterOn = 1;
    s.rasterPhase = 0;
  }
  Absolute(s.rasterAmplitude, s.rasterAmplitudeAcc, amplitude, acc);
  Absolute(s.rasterStep, s.rasterStepAcc, step, acc);
  Absolute(s.rasterSpeed, s.rasterSpeedAcc, speed, acc);
  // Tested on the stored result, after the switch-on above, so a call with amplitude 0 ends with
  // the raster off.
  if (s.rasterAmplitude >= -0.01f && s.rasterAmplitude <= 0.01f) s.rasterOn = 0;
}

void AddObjectRaster(GraphicObject* o, float amplitude, float step, int32_t speed, int acc) {
  if (!Ready(o)) return;
  ObjectState& s = o->live;
  if (!s.rasterOn) {
    s.rasterOn = 1;
    s.rasterPhase = 0;
  }
  // The deltas build on the values left from before, even if the raster was off: a stored
  // amplitude of 5 and a delta of -5 give 0, and the test below switches it off again.
  Relative(s.rasterAmplitude, s.rasterAmplitudeAcc, amplitude, acc);
  Relative(s.rasterStep, s.rasterStepAcc, step, acc);
  Relative(s.rasterSpeed, s.rasterSpeedAcc, speed, acc);
  if (s.rasterAmplitude >= -0.01f && s.rasterAmplitude <= 0.01f) s.rasterOn = 0;
}

// Bits outside the mask keep their state: show 0x5 with mask 0x4 turned off leaves 0x1.
void SetObjectShowBits(GraphicObject* o, int on, uint32_t mask) {
  if (!Ready(o)) return;
  if (on) {
    o->live.show |= mask;
  } else {
    o->live.show &= ~mask;
  }
}

int32_t SetObjectLayer(GraphicObject* o, int32_t layer) {
  const ObjectList& list = LiveObjectList();
  int32_t i = Ready(o) ? ObjectListIndex(o) : -1;
  if (i < 0) return list.count;
  if (o->layer == layer) return i;
  const bool grew = layer >= o->layer;
  // The new layer must be in the object before the first swap, because SwapListedObjects reads the
  // layers from the objects.
  o->layer = layer;
  if (grew) {
    // Going up passes equal layers and going down stops at them, so both ways end behind the
    // objects of the same layer. In a list of layers 1, 2, 2, 5, setting the first object to 2
    // moves it from index 0 to index 2.
    while (i + 1 < list.count && list.slots[static_cast<size_t>(i) + 1]->layer <= layer) {
      SwapListedObjects(i, i + 1);
      ++i;
    }
  } else {
    while (i > 0 && list.slots[static_cast<size_t>(i) - 1]->layer > layer) {
      SwapListedObjects(i, i - 1);
      --i;
    }
  }
  return i;
}

int MoveObjectInLayer(uint32_t id, int32_t n) {
  if (!GraphicsInitFlag) return 0;
  const ObjectList& list = LiveObjectList();
  int32_t i = -1;
  for (int32_t k = 0; k < list.count; ++k) {
    if (list.slots[static_cast<size_t>(k)]->id == id) {
      i = k;
      break;
    }
  }
  if (i < 0) return 0;
  // The walk ends at the edge of the object's run of equal layers: going on would swap
  // pairs of other objects that happen to share a layer.
  const int32_t layer = list.slots[static_cast<size_t>(i)]->layer;
  // The count runs towards 0 and the object stops early at the edge of its run: -5 with two equal
  // neighbours below moves it two places, and the result is still 1.
  for (; n < 0 && i > 0 && list.slots[static_cast<size_t>(i) - 1]->layer == layer; ++n, --i) SwapListedObjects(i, i - 1);
  for (; n > 0 && i + 1 < list.count && list.slots[static_cast<size_t>(i) + 1]->layer == layer; --n, ++i)
    SwapListedObjects(i, i + 1);
  return 1;
}

// The other object must not stand in a chain already: its links are overwritten and its former
// neighbours are not told.
void LinkObjectChain(GraphicObject* o, GraphicObject* other) {
  if (!Ready(o) || other == o) return;
  if (other != nullptr) {
    // The old successor is given its new back link while chainNext still names it. Object and
    // successor become object, other, successor; chainNext may be replaced only after the other
    // has copied it.
    if (o->chainNext != nullptr) o->chainNext->chainPrev = other;
    other->chainPrev = o;
    other->chainNext = o->chainNext;
    o->chainNext = other;
    return;
  }
  // The neighbours are joined to each other before the object's own links are cleared, so the rest
  // of the chain stays whole.
  if (o->chainPrev != nullptr) o->chainPrev->chainNext = o->chainNext;
  if (o->chainNext != nullptr) o->chainNext->chainPrev = o->chainPrev;
  o->chainPrev = o->chainNext = nullptr;
}

void ClearObjectChains(GraphicObject* o) {
  if (!GraphicsInitFlag) return;
  if (o == nullptr) {
    const ObjectList& list = LiveObjectList();
    for (int32_t k = 0; k < list.count; ++k) {
      GraphicObject* e = list.slots[static_cast<size_t>(k)];
      e->chainNext = e->chainPrev = nullptr;
    }
    return;
  }
  // Walked rather than recursed: a long chain (or one damaged into a loop) must not
  // exhaust the stack.
  for (GraphicObject* e = o->chainNext; e != nullptr && e != o;) {
    // The next entry is read before the links are cleared. Clearing them is also what ends a loop
    // that misses the starting object: an entry met a second time has no successor left.
    GraphicObject* next = e->chainNext;
    e->chainPrev = e->chainNext = nullptr;
    e = next;
  }
  for (GraphicObject* e = o->chainPrev; e != nullptr && e != o;) {
    GraphicObject* prev = e->chainPrev;
    e->chainPrev = e->chainNext = nullptr;
    e = prev;
  }
  o->chainPrev = o->chainNext = nullptr;
}

void WarpObjectMesh(GraphicObject* o, const int32_t v[8]) {
  // Width and height are divisors below, so an empty object has to leave here. The offsets
  // parameter is a plain pointer, and the caller must supply all eight values.
  if (!Ready(o) || o->width <= 0 || o->height <= 0) return;
  ObjectState& s = o->live;
  const float W = static_cast<float>(o->width), H = static_cast<float>(o->height);
  // The horizontal shift at height y is taken on the left edge here and on the right edge in B,
  // then blended across the width. With v[0] 10, v[4] 30 and a height of 512, the left edge shifts
  // by 20 at y 256.
  auto A = [&](float y) { return v[0] + y * (v[4] - v[0]) / H; };
  auto B = [&](float y) { return v[2] + y * (v[6] - v[2]) / H; };
  auto C = [&](float y) { return v[1] + y * (v[3] - v[1]) / H; };
  auto D = [&](float y) { return v[3] + y * (v[7] - v[5]) / H; };
  size_t cell = 0;
  for (int32_t y = 0; y < o->height; y += 256) {
    for (int32_t x = 0; x < o->width; x += 256, ++cell) {
      // Cells are counted row by row, each with eight floats: the x of its four corners (top left,
      // top right, bottom left, bottom right), then their y. The test keeps the writes inside the
      // stored corners.
      if ((cell + 1) * 8 > s.baseCorners.size()) return;
      float* c = &s.baseCorners[cell * 8];
      // The far corners lie a full 256 on, even where the object ends sooner, so a width of 300
      // makes two columns and the blend runs past the right edge to 512.
      const float xs[4] = {static_cast<float>(x), static_cast<float>(x + 256), static_cast<float>(x),
                           static_cast<float>(x + 256)};
      const float ys[4] = {static_cast<float>(y), static_cast<float>(y), static_cast<float>(y + 256),
                           static_cast<float>(y + 256)};
      for (int k = 0; k < 4; ++k) {
        // Added to the corners already there, so repeated warps build on each other.
        c[k] += A(ys[k]) + (B(ys[k]) - A(ys[k])) * xs[k] / W;
        c[4 + k] += C(ys[k]) + (D(ys[k]) - C(ys[k])) * xs[k] / W;
      }
    }
  }
  o->dirty |= kDirtyTransform;
}

void WriteRectToObjectGraphic(GraphicObject* o, int32_t x, int32_t y, int32_t width, int32_t rows,
                              const uint32_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceRowBytes) {
  if (!Ready(o) || o->graphic == nullptr || source == nullptr) return;
  // The rectangle is counted from the object's source offset: x 10 with offsetX 64 writes from
  // column 74 of the graphic.
  WriteGraphicPixels(o->graphic, x + o->live.offsetX, y + o->live.offsetY, width, rows, source, sourceX, sourceY,
                     sourceRowBytes);
}

void BlendRectToObjectGraphic(GraphicObject* o, int32_t x, int32_t y, int32_t width, int32_t rows,
                              const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY, int32_t op) {
  if (!Ready(o) || o->graphic == nullptr || source == nullptr) return;
  BlendGraphicRect(o->graphic, x + o->live.offsetX, y + o->live.offsetY, width, rows, source, sourceX, sourceY, op);
}

void GetObjectPosition(const GraphicObject* o, float* x, float* y) {
  bool ok = Ready(o);
  // An output that is given is written even for a missing object, so the caller does not read a
  // stale value.
  if (x) *x = ok ? o->live.x : 0;
  if (y) *y = ok ? o->live.y : 0;
}

void GetObjectPositionInt(const GraphicObject* o, int32_t* x, int32_t* y) {
  bool ok = Ready(o);
  // The cast drops the fraction towards zero: 12.9 gives 12 and -0.9 gives 0.
  if (x) *x = ok ? static_cast<int32_t>(o->live.x) : 0;
  if (y) *y = ok ? static_cast<int32_t>(o->live.y) : 0;
}

void GetObjectSize(const GraphicObject* o, int32_t* w, int32_t* h) {
  bool ok = Ready(o);
  if (w) *w = ok ? o->width : 0;
  if (h) *h = ok ? o->height : 0;
}

// Reports the horizontal scale only; GetObjectScaleXY is needed when the axes differ. A stored
// scale of -1.0 cannot be told from a missing object.
float GetObjectScale(const GraphicObject* o) { return Ready(o) ? o->live.scaleX : -1.0f; }

void GetObjectScaleXY(const GraphicObject* o, float* x, float* y) {
  bool ok = Ready(o);
  if (x) *x = ok ? o->live.scaleX : 0;
  if (y) *y = ok ? o->live.scaleY : 0;
}

float GetObjectRotation(const GraphicObject* o) { return Ready(o) ? o->live.rotZ : -1.0f; }

void GetObjectRotationXYZ(const GraphicObject* o, float* x, float* y, float* z) {
  bool ok = Ready(o);
  if (x) *x = ok ? o->live.rotX : 0;
  if (y) *y = ok ? o->live.rotY : 0;
  if (z) *z = ok ? o->live.rotZ : 0;
}

int32_t GetObjectAlpha(const GraphicObject* o) { return Ready(o) ? o->live.alpha : -1; }

void GetObjectTint(const GraphicObject* o, int32_t* r, int32_t* g, int32_t* b) {
  bool ok = Ready(o);
  if (r) *r = ok ? o->live.red : 0;
  if (g) *g = ok ? o->live.green : 0;
  if (b) *b = ok ? o->live.blue : 0;
}

void GetObjectClipRect(const GraphicObject* o, Rect* clip) {
  if (clip) *clip = Ready(o) ? o->live.clip : Rect{};
}

void GetObjectTextureOrigin(const GraphicObject* o, float* x, float* y) {
  bool ok = Ready(o);
  if (x) *x = ok ? o->live.textureOriginX : 0;
  if (y) *y = ok ? o->live.textureOriginY : 0;
}

void GetObjectRaster(const GraphicObject* o, float* phase, float* amplitude, float* step, int32_t* speed) {
  // The values stay readable after the raster is switched off, since only rasterOn is dropped
  // then. They do not tell whether it is running.
  bool ok = Ready(o);
  if (phase) *phase = ok ? o->live.rasterPhase : 0;
  if (amplitude) *amplitude = ok ? o->live.rasterAmplitude : 0;
  if (step) *step = ok ? o->live.rasterStep : 0;
  if (speed) *speed = ok ? o->live.rasterSpeed : 0;
}

// The -1 has every bit set, so a caller must compare with it before testing a single flag.
int32_t GetObjectFlags(const GraphicObject* o) { return Ready(o) ? static_cast<int32_t>(o->flags) : -1; }

}  // namespace kirto
