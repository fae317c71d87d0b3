// Graphic objects: the record of one screen object (a picture, a colour polygon, a movie
// surface, a screen capture or a colour filter), its two states (the live state that
// setters change and the frame copy taken after each drawn frame), its kinds, layers and
// attach flags, and the hooks through which the record reaches the parts of the player
// that own what an object holds (frame animations, movies, motions, the back buffer).
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/geometry.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/graphic_definition.h"
#include "graphics/scene/object_quad_array.h"

namespace kirto {

struct AnmPlayer;    // one loaded frame animation, owned by its object's player slot
struct MoviePlayer;  // the clip player of a movie object, owned by the object
struct GraphicObject;

// ---- ObjectKind: bits 28-31 the class, the low 28 bits the BlendKey ------------------------

constexpr uint32_t kKindBlendKeyMask = 0x0FFFFFFF;
constexpr uint32_t kKindClassPicture = 0;
constexpr uint32_t kKindClassPolygon = 1;
constexpr uint32_t kKindClassMovie = 2;
constexpr uint32_t kKindColourPolygon = 0x13010000;  // p_none
constexpr uint32_t kKindMovie = 0x20000000;          // v_none
constexpr uint32_t kKindMonoFilter = 0x60508;
constexpr uint32_t kKindSepiaFilter = 0x60608;
constexpr uint32_t ObjectKindClass(uint32_t kind) { return kind >> 28; }

// ---- ObjectLayer: the draw-order key; lower layers are drawn first -------------------------

enum ObjectLayer : int32_t {
  kLayerBackground = 1,
  kLayerBgFilter = 2,
  kLayerBgColor = 3,
  kLayerCharacter = 4,
  kLayerNormal = 5,  // the default
  kLayerFilter = 6,
  kLayerColor = 7,
  kLayerForward = 8,
  kLayerForwardFilter = 9,
  kLayerForwardColor = 10,
  kLayerBackWindow = 11,
  kLayerBackNcWindow = 12,
  kLayerWindow = 13,
  kLayerNcWindow = 14,
  kLayerBackFace = 17,
  kLayerFace = 18,
  kLayerForwardFace = 19,
  kLayerClickMark = 28,
  kLayerButton = 29,
  kLayerButton2 = 31,
  kLayerSelectWindow = 32,
  kLayerAllFilter = 33,
  kLayerAllColor = 34,
  kLayerOtBack = 35,
  kLayerOtNormal = 36,
  kLayerOtForward = 37,
  kLayerOtButton = 38,
  kLayerOtWindow = 39,
};
// Layers from here up belong to the system (menus, controls, message window parts), in
// bands of this many.
constexpr int32_t kSystemLayerBand = 40;
// Only objects of scene layers go into a saved game and are cleared before a load.
constexpr bool IsSceneLayer(int32_t layer) {
  return layer >= 1 && layer <= 34 && layer != 23 && layer != 30 && layer != 32;
}

// ---- AttachFlags: what a child follows of its parent ---------------------------------------

constexpr uint32_t kAttachRelative = 0x1;  // placed relative to the parent when built
constexpr uint32_t kAttachPosition = 0x2;
constexpr uint32_t kAttachScale = 0x4;
constexpr uint32_t kAttachRotation = 0x8;
constexpr uint32_t kAttachAlpha = 0x10;  // alpha, master alpha and the master-alpha flag
constexpr uint32_t kAttachDrawnBefore = 0x20;
constexpr uint32_t kAttachTakeScale = 0x40;  // takes the parent's scale when built
constexpr uint32_t kAttachTint = 0x80;
constexpr uint32_t kAttachFirst = 0x100;     // first in its group of the child array
constexpr uint32_t kAttachCentre = 0x10000;  // set when built if the definition gives no centre

// ---- The flag, function-pass, dirty and life words -----------------------------------------

constexpr uint32_t kObjectCopy = 0x1;
constexpr uint32_t kObjectServesFilter = 0x4;  // a capture kept alive by its filter partner
constexpr uint32_t kObjectChild = 0x10000;     // a deletion mark destroys it at once
constexpr uint32_t kObjectMasterAlpha = 0x20000;

constexpr uint32_t kPassColourObject = 0xFFFF;
constexpr uint32_t kPassCaptureOrFilter = 15;
constexpr uint32_t kPassNotCaptured = 0x10000;  // left out of the scene drawn for a capture
constexpr uint32_t kPassBusy = 0x100000;

constexpr uint32_t kDirtyTransform = 0x1;
constexpr uint32_t kDirtyRect = 0x2;  // rectangle, tint, offset, texture origin
constexpr uint32_t kDirtyPosition = 0x4;
constexpr uint32_t kDirtyAll = 0x7;

// ObjectLifeBits.
constexpr uint32_t kLifeDeleted = 0x1;
constexpr uint32_t kLifeNotDrawn = 0x2;  // a new object's frame copy: nothing to draw yet
constexpr uint32_t kLifeDescendantDeleted = 0x4;

constexpr uint32_t kShowDefault = 7;

enum ObjectGeometry : int32_t {
  kGeometryTiles = 0,
  kGeometryMesh = 1,         // polygon mask points drawn as one strip
  kGeometryColourQuads = 2,  // vertex-coloured quads
  kGeometryNothing = 3,
  kGeometryCapture = 4,
  kGeometryFilter = 5,  // drawn over its partner capture
};

constexpr int32_t kMaxObjectQuads = 256;
// A picture draws every tile of its graphic: the largest the decoders and the fills take
// (2^26 pixels, sides up to 16384) is cut into at most 1116 tiles of 254 pixels.
constexpr int32_t kMaxTileQuads = 1152;
// The quads an object of the geometry may hold.
constexpr int32_t MaxQuadsOf(int32_t geometry) {
  return geometry == 0 || geometry == 4 ? kMaxTileQuads : kMaxObjectQuads;
}
constexpr int kObjectPartSlots = 10;
constexpr size_t kObjectNameSize = 32;

// What the animation and child slots of an object were built from.
struct ObjectPartSlots {
  std::array<ObjectPartDescriptor, kObjectPartSlots> anim{};
  std::array<ObjectPartDescriptor, kObjectPartSlots> child{};
};

// Holds an object's part slots apart from the record, because most objects (colour
// fills, pixel objects, filters) never fill one and a record is made and zeroed often.
// Null means every slot is unused. A copy copies the slots.
class ObjectPartSlotsHolder {
 public:
  ObjectPartSlotsHolder() = default;
  ObjectPartSlotsHolder(const ObjectPartSlotsHolder& other) { *this = other; }
  ObjectPartSlotsHolder& operator=(const ObjectPartSlotsHolder& other);
  ObjectPartSlotsHolder(ObjectPartSlotsHolder&&) noexcept = default;
  ObjectPartSlotsHolder& operator=(ObjectPartSlotsHolder&&) noexcept = default;
  ~ObjectPartSlotsHolder() = default;

