// The add operations, replacement and recolouring: building an object and putting it in
// its place in the list.
#include <cstring>
#include <memory>
#include <new>

#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_records.h"

namespace kirto {
namespace {

// The list must be started before its count is read. A request that exactly fills the list to
// kMaxListedObjects is accepted. The add operations ask this before building, so a refusal costs
// no object.
bool RoomFor(int32_t objects) { return ObjectListStarted() && LiveObjectList().count + objects <= kMaxListedObjects; }

// A null object passes straight through as a failed build. Callers in these add operations do not
// destroy an object that InsertObject refused, whereas after a refused InsertObjectAt they destroy
// it themselves.
GraphicObject* Listed(GraphicObject* object, uint32_t id) {
  return object && InsertObject(object, id) ? object : nullptr;
}

}  // namespace

GraphicObject* AddObjectPtr(const char* name, int32_t code, uint32_t id, int32_t layerOffset) {
  if (!RoomFor(1)) return nullptr;
  GraphicObject* o = CreateObjectFromName(name, code, nullptr, 0, 1, nullptr);
  if (!o) return nullptr;
  // The offset is added to the layer the builder chose, unlike AddObjectAtLayer, which overwrites
  // it.
  o->layer += layerOffset;
  return Listed(o, id);
}

uint32_t AddObject(const char* name, int32_t code, uint32_t id, int32_t layerOffset) {
  GraphicObject* o = AddObjectPtr(name, code, id, layerOffset);
  return o ? o->id : 0;
}

GraphicObject* AddObjectAtLayer(const char* name, int32_t code, uint32_t id, int32_t layer) {
  if (!RoomFor(1)) return nullptr;
  GraphicObject* o = CreateObjectFromName(name, code, nullptr, 0, 1, nullptr);
  if (!o) return nullptr;
  o->layer = layer;
  return Listed(o, id);
}

uint32_t AddObjectWithDefinition(const char* name, int32_t code, int32_t layer, uint32_t id,
                                 const SavedObjectSlots* saved) {
  if (!RoomFor(1)) return 0;
  // A non-empty name in the saved slots takes precedence over the name argument inside the
  // builder.
  GraphicObject* o = CreateObjectFromName(name, code, nullptr, 0, 1, saved);
  if (!o) return 0;
  o->layer = layer;
  return InsertObject(o, id);
}

uint32_t AddColorObject(uint32_t kind, uint32_t colour, int32_t layer, uint32_t id) {
  if (!RoomFor(1)) return 0;
  GraphicObject* o = CreateColorObject(kind, 1024, 640, colour);
  if (!o) return 0;
  o->layer = layer;
  return InsertObject(o, id);
}

uint32_t AddObjectFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t layer, uint32_t id) {
  if (!RoomFor(1)) return 0;
  GraphicObject* o = CreatePixelObject(pixels, width, height, layer, 1);
  return o ? InsertObject(o, id) : 0;
}

uint32_t AddColorFilter(uint32_t kind, int32_t layer, uint32_t id) {
  // Checked before the old pair is marked, so that a refusal leaves the screen as it was.
  if (!RoomFor(2)) return 0;
  DeleteFilterPairs();
  // The filter record is made from the capture record, so the capture has to exist first. Neither
  // is listed yet, which is why a failure here destroys the capture directly instead of marking
  // it.
  GraphicObject* capture = NewObjectRecord(kGeometryCapture, nullptr);
  if (!capture) return 0;
  GraphicObject* filter = NewObjectRecord(kGeometryFilter, capture);
  if (!filter) {
    DestroyObject(capture, 1);
    return 0;
  }
  capture->layer = 0;
  filter->layer = layer;
  filter->kind = kind;
  if (kind == kKindMonoFilter) std::strcpy(filter->name, "COLORMONO");
  if (kind == kKindSepiaFilter) std::strcpy(filter->name, "COLORSEPIA");
  // The capture goes in with id 0 and the caller's id is kept for the filter, whose id is the one
  // returned.
  if (!InsertObject(capture, 0)) {
    DestroyObject(filter, 1);
    return 0;
  }
  uint32_t filterId = InsertObject(filter, id);
  if (!filterId) {
    // A capture that serves a filter cannot be marked, so the flag has to be cleared before
    // MarkObjectDeleted can take the listed capture out again.
    capture->flags &= ~kObjectServesFilter;
    MarkObjectDeleted(capture);
  }
  return filterId;
}

