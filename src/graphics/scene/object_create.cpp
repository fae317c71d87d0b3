/*
 * Builds graphic objects from a definition, an image file, raw pixels or a plain colour, and
 * copies, recolours or rebuilds existing ones. CreateObjectFromName packs its arguments into a
 * request, and Build tries the definitions before the image files; children named by a definition
 * or by saved slots come back through the same entry, under a depth and an object budget shared by
 * the whole nested build. New objects pass through Finish, which records the creation position and
 * gives them a referrer list. A rebuild makes a bare object first, then moves state, players,
 * children and links over from the old one. A failed build frees what it made and returns null;
 * listing the result is left to the caller.
 */
#include "graphics/scene/object_create.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/graphic_definition.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_records.h"
#include "platform/encoding.h"
#include "platform/sjis.h"

namespace kirto {
namespace {

// Definitions name their children by name, so a damaged or careless set of definitions
// can name itself; the depth and the number of objects one build may make are bounded
// so that such a set gives a shallow object instead of exhausting the stack or memory.
constexpr int kMaxBuildDepth = 8;
constexpr int kMaxObjectsPerBuild = 1024;
int build_depth = 0;
int build_budget = 0;

// Depth follows the lifetime of the scopes, so it stays balanced on every return path. The
// outermost scope refills the budget and nested ones share it. Allowed spends one unit of budget,
// so it must be asked once per build. The top object is at depth 1, which leaves room for seven
// levels of descendants.
class BuildScope {
 public:
  BuildScope() {
    if (build_depth++ == 0) build_budget = kMaxObjectsPerBuild;
  }
  ~BuildScope() { build_depth--; }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
  bool Allowed() const { return build_depth <= kMaxBuildDepth && build_budget-- > 0; }
};

// At most N - 1 bytes, zero-filled (longer names are cut).
void CopyText(char* out, size_t n, const char* text) {
  // n must be at least 1, since n - 1 would wrap at zero. A null text leaves the field empty.
  std::memset(out, 0, n);
  if (text) std::memcpy(out, text, strnlen(text, n - 1));
}
template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  CopyText(out, N, text);
}

template <size_t N>
std::string Bounded(const std::array<char, N>& text) {
  // A field filled to its last byte has no terminator, so the length is capped at N.
  return std::string(text.data(), strnlen(text.data(), N));
}

// A dot after the last path separator; trail bytes of double-byte characters may look
// like either and are stepped over.
bool HasExtension(const char* name) {
  bool dot = false;
  for (size_t i = 0; name[i]; i++) {
    auto c = static_cast<uint8_t>(name[i]);
    size_t n = SjisCharLength(name + i);
    if (n == 0) break;
    if (n == 2) {
      // Together with the loop's own step this passes both bytes, so a trail byte of 0x5C is not
      // taken for a backslash. By these rules "a.b/c" has no extension and "a/b.tga" has one.
      i++;
      continue;
    }
    if (c == '\\' || c == '/') dot = false;
    if (c == '.') dot = true;
  }
  return dot;
}

void SetRaster(ObjectState& s, float amplitude, float step, int32_t speed) {
  // The phase restarts only when the effect was off; changing a running raster keeps its phase and
  // so avoids a jump.
  if (!s.rasterOn) {
    s.rasterOn = 1;
    s.rasterPhase = 0;
  }
  s.rasterAmplitudeAcc = s.rasterStepAcc = 0;
  s.rasterSpeedAcc = 0;
  s.rasterAmplitude = amplitude;
  s.rasterStep = step;
  s.rasterSpeed = speed;
  // An amplitude within 0.01 of zero switches the effect off, after the new values have been
  // stored.
  if (amplitude >= -0.01f && amplitude <= 0.01f) s.rasterOn = 0;
}

// Children that follow the position are moved with it, their own followers first.
void OffsetFollowers(GraphicObject* object, float dx, float dy, int accumulate) {
  for (GraphicObject* child : object->children) {
    // A child that does not follow the position ends the descent, so its own followers stay where
    // they are too.
    if (!(child->attach & kAttachPosition)) continue;
    OffsetFollowers(child, dx, dy, accumulate);
    ObjectState& s = child->live;
    s.x += dx;
    s.y += dy;
    if (accumulate) {
      s.xAcc += dx;
      s.yAcc += dy;
    }
    child->dirty |= kDirtyPosition;
  }
}

// One player per used animation entry. False only when a player cannot be had.
bool LoadAnimations(GraphicObject* o, const std::array<ObjectPartDescriptor, kDefinitionEntryCount>& entries,
                    int32_t colourType, int play, bool* shareable) {
  const ObjectHooks& hooks = GetObjectHooks();
  for (size_t i = 0; i < entries.size(); i++) {
    if (!entries[i].used) continue;
    ObjectPartDescriptor slot = entries[i];
    // An entry without a template parameter borrows the object's name, so o->name must be filled
    // in before this function runs.
    if (slot.templateParam[0] == '\0') CopyText(slot.templateParam.data(), slot.templateParam.size(), o->name);
    if (hooks.createAnimation) {
      int32_t type = 0;
      bool share = true;
      AnmPlayer* p = hooks.createAnimation(o, slot, colourType, &type, &share);
      if (!p) return false;
      // Stored at once, so that the object already holds the player if a later entry fails and the
      // caller destroys it.
      o->players[i] = p;
      // One player that refuses sharing makes the whole graphic private; later entries cannot turn
      // sharing back on.
      if (!share) *shareable = false;
      if (type == 1 && play && hooks.startAnimation) hooks.startAnimation(p);
    }
    // The slot is recorded even without a createAnimation hook, so the object still says which
    // animations were asked for. Not getting the slots fails the load as well.
    ObjectPartSlots* parts = o->parts.Edit();
    if (!parts) return false;
    parts->anim[i] = slot;
  }
  return true;
}

// Sharing and the texture hook are independent of the map mode. Mode 3 combines the flags of 1 and
// 2, and a mode outside 1 to 4 adds nothing.
uint32_t GraphicFlags(bool shareable, int32_t mapMode) {
  uint32_t flags = (shareable ? kGraphicShared : 0) | (GetObjectHooks().textures ? kGraphicTextures : 0);
  switch (mapMode) {
    case 1: flags |= kGraphicOwnBorder; break;
    case 2: flags |= kGraphicMapMode; break;
    case 3: flags |= kGraphicOwnBorder | kGraphicMapMode; break;
    case 4: flags |= kGraphicClearEdge; break;
    default: break;
  }
  return flags;
}

// Needs the final size, because the centre and the clip come from it. The halving is done in
// integers, so a width of 5 gives a centre of 2. The position is left alone.
void SetDefaultLook(ObjectState& s, int32_t width, int32_t height) {
  s.scaleX = s.scaleY = 100;
  s.alpha = 255;
  s.red = s.green = s.blue = 255;
  s.colour = 0xFFFFFFFF;
  s.show = kShowDefault;
  s.setUp = 1;
  s.centreX = static_cast<float>(width / 2);
  s.centreY = static_cast<float>(height / 2);
  s.clip = Rect{0, 0, width, height};
}

// The last steps every built object shares; false (the object freed) without a
// referrer list.
bool Finish(GraphicObject* o) {
  // The creation position is copied from the live state, so placement must be finished before this
  // runs.
  o->createX = o->live.x;
  o->createY = o->live.y;
  o->dirty = kDirtyAll;
  o->referrers = NewReferrerList(o);
  o->frame.life = kLifeNotDrawn;
  if (!o->referrers) {
    // The object is gone after this, and callers must return null without touching it.
    DestroyObject(o, 1);
    return false;
  }
  return true;
}

// The flags animations and children exist for a rebuild, which takes those from the old object
// instead. The default code of -1 matches no stand position and so means the middle of the screen.
struct BuildRequest {
  const char* name = nullptr;
  int32_t code = -1;
  GraphicObject* parent = nullptr;
  uint32_t attach = 0;
  int play = 1;
  const SavedObjectSlots* saved = nullptr;
  bool animations = true;
  bool children = true;
};

// False only when the slots cannot be kept.
bool BuildChildren(GraphicObject* o, const std::array<ObjectPartDescriptor, kDefinitionEntryCount>& entries,
                   int32_t code, int play) {
  for (size_t i = 0; i < entries.size(); i++) {
    const ObjectPartDescriptor& e = entries[i];
    if (!e.used) continue;
    // Asked for only once a used entry is found, so an object without children does not call for
    // slots here.
    ObjectPartSlots* parts = o->parts.Edit();
    if (!parts) return false;
    parts->child[i] = e;
    // A child that cannot be built is left out; the slot still says what was asked.
    std::string file = Bounded(e.file);
    CreateObjectFromName(file.c_str(), code, o, static_cast<uint32_t>(e.values[0]), play, nullptr);
  }
  return true;
}

// Placement of one axis of a definition's object under a parent.
void PlaceUnderParent(bool relative, bool hasPos, float pos, bool hasCentre, float centre, int32_t size,
                      float parentPos, float parentCentre, float screenMiddle, float* outPos, float* outCentre) {
  // Relative placement counts from the parent's position; otherwise pos is a screen coordinate. A
  // centre that is not given is chosen so that the object's centre falls on the parent's, or, with
  // neither relative placement nor a position, on the middle of the screen.
  if (relative) {
    // With the parent at 100, its centre at 50 and pos 20, the object lands at 120 with centre 30,
    // so both centres meet at 150. Without pos, a size of 40 gives centre 20 and position 130,
    // which meets at 150 as well.
    if (hasPos) {
      *outCentre = hasCentre ? centre : parentCentre - pos;
      *outPos = parentPos + pos;
    } else {
      *outCentre = hasCentre ? centre : static_cast<float>(size / 2);
      *outPos = parentPos + parentCentre - *outCentre;
    }
  } else if (hasPos) {
    *outCentre = hasCentre ? centre : parentPos + parentCentre - pos;
    *outPos = pos;
  } else {
    *outCentre = hasCentre ? centre : static_cast<float>(size / 2);
    *outPos = screenMiddle - *outCentre;
  }
}

// Saved slots are written into def itself, so the caller must pass a copy it can spare. The order
// matters: name, animations, graphic, size and look, placement, then children, as each step reads
// what the earlier ones set.
GraphicObject* BuildFromDefinition(const BuildRequest& r, GraphicDefinition& def) {
  const ObjectHooks& hooks = GetObjectHooks();
  auto* o = NewGraphicObject();
  if (!o) return nullptr;
  const char* name = r.name;
  int32_t colourType = def.colour;
  char savedName[kObjectNameSize];
  if (const SavedObjectSlots* saved = r.saved) {
    CopyText(savedName, saved->name);
    if (savedName[0]) name = savedName;
    for (int i = 0; i < kObjectPartSlots; i++) {
      // Overrides go entry by entry: an unused saved slot leaves the definition's own entry
      // standing.
      if (saved->animSlots[i].used) def.anime[i] = saved->animSlots[i];
      if (saved->childSlots[i].used) def.child[i] = saved->childSlots[i];
    }
    def.xPos = saved->createX;
    def.yPos = saved->createY;
    // Setting the presence bits makes the saved position count as an explicit one, so it wins over
    // the stand position given by the code.
    def.presence |= kDefHasXPos | kDefHasYPos;
    colourType = saved->colourType;
  }
  CopyText(o->name, name);
  bool shareable = true;
  if (r.animations && !LoadAnimations(o, def.anime, colourType, r.play, &shareable)) {
    DestroyObject(o, 1);
    return nullptr;
  }
  // Has to follow LoadAnimations, which may have cleared shareable.
  uint32_t flags = GraphicFlags(shareable, def.mapMode);
  uint32_t kindClass = ObjectKindClass(static_cast<uint32_t>(def.layer));
  std::string src = Bounded(def.source);
  // Clamped because the count comes from the definition and is passed on together with def.blend.
  int32_t parts = std::clamp(def.blendCount, 0, kDefinitionEntryCount);
  ObjectState& s = o->live;
  const uint32_t p = def.presence;
  // The alpha is known before any vertex quad is added, so that the quads of a polygon
  // at full alpha get their colours as they are rather than transparent ones.
  s.alpha = (p & kDefHasAlpha) ? def.alpha : 255;
  // Stays false for a class that is not handled below or lacks its data, such as a movie without a
  // source or an openMovie hook; the object is then given up.
  bool built = false;
  if (kindClass == kKindClassPicture) {
    if (!src.empty()) {
      int32_t bits = 0;
      o->graphic =
          LoadGraphic(flags, src.c_str(), &o->textures, &o->width, &o->height, &bits, &o->quadCount, &o->textureWidth,
                      &o->textureHeight, static_cast<uint32_t>(colourType), parts, def.blend.data());
    } else {
      o->width = def.xSize;
      o->height = def.ySize;
      // Named apart from every file, so that no image of the same name is taken for it.
      std::string fill = std::string("FILL:") + Bounded(def.name);
      // A plain fill is made without the shared flag, even when the animations would allow
      // sharing.
      o->graphic = CreateColourGraphic(flags & ~kGraphicShared, fill.c_str(), def.xSize, def.ySize,
                                       static_cast<uint32_t>(def.fillColour), &o->textures, &o->quadCount,
                                       &o->textureWidth, &o->textureHeight, parts, def.blend.data());
    }
    built = o->graphic != nullptr;
  } else if (kindClass == kKindClassPolygon) {
    if (def.geometry == kDefGeometryVertex && def.pointCount > 0) {
      int32_t quads = std::min(def.pointCount, kVertexQuads);
      for (int32_t q = 0; q < quads; q++) {
        // Each quad takes twelve numbers: eight coordinates, then four corner colours. Quad 2
        // therefore starts at index 24, with its colours at 32 to 35.
        const int32_t* v = &def.points[static_cast<size_t>(q) * 12];
        ObjectQuad quad;
        std::copy_n(v, 8, quad.points.begin());
        for (int c = 0; c < 4; c++) quad.colours[c] = static_cast<uint32_t>(v[8 + c]);
        AddObjectQuad(o, quad);
      }
      o->width = def.xSize;
      o->height = def.ySize;
      built = true;
    }
  } else if (kindClass == kKindClassMovie) {
    if (!src.empty() && hooks.openMovie) {
      o->movie = hooks.openMovie(def, &o->width, &o->height, &o->textureWidth, &o->textureHeight);
      built = o->movie != nullptr;
    }
  }
  if (!built) {
    DestroyObject(o, 1);
    return nullptr;
  }

  o->flags = 0;
  // The field names cross over here: def.layer supplies the kind, while def.type supplies the
  // layer, with 0 meaning the normal layer.
  o->kind = static_cast<uint32_t>(def.layer);
  std::string alt0 = Bounded(def.altName), alt1 = Bounded(def.thumb);
  if (!alt0.empty()) CopyText(o->altNames[0], alt0.c_str());
  if (!alt1.empty()) CopyText(o->altNames[1], alt1.c_str());
  o->layer = def.type != 0 ? def.type : kLayerNormal;
  o->colourType = colourType;
  int32_t offsetX = 0, offsetY = 0;
  // The cut-out's size replaces the size of the loaded picture, and must do so before the default
  // centre and clip are worked out from it.
  if (p & kDefHasFilePos) {
    offsetX = def.filePos[0];
    offsetY = def.filePos[1];
    o->width = def.filePos[2];
    o->height = def.filePos[3];
  }
  // The parent's scale, when asked for, beats the definition's. A separate vertical scale counts
  // only when the general scale is present too.
  if (r.parent && (r.attach & kAttachTakeScale)) {
    s.scaleX = r.parent->live.scaleX;
    s.scaleY = r.parent->live.scaleY;
  } else if (p & kDefHasScale) {
    s.scaleX = def.scale;
    s.scaleY = (p & kDefHasScaleY) ? def.scaleY : def.scale;
  } else {
    s.scaleX = s.scaleY = 100;
  }
  if (p & kDefHasRgbColour) {
    // Packed as 0xRRGGBB, so 0x804020 gives red 128, green 64 and blue 32.
    s.red = (def.rgbColour >> 16) & 0xFF;
    s.green = (def.rgbColour >> 8) & 0xFF;
    s.blue = def.rgbColour & 0xFF;
  } else {
    s.red = s.green = s.blue = 255;
  }
  // Runs after alpha and the three colour parts are all set, since the word has to match them.
  UpdateObjectColourWord(*o);

  o->geometry = std::clamp(def.geometry, 0, static_cast<int32_t>(kDefGeometryVertex));
  if (o->geometry == kDefGeometryPolygonMask) {
    int32_t n = std::clamp(def.pointCount, 0, kPolygonMaskPairs);
    // Four coordinate pairs fit in one quad, rounded up: 5 pairs need (5 + 3) / 4 = 2 quads.
    if (!EnsureQuadArrays(s, kGeometryMesh, (n + 3) / 4)) {
      DestroyObject(o, 1);
      return nullptr;
    }
    for (int32_t i = 0; i < n * 2; i++) s.baseCorners[static_cast<size_t>(i)] = static_cast<float>(def.points[i]);
    o->maskMode = def.polygonFirst;
    // For a polygon mask this field holds the number of coordinate pairs, not of quads.
    o->quadCount = n;
  } else if (o->geometry == kDefGeometryVertex && kindClass == kKindClassPolygon && s.alpha != 255) {
    ApplyQuadAlphas(*o, s.alpha);
  }
  s.rotX = NormaliseAngle(def.xDegree);
  s.rotY = NormaliseAngle(def.yDegree);
  s.rotZ = NormaliseAngle(def.zDegree);
  s.show = ((p & kDefHasShow) && def.show == 0) ? 4 : kShowDefault;
  s.setUp = 1;

  // The centres must be known before placement, because the stand position is worked out from
  // them.
  bool hasXc = p & kDefHasXCenter, hasYc = p & kDefHasYCenter;
  if (const GraphicObject* parent = r.parent) {
    bool relative = r.attach & kAttachRelative;
    PlaceUnderParent(relative, p & kDefHasXPos, def.xPos, hasXc, def.xCenter, o->width, parent->live.x,
                     parent->live.centreX, 512, &s.x, &s.centreX);
    PlaceUnderParent(relative, p & kDefHasYPos, def.yPos, hasYc, def.yCenter, o->height, parent->live.y,
                     parent->live.centreY, 320, &s.y, &s.centreY);
    // One missing centre is enough to set kAttachCentre, even when the definition gives the other
    // axis.
    o->attach = r.attach | ((!hasXc || !hasYc) ? kAttachCentre : 0);
  } else {
    s.centreX = hasXc ? def.xCenter : static_cast<float>(o->width / 2);
    s.centreY = hasYc ? def.yCenter : static_cast<float>(o->height / 2);
    // Sets both axes first, and an explicit position then replaces its own axis alone. With code 3
    // and a centre of 100, x is 412 unless the definition gives one.
    SetObjectStandPosition(o, r.code, 0);
    if (p & kDefHasXPos) s.x = def.xPos;
    if (p & kDefHasYPos) s.y = def.yPos;
  }
  s.clip =
      (p & kDefHasClip) ? Rect{def.clip[0], def.clip[1], def.clip[2], def.clip[3]} : Rect{0, 0, o->width, o->height};
  // The cut-out offset is not passed on to polygon objects.
  if (kindClass != kKindClassPolygon) {
    s.offsetX = offsetX;
    s.offsetY = offsetY;
    s.offsetXAcc = s.offsetYAcc = 0;
  }
  if (r.parent) AttachChildObject(r.parent, o, r.attach);
  // Children are placed from this object's position, centre and scale, so all of these must be
  // final by now.
  if (r.children && !BuildChildren(o, def.child, r.code, r.play)) {
    DestroyObject(o, 1);
    return nullptr;
  }
  // The busy bit describes a pass in progress and must not be carried into a new object.
  o->functionPass = (p & kDefHasFunctionPass) ? static_cast<uint32_t>(def.functionPass) & ~kPassBusy : 0;
  if (p & kDefHasRaster) SetRaster(s, def.raster1, def.raster2, def.raster3);
  return Finish(o) ? o : nullptr;
}

// Without a definition, the animations and children can come only from the saved slots. The rest
// of the look is the default one, fitted to the size of the loaded image.
GraphicObject* BuildFromImage(const BuildRequest& r) {
  auto* o = NewGraphicObject();
  if (!o) return nullptr;
  const char* name = r.name;
  int32_t colourType = 0;
  bool shareable = true;
  char savedName[kObjectNameSize];
  if (const SavedObjectSlots* saved = r.saved) {
    // The saved name may fill its field without a terminator.
    CopyText(savedName, saved->name);
    if (savedName[0]) name = savedName;
    // A recoloured picture keeps its colour across a save and a load.
    colourType = saved->colourType;
  }
  CopyText(o->name, name);
  // Loaded before the image for the same reason as in BuildFromDefinition: a player may forbid
  // sharing the graphic.
  if (r.saved && r.animations) {
    std::array<ObjectPartDescriptor, kDefinitionEntryCount> entries{};
    for (int i = 0; i < kObjectPartSlots; i++) {
      if (r.saved->animSlots[i].used) entries[i] = r.saved->animSlots[i];
    }
    if (!LoadAnimations(o, entries, colourType, r.play, &shareable)) {
      DestroyObject(o, 1);
      return nullptr;
    }
  }
  uint32_t flags = GraphicFlags(shareable, 0);
  auto load = [&](const std::string& file) {
    int32_t bits = 0;
    return LoadGraphic(flags, file.c_str(), &o->textures, &o->width, &o->height, &bits, &o->quadCount, &o->textureWidth,
                       &o->textureHeight, static_cast<uint32_t>(colourType), 0, nullptr);
  };
  std::string base(name);
  if (HasExtension(name)) {
    o->graphic = load(base);
  } else {
    // The first file that loads wins, so an .epa hides a .tga or .bmp of the same name. A name
    // that has an extension is tried as it stands, with no fallback.
    for (const char* ext : {".epa", ".tga", ".bmp"}) {
      o->graphic = load(base + ext);
      if (o->graphic) break;
    }
  }
  if (!o->graphic) {
    DestroyObject(o, 1);
    return nullptr;
  }
  ObjectState& s = o->live;
  o->flags = 0;
  o->kind = 0;
  o->colourType = colourType;
  o->layer = kLayerNormal;
  // Uses the width and height that the load has just filled in.
  SetDefaultLook(s, o->width, o->height);
  if (r.parent && (r.attach & kAttachTakeScale)) {
    s.scaleX = r.parent->live.scaleX;
    s.scaleY = r.parent->live.scaleY;
  }
  if (const GraphicObject* parent = r.parent) {
    // An image brings no centre of its own, so it is attached by its centre in every case. A
    // relative child is laid centre on centre with its parent, any other in the middle of the 1024
    // by 640 screen.
    o->attach = r.attach | kAttachCentre;
    if (r.attach & kAttachRelative) {
      s.x = parent->live.x + parent->live.centreX - s.centreX;
      s.y = parent->live.y + parent->live.centreY - s.centreY;
    } else {
      s.x = 512 - s.centreX;
      s.y = 320 - s.centreY;
    }
  } else if (r.saved) {
    // A saved object returns to its creation position and ignores the stand code.
    s.x = r.saved->createX;
    s.y = r.saved->createY;
  } else {
    SetObjectStandPosition(o, r.code, 0);
  }
  if (r.parent) AttachChildObject(r.parent, o, r.attach);
  if (r.saved && r.children) {
    std::array<ObjectPartDescriptor, kDefinitionEntryCount> entries{};
    for (int i = 0; i < kObjectPartSlots; i++) {
      if (r.saved->childSlots[i].used) entries[i] = r.saved->childSlots[i];
    }
    if (!BuildChildren(o, entries, r.code, r.play)) {
      DestroyObject(o, 1);
      return nullptr;
    }
  }
  return Finish(o) ? o : nullptr;
}

// The definition used (with what saved slots override) goes to *def when there is one.
GraphicObject* Build(const BuildRequest& r, GraphicDefinition* def, bool* fromDefinition) {
  *fromDefinition = false;
  if (!r.name || !r.name[0]) return nullptr;
  BuildScope scope;
  if (!scope.Allowed()) return nullptr;
  // A definition hides an image of the same name. If building from it fails, the image is not
  // tried instead.
  if (FindGraphicDefinition(r.name, def)) {
    *fromDefinition = true;
    return BuildFromDefinition(r, *def);
  }
  return BuildFromImage(r);
}

}  // namespace

