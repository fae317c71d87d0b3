// The object list: the top-level graphic objects in draw order (sorted by layer, equal
// layers in the order they came in), looked up by script id, and the frame copy of the
// list that the previous frame was drawn from. Children hang from their parents and never
// stand in the list. The list works between InitObjectList and ShutdownObjectList (the
// graphics start-up and shutdown); before that finds return none and inserts refuse.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/scene/graphic_object.h"

namespace kirto {

constexpr int32_t kObjectListSlots = 512;
// One slot always stays empty after the last object.
constexpr int32_t kMaxListedObjects = kObjectListSlots - 1;

// Entries move only through the functions of this module, which keep beside each slot
// the id and the layer of its object, so that look-ups read two small arrays rather than
// hundreds of records. An object's id does not change while it is listed; a layer setter
// moves the object with SwapListedObjects (a layer changed in place is found out and the
// columns read again when an insertion meets it).
struct ObjectList {
  std::array<GraphicObject*, kObjectListSlots> slots{};  // 0..count-1 in use, the rest null
  std::array<uint32_t, kObjectListSlots> ids{};
  std::array<int32_t, kObjectListSlots> layers{};
  int32_t count = 0;
};

// Both lists cleared, the automatic id counter at 0, the list open for objects.
void InitObjectList();
// Every object destroyed, both lists cleared and the list closed.
void ShutdownObjectList();
bool ObjectListStarted();

// The module's two lists, for the deletion, the frame copy, the drawing and the setters
// that move objects within the list; they keep the invariants above.
ObjectList& LiveObjectList();
ObjectList& FrameCopyObjectList();

// Takes ownership of a new, unlisted object and lists it in its layer's place. A non-zero
// id marks the live object that has it deleted; 0 gives an automatic id built from the
// layer and a counter. The id, or 0 when the object is refused (it is then destroyed):
// the list is full or not open. A child is refused and left as it is.
uint32_t InsertObject(GraphicObject* object, uint32_t id);

GraphicObject* FindObjectById(uint32_t id);
// Deleted objects included; the first alternate name is compared case-sensitively.
GraphicObject* FindObjectByLayerAndName(int32_t layer, const char* text);
// The n-th (from 0) live object; with limit >= 0 none once a live object of a layer at
// or above the limit comes first.
GraphicObject* GetNthObject(int32_t n, int32_t limit);
// The next live object of the layer (or of low..high) from the list index in *position
// (0 without a position), which then holds the index after it; none at the end.
GraphicObject* FindNextObjectInLayer(int32_t layer, int32_t* position);
GraphicObject* FindNextObjectInLayerRange(int32_t low, int32_t high, int32_t* position);
int IsObjectListed(const GraphicObject* object);
// Index in the live list, or -1.
int32_t ObjectListIndex(const GraphicObject* object);
// Show bit 0x4 of every listed object of the layer (or range), deleted ones included.
void ShowObjectsInLayer(int32_t layer, int on);
void ShowObjectsInLayerRange(int32_t low, int32_t high, int on);
// 0..6 by where the object stands across the screen; -1 without an object.
int GetObjectScreenZone(const GraphicObject* object);

// Hangs the child from the parent in the place its flags ask: children drawn before the
// parent first, kAttachFirst first within its group.
void AttachChildObject(GraphicObject* parent, GraphicObject* child, uint32_t flags);
// Tells the top-level ancestor that a descendant is marked deleted.
void MarkRootChildDeleted(GraphicObject* object);

// Puts a new object into the live list at the index, the entries from there moving up
// one (replacement and recolouring). False when the list is full or the index is out
// of range; the object is then not taken.
bool InsertObjectAt(GraphicObject* object, int32_t index);
// Takes the entry at the index out of a list, the later ones moving down one.
void RemoveListedObjectAt(ObjectList& list, int32_t index);
// Takes every entry the predicate names out of a list, in one pass.
void RemoveListedObjects(ObjectList& list, bool (*gone)(const GraphicObject* object));
// Exchanges two entries of the live list (the layer setters' moves); the layers are read
// from the objects.
void SwapListedObjects(int32_t a, int32_t b);

}  // namespace kirto