uint32_t AddScreenCaptureObject(uint32_t id, int32_t layerOffset) {
  const ObjectHooks& hooks = GetObjectHooks();
  if (!RoomFor(1) || !hooks.readBackBuffer) return 0;
  std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[1024 * 640]);
  if (!pixels || !hooks.readBackBuffer(pixels.get())) return 0;
  GraphicObject* o = CreatePixelObject(pixels.get(), 1024, 640, layerOffset, 1);
  // The screen copy takes 1024 * 640 * 4 = 2,621,440 bytes and is dropped here whether or not the
  // object was made.
  pixels.reset();
  if (!o) return 0;
  uint32_t newId = InsertObject(o, id);
  // Marked only once it is listed; a refused insertion returns 0 and the object is not touched
  // again.
  if (newId) MarkObjectBusy(o);
  return newId;
}

uint32_t AddClonedObject(const GraphicObject* object, uint32_t id, int32_t layerOffset, uint32_t flags) {
  if (!RoomFor(1) || !object) return 0;
  GraphicObject* o = CloneObject(object, flags);
  if (!o) return 0;
  o->layer = object->layer + layerOffset;
  return InsertObject(o, id);
}

bool ReplaceObjectGraphic(uint32_t id, const char* name, int32_t mode) {
  if (!RoomFor(1)) return false;
  ObjectList& list = LiveObjectList();
  GraphicObject* old = nullptr;
  for (int32_t i = 0; i < list.count && !old; i++) {
    GraphicObject* o = list.slots[i];
    // Objects already marked deleted are skipped because they may still sit in the list with the
    // same id.
    if (o->id == id && !(o->frame.life & kLifeDeleted)) old = o;
  }
  // A capture that serves a filter cannot be marked, and two listed objects would keep
  // the id.
  if (!old || (old->flags & kObjectServesFilter)) return false;
  GraphicObject* n = RebuildObjectKeepingState(name, old, mode);
  if (!n) return false;
  n->id = id;
  // The old index is read before the mark, so that the new object goes in at the old one's place
  // in the list. By now the rebuild has already moved the old object's links to the new one.
  int32_t index = ObjectListIndex(old);
  MarkObjectDeleted(old);
  if (!InsertObjectAt(n, index)) {
    DestroyObject(n, 1);
    return false;
  }
  return true;
}

int RecolorObject(uint32_t id, int32_t colourType) {
  // The copy goes in beside the old object, so it needs a slot of its own.
  if (!RoomFor(1)) return 0;
  GraphicObject* old = FindObjectById(id);
  if (!old || (old->flags & kObjectServesFilter)) return 0;
  // The recoloured copy is complete before the old object is marked, so a failed recolouring
  // leaves the old one in use.
  GraphicObject* n = CreateRecoloredObject(old, colourType);
  if (!n) return 0;
  int32_t index = ObjectListIndex(old);
  MarkObjectDeleted(old);
  if (!InsertObjectAt(n, index)) {
    DestroyObject(n, 1);
    return 0;
  }
  return 1;
}

GraphicObject* CreateObjectInBand(GraphicObject* owner, const char* name, int32_t attach) {
  if (!owner) return nullptr;
  if (attach != -1) return CreateObjectFromName(name, -1, owner, static_cast<uint32_t>(attach), 1, nullptr);
  // Integer division drops the remainder, leaving the base of the owner's band: with a band of
  // 100, an owner on layer 250 gives 200. That base is then added to the new object's own layer.
  // With any attach value but -1 the object becomes a child of the owner instead.
  return AddObjectPtr(name, 0, 0, owner->layer / kSystemLayerBand * kSystemLayerBand);
}

}  // namespace kirto