// Most codes put the object's centre on a fixed screen column: code 2 with a centre of 100 gives x
// = 156. Codes 0 and 6 put it just outside the left and right edges, at minus its width and at
// 1024. An unknown code, -1 included, gives the middle. Scale is not taken into account.
void GetObjectStandPosition(const GraphicObject* object, int32_t code, float* px, float* py) {
  const ObjectState& s = object->live;
  float cx = s.centreX, x = 512 - cx;
  switch (code) {
    case 0: x = static_cast<float>(-object->width); break;
    case 1: x = -cx; break;
    case 2: x = 256 - cx; break;
    case 3: x = 512 - cx; break;
    case 4: x = 768 - cx; break;
    case 5: x = 1024 - cx; break;
    case 6: x = 1024; break;
    case 12: x = 206 - cx; break;
    case 23: x = 306 - cx; break;
    case 34: x = 718 - cx; break;
    case 45: x = 818 - cx; break;
    case 122: x = 231 - cx; break;
    case 223: x = 281 - cx; break;
    case 233: x = 462 - cx; break;
    case 334: x = 562 - cx; break;
    case 344: x = 743 - cx; break;
    case 445: x = 793 - cx; break;
    case 455: x = 921 - cx; break;
    default: break;
  }
  *px = x;
  *py = 320 - s.centreY;
}

