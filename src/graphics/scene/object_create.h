// Building graphic objects: from a graphic definition or an image file by name, as a
// solid colour, from pixels, as a copy or a recoloured copy, as a colour-filter pair, as a
// replacement that keeps an old object's state, and from the screen; and placing them on
// a stand position, at the screen centre or relative to a parent. The add operations list
// the new object; the create operations leave it unlisted (children, menu graphics).
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/scene/graphic_object.h"

namespace kirto {

// What a saved game keeps of an object's making; it overrides the definition.
struct SavedObjectSlots {
  char name[kObjectNameSize] = {};
  std::array<ObjectPartDescriptor, kObjectPartSlots> animSlots{};
  std::array<ObjectPartDescriptor, kObjectPartSlots> childSlots{};
  int32_t colourType = 0;
  float createX = 0, createY = 0;
};

// Copy flags of CloneObject.
constexpr uint32_t kCloneAnimations = 0x1;
constexpr uint32_t kCloneChildren = 0x2;

// Rebuild modes of RebuildObjectKeepingState: bits 0-1 what becomes of the animations and
// children, bit 2 whether the old centre keeps its place on the screen.
constexpr int32_t kRebuildMatchChildren = 0;
constexpr int32_t kRebuildKeepAll = 1;
constexpr int32_t kRebuildFresh = 2;
constexpr int32_t kRebuildKeepCentrePoint = 0x4;

// Position code -1 (or any code without a place of its own) is the screen centre.
void SetObjectStandPosition(GraphicObject* object, int32_t code, int accumulate);
// Where the stand position puts the object (its position, not its centre).
void GetObjectStandPosition(const GraphicObject* object, int32_t code, float* x, float* y);

// A new unlisted object from the definition of that name, else from the image file (with
// ".epa", ".tga" or ".bmp" tried in turn when the name has no extension); none on failure.
GraphicObject* CreateObjectFromName(const char* name, int32_t code, GraphicObject* parent, uint32_t attach, int play,
                                    const SavedObjectSlots* saved);
GraphicObject* CreateColorObject(uint32_t kind, int32_t width, int32_t height, uint32_t colour);
GraphicObject* CreatePixelObject(const uint32_t* pixels, int32_t width, int32_t height, int32_t layer, int share);
GraphicObject* CloneObject(const GraphicObject* object, uint32_t flags);
GraphicObject* CreateRecoloredObject(const GraphicObject* object, int32_t colourType);
GraphicObject* RebuildObjectKeepingState(const char* name, GraphicObject* old, int32_t mode);

// The add operations: 0 or none when the list already holds 511 objects (the filter pair
// 510), when it is not open, or when the object cannot be built.
uint32_t AddObject(const char* name, int32_t code, uint32_t id, int32_t layerOffset);
GraphicObject* AddObjectPtr(const char* name, int32_t code, uint32_t id, int32_t layerOffset);
GraphicObject* AddObjectAtLayer(const char* name, int32_t code, uint32_t id, int32_t layer);
uint32_t AddObjectWithDefinition(const char* name, int32_t code, int32_t layer, uint32_t id,
                                 const SavedObjectSlots* saved);
uint32_t AddColorObject(uint32_t kind, uint32_t colour, int32_t layer, uint32_t id);
uint32_t AddObjectFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t layer, uint32_t id);
// The old pair goes first; the capture gets an automatic id on layer 0, the filter the id.
uint32_t AddColorFilter(uint32_t kind, int32_t layer, uint32_t id);
uint32_t AddScreenCaptureObject(uint32_t id, int32_t layerOffset);
uint32_t AddClonedObject(const GraphicObject* object, uint32_t id, int32_t layerOffset, uint32_t flags);

// The listed object with the id (not yet deleted in its frame copy) is replaced, in its
// place, by one built from the name that keeps its state.
bool ReplaceObjectGraphic(uint32_t id, const char* name, int32_t mode);
// The live listed object with the id is replaced, in its place, by a recoloured copy.
int RecolorObject(uint32_t id, int32_t colourType);
// attach != -1: a child of the owner; -1: a listed object on the first layer of the
// owner's band of 40.
GraphicObject* CreateObjectInBand(GraphicObject* owner, const char* name, int32_t attach);

}  // namespace kirto