  // The slots, or an empty table when none is held.
  const ObjectPartSlots& Get() const;
  // The slots to write, made when none is held; null without memory.
  ObjectPartSlots* Edit();
  bool Held() const { return slots_ != nullptr; }

 private:
  std::unique_ptr<ObjectPartSlots> slots_;
};

// The per-quad arrays are sized to the quads in use (at most kMaxObjectQuads) so that a
// state, and the frame copy taken of it every frame, costs what the object draws.
struct ObjectState {
  uint32_t life = 0;
  int32_t setUp = 0;
  uint32_t show = 0;  // drawn when (show & 5) == 5
  float x = 0, xAcc = 0, y = 0, yAcc = 0;
  float centreX = 0, centreY = 0;
  float rotX = 0, rotXAcc = 0, rotY = 0, rotYAcc = 0, rotZ = 0, rotZAcc = 0;
  float scaleX = 0, scaleY = 0, scaleXAcc = 0, scaleYAcc = 0;
  int32_t alpha = 0, alphaAcc = 0;
  int32_t masterAlpha = 0;
  int32_t red = 0, redAcc = 0, green = 0, greenAcc = 0, blue = 0, blueAcc = 0;
  uint32_t colour = 0;  // effective alpha << 24 | red << 16 | green << 8 | blue
  int32_t offsetX = 0, offsetY = 0, offsetXAcc = 0, offsetYAcc = 0;
  Rect clip, clipAcc;
  Rect drawSource;  // worked out by the drawing
  float textureOriginX = 0, textureOriginY = 0;
  // 8 floats a quad: the x of its four corners (top-left, top-right, bottom-left,
  // bottom-right), then their y. Mesh points are (x, y) pairs from the start.
  QuadArray<float, 8> baseCorners;
  QuadArray<float, 8> texCoords;  // tiles: the four u, then the four v; mesh: (u, v) pairs
  QuadArray<float, 8> workCorners;
  QuadArray<int32_t, 1> visible;  // tiles: one flag each
  // Vertex-coloured quads: 4 ARGB a quad, as built and with the object's alpha applied.
  QuadArray<uint32_t, 4> builtColours;
  QuadArray<uint32_t, 4> appliedColours;
  uint8_t rasterOn = 0;
  float rasterPhase = 0;
  float rasterAmplitude = 0, rasterAmplitudeAcc = 0;
  float rasterStep = 0, rasterStepAcc = 0;
  int32_t rasterSpeed = 0, rasterSpeedAcc = 0;
};

// Makes room for `quads` quads in the arrays of the state's geometry (never shrinks);
// false without memory.
bool EnsureQuadArrays(ObjectState& state, int32_t geometry, int32_t quads);

// One controller (motion or button set) that targets an object, with the shake offset it
// has added to it.
struct ObjectReferrer {
  void* controller = nullptr;
  int32_t kind = 0;  // 1 motion controller, 2 button set
  int32_t refCount = 0;
  float offsetX = 0, offsetY = 0;
};
struct ReferrerList {
  GraphicObject* owner = nullptr;
  int32_t frozen = 0;
  std::vector<ObjectReferrer> entries;
};

struct GraphicObject {
  uint32_t flags = 0;
  uint32_t id = 0;  // automatic ids have bit 31 set
  uint32_t kind = 0;
  uint32_t functionPass = 0;
  uint32_t dirty = 0;
  int32_t layer = 0;
  int32_t width = 0, height = 0;
  GraphicCacheEntry* graphic = nullptr;  // one reference held
  void* textures = nullptr;              // the texture array (or pixels) given with the graphic
  MoviePlayer* movie = nullptr;          // owned
  int32_t geometry = kGeometryTiles;
  int32_t quadCount = 0;
  int32_t textureWidth = 0, textureHeight = 0;  // the two size values given with the graphic
  int32_t maskMode = 0;
  char name[kObjectNameSize] = {};
  ObjectPartSlotsHolder parts;  // parts.Get().anim[i], parts.Get().child[i]
  int32_t colourType = 0;       // 0 normal, 1 mono, 2 sepia
  float createX = 0, createY = 0;
  char altNames[2][kObjectNameSize] = {};  // the definition's "name" and "thumb"
  GraphicObject* parent = nullptr;
  GraphicObject* chainNext = nullptr;
  GraphicObject* chainPrev = nullptr;
  GraphicObject* partner = nullptr;                    // a filter's capture
  uint32_t attach = 0;                                 // AttachFlags of a child
  std::vector<GraphicObject*> children;                // owned
  ReferrerList* referrers = nullptr;                   // owned
  std::array<AnmPlayer*, kObjectPartSlots> players{};  // owned
  void* keptBackBuffer = nullptr;                      // a capture's back buffer while the scene is drawn into it
  ObjectState live;
  ObjectState frame;
  int32_t moviePosition = 0;
};

// Object records are kept for reuse once freed: a scene makes and frees hundreds of
// objects in a frame, and a record is a few kilobytes. A kept record is poisoned for the
// address sanitizer, so that a use after free is still reported.
GraphicObject* NewGraphicObject();  // a zero-initialised record, or null without memory
GraphicObject* NewGraphicObjectCopy(const GraphicObject& source);
void FreeGraphicObject(GraphicObject* object);
// Gives the kept records back to the system (shutdown).
void ReleaseKeptObjectRecords();

// A live object: its live life word has neither the deleted nor the not-drawn bit.
inline bool IsLiveObject(const GraphicObject* o) { return o && (o->live.life & (kLifeDeleted | kLifeNotDrawn)) == 0; }

// Where object records reach the parts of the player that own what objects hold. Every
// hook may be absent: objects are then built without animations or movies, motions are
// not told of destroyed objects, and graphics are kept as pixels only.
struct ObjectHooks {
  // Graphics are cut into device tiles (a device exists).
  bool textures = false;
  // A player for one animation slot of `owner`, loaded from the slot's file; null only
  // when no player can be had (which fails the object). anmType is 0 when the file could
  // not be loaded; shareable says whether the object's graphic may be shared.
  AnmPlayer* (*createAnimation)(GraphicObject* owner, const ObjectPartDescriptor& slot, int32_t colourType,
                                int32_t* anmType, bool* shareable) = nullptr;
  void (*startAnimation)(AnmPlayer* player) = nullptr;
  AnmPlayer* (*cloneAnimation)(const AnmPlayer* player, GraphicObject* newOwner) = nullptr;
  void (*rebindAnimation)(AnmPlayer* player, GraphicObject* newOwner) = nullptr;
  // Converts the player's images to the colour type; false on failure.
  bool (*recolourAnimation)(AnmPlayer* player, int32_t colourType) = nullptr;
  void (*freeAnimation)(AnmPlayer* player) = nullptr;
  // A started player of the definition's clip or clip list, the picture size and the size
  // of the texture it is drawn from; null when no clip opens.
  MoviePlayer* (*openMovie)(const GraphicDefinition& def, int32_t* width, int32_t* height, int32_t* textureWidth,
                            int32_t* textureHeight) = nullptr;
  // A player of its own for a copy of a movie object, or null (the copy shows nothing).
  MoviePlayer* (*cloneMovie)(const MoviePlayer* player) = nullptr;
  void (*freeMovie)(MoviePlayer* player) = nullptr;
  // Moves a movie object's player to the clip of that index (a restored game's clip).
  void (*jumpMovie)(GraphicObject* object, int32_t clip) = nullptr;
  // The owner is being destroyed: every item that targets it leaves its controller.
  void (*detachMotions)(ReferrerList* list) = nullptr;
  // Every controller of the list now targets the new owner instead of the old one.
  void (*retargetMotions)(ReferrerList* list, GraphicObject* newOwner) = nullptr;
  // The 1024 x 640 back buffer as 32-bit pixels; false when it cannot be read.
  bool (*readBackBuffer)(uint32_t* pixels) = nullptr;
};
void SetObjectHooks(const ObjectHooks& hooks);
const ObjectHooks& GetObjectHooks();

}  // namespace kirto