void SetObjectStandPosition(GraphicObject* object, int32_t code, int accumulate) {
  if (!object) return;
  ObjectState& s = object->live;
  float x = 0, y = 0;
  GetObjectStandPosition(object, code, &x, &y);
  // The step is taken before the position is overwritten, because followers are moved by the same
  // distance rather than to the same place.
  float dx = x - s.x, dy = y - s.y;
  OffsetFollowers(object, dx, dy, accumulate);
  s.x = x;
  s.y = y;
  if (accumulate) {
    s.xAcc += dx;
    s.yAcc += dy;
  } else {
    // Only this object's accumulators are cleared; those of its followers keep their values.
    s.xAcc = s.yAcc = 0;
  }
  object->dirty |= kDirtyPosition;
}

GraphicObject* CreateObjectFromName(const char* name, int32_t code, GraphicObject* parent, uint32_t attach, int play,
                                    const SavedObjectSlots* saved) {
  BuildRequest r;
  r.name = name;
  r.code = code;
  r.parent = parent;
  r.attach = attach;
  r.play = play;
  r.saved = saved;
  // Each call gets a fresh definition, so the saved slots written into it do not carry over to the
  // next build.
  auto def = std::make_unique<GraphicDefinition>();
  bool fromDefinition = false;
  return Build(r, def.get(), &fromDefinition);
}

GraphicObject* CreateColorObject(uint32_t kind, int32_t width, int32_t height, uint32_t colour) {
  auto* o = NewGraphicObject();
  if (!o) return nullptr;
  // "COLOR" and the colour in lower-case hex without leading zeros.
  std::memcpy(o->name, "COLOR", 5);
  // Rounds the used bits up to whole hex digits: 0xFF00 has 16 bits and gives four digits,
  // "COLORff00". Zero is handled apart so that it gives "COLOR0" rather than no digit at all.
  int digits = colour ? (32 - std::countl_zero(colour) + 3) / 4 : 1;
  for (int i = 0; i < digits; i++) o->name[5 + i] = "0123456789abcdef"[(colour >> (4 * (digits - 1 - i))) & 0xF];
  // A kind that is already a polygon is kept as it is; any other gets the colour polygon bit
  // added.
  o->kind = ObjectKindClass(kind) == kKindClassPolygon ? kind : kind | kKindColourPolygon;
  o->width = width;
  o->height = height;
  ObjectState& s = o->live;
  SetDefaultLook(s, width, height);
  // Must follow SetDefaultLook, which would put the centre at half the size. That call also sets
  // the alpha that has to be known before the quad is added.
  s.centreX = s.centreY = 128;
  o->geometry = kGeometryColourQuads;
  ObjectQuad quad;
  // Corners run row by row, not round the edge: (0, 0), (width, 0), (0, height), (width, height).
  quad.points = {0, 0, width, 0, 0, height, width, height};
  quad.colours.fill(colour);
  AddObjectQuad(o, quad);
  o->functionPass = kPassColourObject;
  return Finish(o) ? o : nullptr;
}

GraphicObject* CreatePixelObject(const uint32_t* pixels, int32_t width, int32_t height, int32_t layer, int share) {
  auto* o = NewGraphicObject();
  if (!o) return nullptr;
  uint32_t flags = (share ? kGraphicShared : 0) | (GetObjectHooks().textures ? kGraphicTextures : 0);
  o->graphic = CreateGraphicFromPixels(flags, pixels, &o->textures, width, height, &o->quadCount, &o->textureWidth,
                                       &o->textureHeight);
  if (!o->graphic) {
    // The record holds nothing yet, so it is freed directly instead of going through
    // DestroyObject.
    FreeGraphicObject(o);
    return nullptr;
  }
  o->width = width;
  o->height = height;
  o->layer = layer;
  SetDefaultLook(o->live, width, height);
  return Finish(o) ? o : nullptr;
}

// Players and children are copied only when flags ask for them. The copy starts with no parent and
// a referrer list of its own, so nothing that refers to the original refers to it.
GraphicObject* CloneObject(const GraphicObject* object, uint32_t flags) {
  if (!object) return nullptr;
  GraphicObject* copy = CopyObjectRecord(*object);
  if (!copy) return nullptr;
  copy->parent = nullptr;
  const ObjectHooks& hooks = GetObjectHooks();
  // A movie object's copy plays a player of its own (or none): two objects never free
  // one player.
  if (object->movie && hooks.cloneMovie) copy->movie = hooks.cloneMovie(object->movie);
  if (flags & kCloneAnimations) {
    for (size_t i = 0; i < object->players.size(); i++) {
      if (object->players[i] && hooks.cloneAnimation) copy->players[i] = hooks.cloneAnimation(object->players[i], copy);
    }
  }
  if (flags & kCloneChildren) {
    for (const GraphicObject* child : object->children) {
      GraphicObject* c = CloneObject(child, flags);
      if (!c) {
        DestroyObject(copy, 1);
        return nullptr;
      }
      // Each cloned child keeps its own attach flags, and the same clone flags apply at every
      // level below.
      AttachChildObject(copy, c, c->attach);
    }
  }
  // The place where the original stands now becomes the copy's creation position, not the one
  // where the original was first made.
  copy->createX = object->live.x;
  copy->createY = object->live.y;
  copy->referrers = NewReferrerList(copy);
  copy->frame.life = kLifeNotDrawn;
  if (!copy->referrers) {
    DestroyObject(copy, 1);
    return nullptr;
  }
  return copy;
}

GraphicObject* CreateRecoloredObject(const GraphicObject* object, int32_t colourType) {
  // Cloned without kCloneChildren on purpose: the loop below adds the children already recoloured,
  // and cloning them here would attach each one twice.
  GraphicObject* copy = CloneObject(object, kCloneAnimations);
  if (!copy) return nullptr;
  for (const GraphicObject* child : object->children) {
    GraphicObject* c = CreateRecoloredObject(child, colourType);
    if (!c) {
      DestroyObject(copy, 1);
      return nullptr;
    }
    AttachChildObject(copy, c, c->attach);
  }
  const ObjectHooks& hooks = GetObjectHooks();
  for (AnmPlayer* p : copy->players) {
    // Without the hook the players keep the colours they were cloned with; a hook that fails gives
    // up the whole copy.
    if (p && hooks.recolourAnimation && !hooks.recolourAnimation(p, colourType)) {
      DestroyObject(copy, 1);
      return nullptr;
    }
  }
  if (copy->graphic) {
    void* textures = nullptr;
    GraphicCacheEntry* g = CreateRecolouredGraphic(copy->graphic, &textures, static_cast<uint32_t>(colourType));
    if (!g) {
      DestroyObject(copy, 1);
      return nullptr;
    }
    // The old graphic is released only after its replacement exists, so until then the copy holds
    // a valid one that DestroyObject can deal with.
    ReleaseGraphic(copy->graphic);
    copy->graphic = g;
    copy->textures = textures;
  }
  copy->colourType = colourType;
  return copy;
}

namespace {

// The new object takes the old one's place in every table that names it: the parent's
// child array, the chain and the motions. The old one keeps none of them, so that its
// purge cannot reach what now belongs to the new one.
void TakeOverLinks(GraphicObject* n, GraphicObject* old) {
  if (GraphicObject* parent = old->parent) {
    // Replaced in place, so the new object keeps the old one's position among its siblings.
    std::replace(parent->children.begin(), parent->children.end(), old, n);
    n->parent = parent;
    n->flags |= kObjectChild;
    n->attach = old->attach;
    old->parent = nullptr;
  }
  n->chainPrev = old->chainPrev;
  n->chainNext = old->chainNext;
  if (n->chainPrev) n->chainPrev->chainNext = n;
  if (n->chainNext) n->chainNext->chainPrev = n;
  old->chainPrev = old->chainNext = nullptr;
  if (ReferrerList* list = old->referrers) {
    // The list that Finish made is dropped in favour of the old one, which the running motions
    // already belong to. Clearing old->referrers leaves the list with a single owner.
    FreeReferrerList(n->referrers);
    n->referrers = list;
    old->referrers = nullptr;
    if (GetObjectHooks().retargetMotions) GetObjectHooks().retargetMotions(list, n);
    list->owner = n;
  }
}

// Position, centre and clip are not copied, because the caller sets them according to the mode.
// The accumulators do come across, those of the position included.
void TakeOverState(GraphicObject* n, const GraphicObject* old, bool keepFunctionPass) {
  ObjectState& s = n->live;
  const ObjectState& o = old->live;
  n->layer = old->layer;
  if (keepFunctionPass) n->functionPass = old->functionPass & ~kPassBusy;
  s.scaleX = o.scaleX;
  s.scaleY = o.scaleY;
  s.scaleXAcc = o.scaleXAcc;
  s.scaleYAcc = o.scaleYAcc;
  s.alpha = o.alpha;
  s.alphaAcc = o.alphaAcc;
  s.red = o.red;
  s.redAcc = o.redAcc;
  s.green = o.green;
  s.greenAcc = o.greenAcc;
  s.blue = o.blue;
  s.blueAcc = o.blueAcc;
  s.rotX = o.rotX;
  s.rotXAcc = o.rotXAcc;
  s.rotY = o.rotY;
  s.rotYAcc = o.rotYAcc;
  s.rotZ = o.rotZ;
  s.rotZAcc = o.rotZAcc;
  s.show = o.show;
  s.rasterOn = o.rasterOn;
  s.rasterPhase = o.rasterPhase;
  s.rasterAmplitude = o.rasterAmplitude;
  s.rasterAmplitudeAcc = o.rasterAmplitudeAcc;
  s.rasterStep = o.rasterStep;
  s.rasterStepAcc = o.rasterStepAcc;
  s.rasterSpeed = o.rasterSpeed;
  s.rasterSpeedAcc = o.rasterSpeedAcc;
  s.xAcc = o.xAcc;
  s.yAcc = o.yAcc;
  // Colour word and quad colours are worked out again from the values just copied; otherwise they
  // would still show the look given by the builder.
  UpdateObjectColourWord(*n);
  if (ObjectKindClass(n->kind) == kKindClassPolygon) ApplyQuadAlphas(*n, EffectiveObjectAlpha(*n));
}

void TakeOverChildren(GraphicObject* n, GraphicObject* old, int32_t mode, const GraphicDefinition* def) {
  // The low two bits choose what happens to the children; the other mode bits are not looked at
  // here.
  int32_t what = mode & 3;
  if (what == kRebuildKeepAll) {
    size_t count = old->children.size();
    for (size_t i = 0; i < count; i++) CloneChildInto(old, static_cast<int32_t>(i), n);
    if (old->parts.Held()) {
      ObjectPartSlots* parts = n->parts.Edit();
      if (parts) parts->child = old->parts.Get().child;
    }
    return;
  }
  // An object built from an image has no list of children, so outside the keep-all mode it ends up
  // with none.
  if (!def) return;
  if (what != kRebuildMatchChildren) {
    BuildChildren(n, def->child, -1, 1);
    return;
  }
  // Each old child is moved over for the first entry that names it; the copies left
  // behind with the old object are never matched again.
  size_t count = old->children.size();
  std::vector<bool> moved(count, false);
  for (size_t i = 0; i < def->child.size(); i++) {
    const ObjectPartDescriptor& e = def->child[i];
    if (!e.used) continue;
    std::string file = Bounded(e.file);
    bool kept = false;
    for (size_t j = 0; j < count && !kept; j++) {
      // Takes the first old child that has this name and has not been moved. If two entries name
      // one file and there is one such child, the first entry gets it and the second builds a new
      // one.
      if (moved[j] || !SameGraphicName(old->children[j]->name, file.c_str(), kObjectNameSize - 1)) continue;
      kept = CloneChildInto(old, static_cast<int32_t>(j), n) >= 0;
      // A failed move leaves the child free for a later entry, while this entry falls back to a
      // new build.
      moved[j] = kept;
    }
    if (!kept) CreateObjectFromName(file.c_str(), -1, n, static_cast<uint32_t>(e.values[0]), 1, nullptr);
    if (ObjectPartSlots* parts = n->parts.Edit()) parts->child[i] = e;
  }
}

}  // namespace

// Takes the old object apart as it goes: players and links leave it, so on success the caller must
// retire it. The new object has no id or place in the list yet.
GraphicObject* RebuildObjectKeepingState(const char* name, GraphicObject* old, int32_t mode) {
  if (!old) return nullptr;
  bool keepPlayers = (mode & 3) == kRebuildKeepAll;
  BuildRequest r;
  r.name = name;
  // In the keep-all mode the old players are moved over, so loading new ones would be wasted.
  // Children are left to TakeOverChildren in every mode.
  r.animations = !keepPlayers;
  r.children = false;
  auto def = std::make_unique<GraphicDefinition>();
  bool fromDefinition = false;
  GraphicObject* n = Build(r, def.get(), &fromDefinition);
  // Nothing of the old object has been changed up to here, so a failed build leaves it fully
  // usable.
  if (!n) return nullptr;
  // A function pass given by the definition wins; otherwise the old object's pass is kept.
  bool defPass = fromDefinition && (def->presence & kDefHasFunctionPass);
  TakeOverState(n, old, !defPass);
  ObjectState& s = n->live;
  if (mode & kRebuildKeepCentrePoint) {
    // The builder gave the new centre; the object moves so the old centre stays put.
    s.x = old->live.x + old->live.centreX - s.centreX;
    s.y = old->live.y + old->live.centreY - s.centreY;
  } else {
    s.centreX = old->live.centreX;
    s.centreY = old->live.centreY;
    s.x = old->live.x;
    s.y = old->live.y;
  }
  // Covers the whole new picture, replacing any clip that came from the definition, since the old
  // size may not fit.
  s.clip = Rect{0, 0, n->width, n->height};
  n->dirty = kDirtyAll;
  if (keepPlayers) {
    n->players = old->players;
    if (old->parts.Held()) {
      ObjectPartSlots* parts = n->parts.Edit();
      if (parts) parts->anim = old->parts.Get().anim;
    }
    // The players now belong to the new object. Clearing the old pointers keeps the two from
    // holding the same player when the old one is destroyed.
    old->players.fill(nullptr);
    const ObjectHooks& hooks = GetObjectHooks();
    for (AnmPlayer* p : n->players) {
      if (p && hooks.rebindAnimation) hooks.rebindAnimation(p, n);
    }
  }
  TakeOverChildren(n, old, mode, fromDefinition ? def.get() : nullptr);
  // Comes last, once the new object is complete, because from here on the parent, the chain and
  // the motions refer to it.
  TakeOverLinks(n, old);
  return n;
}

}  // namespace kirto
