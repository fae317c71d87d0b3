#include "graphics/scene/object_delete.h"

#include <algorithm>
#include <vector>

#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_records.h"

namespace kirto {
namespace {

// Objects that DeleteAllObjects took out of the list: the frame copy of the list still
// holds them until the next SnapshotObjects, and the purge after that frees them.
struct EmptiedObject {
  GraphicObject* object = nullptr;
  bool copied = false;  // a frame copy has been taken since
};
std::vector<EmptiedObject> emptied;


void RemoveFrom(ObjectList& list, const GraphicObject* object) {
  auto begin = list.slots.begin(), end = begin + list.count;
  auto it = std::find(begin, end, object);
  if (it != end) RemoveListedObjectAt(list, static_cast<int32_t>(it - begin));
}

// A freed top-level object must leave every table that can still name it.
void ForgetTopLevel(GraphicObject* object) {
  RemoveFrom(LiveObjectList(), object);
  RemoveFrom(FrameCopyObjectList(), object);
  std::erase_if(emptied, [object](const EmptiedObject& e) { return e.object == object; });
  if (object->geometry != kGeometryCapture) return;
  // A filter whose capture goes first must not keep pointing at it.
  ObjectList& live = LiveObjectList();
  for (int32_t i = 0; i < live.count; i++) {
    if (live.slots[i]->partner == object) live.slots[i]->partner = nullptr;
  }
  for (EmptiedObject& e : emptied) {
    if (e.object->partner == object) e.object->partner = nullptr;
  }
}

// Set on the objects a purge frees, while they still stand in the tables, so that each
// table is cleaned in one pass; the objects are freed right after.
constexpr uint32_t kObjectBeingFreed = 0x80000000;

bool BeingFreed(const GraphicObject* o) { return o->flags & kObjectBeingFreed; }

// The same for the objects marked kObjectBeingFreed, in one pass over each table, so
// that a purge of many objects does not shift the lists once per object.
void ForgetMarkedTopLevel() {
  RemoveListedObjects(LiveObjectList(), BeingFreed);
  RemoveListedObjects(FrameCopyObjectList(), BeingFreed);
  std::erase_if(emptied, [](const EmptiedObject& e) { return BeingFreed(e.object); });
  ObjectList& live = LiveObjectList();
  for (int32_t i = 0; i < live.count; i++) {
    if (live.slots[i]->partner && BeingFreed(live.slots[i]->partner)) live.slots[i]->partner = nullptr;
  }
  for (EmptiedObject& e : emptied) {
    if (e.object->partner && BeingFreed(e.object->partner)) e.object->partner = nullptr;
  }
}

void UnlinkChain(GraphicObject* object) {
  if (object->chainPrev) object->chainPrev->chainNext = object->chainNext;
  if (object->chainNext) object->chainNext->chainPrev = object->chainPrev;
  object->chainPrev = object->chainNext = nullptr;
}

}  // namespace

int MarkObjectDeleted(GraphicObject* object) {
  if (!object) return 0;
  if (object->flags & kObjectServesFilter) return 0;
  ReleaseBusyMark(object);
  bool child = object->flags & kObjectChild;
  // Marked before its partner, so that a pair can never mark itself round in a loop.
  if (!child) object->live.life |= kLifeDeleted;
  if (GraphicObject* partner = object->partner; partner && !(partner->live.life & kLifeDeleted)) {
    partner->flags &= ~kObjectServesFilter;
    MarkObjectDeleted(partner);
  }
  if (child) {
    DestroyObject(object, 1);
    return 1;
  }
  if (object->parent) MarkRootChildDeleted(object);
  return 1;
}

void DeleteObject(GraphicObject* object) {
  if (!ObjectListStarted() || !IsObjectListed(object)) return;
  MarkObjectDeleted(object);
}

namespace {

template <typename Match>
void MarkFromEnd(Match match) {
  if (!ObjectListStarted()) return;
  ObjectList& list = LiveObjectList();
  for (int32_t i = list.count - 1; i >= 0; i--) {
    if (i < list.count && match(list.slots[i])) MarkObjectDeleted(list.slots[i]);
  }
}

}  // namespace

void DeleteObjectsInLayer(int32_t layer) {
  MarkFromEnd([layer](const GraphicObject* o) { return o->layer == layer; });
}

void DeleteObjectsFromLayer(int32_t layer) {
  MarkFromEnd([layer](const GraphicObject* o) { return o->layer >= layer; });
}

void DeleteObjectsInLayerRange(int32_t low, int32_t high) {
  MarkFromEnd([low, high](const GraphicObject* o) { return o->layer >= low && o->layer < high; });
}

void DeleteAllObjects() {
  if (!ObjectListStarted()) return;
  ObjectList& list = LiveObjectList();
  for (int32_t i = 0; i < list.count; i++) MarkObjectDeleted(list.slots[i]);
  for (int32_t i = 0; i < list.count; i++) emptied.push_back(EmptiedObject{list.slots[i], false});
  list = ObjectList{};
  ResetBusyCount();
}

void DeleteFilterPairs() {
  if (!ObjectListStarted()) return;
  ObjectList& list = LiveObjectList();
  for (int32_t i = 0; i < list.count; i++) {
    if (list.slots[i]->partner) MarkObjectDeleted(list.slots[i]);
  }
}

void DeleteObjectChildren(GraphicObject* object) {
  if (!object) return;
  if (!(object->flags & kObjectChild)) {
    for (GraphicObject* c : object->children) c->live.life |= kLifeDeleted;
    MarkRootChildDeleted(object);
    return;
  }
  while (!object->children.empty()) DestroyObject(object->children.front(), 1);
}

namespace {

// Frees the object with everything it owns. A top-level object leaves the tables that
// name it unless the caller takes it out of them itself (forget false).
void FreeObject(GraphicObject* object, bool forget) {
  while (!object->children.empty()) DestroyObject(object->children.front(), 1);
  ReleaseBusyMark(object);
  const ObjectHooks& hooks = GetObjectHooks();
  if (object->movie && hooks.freeMovie) hooks.freeMovie(object->movie);
  object->movie = nullptr;
  for (AnmPlayer*& p : object->players) {
    if (p && hooks.freeAnimation) hooks.freeAnimation(p);
    p = nullptr;
  }
  if (GraphicObject* parent = object->parent) {
    std::erase(parent->children, object);
    object->parent = nullptr;
  } else if (forget) {
    ForgetTopLevel(object);
  }
  UnlinkChain(object);
  FreeReferrerList(object->referrers);
  object->referrers = nullptr;
  if (object->graphic) ReleaseGraphic(object->graphic);
  FreeGraphicObject(object);
}

// Frees top-level objects that may still stand in the lists, taking them out first.
void FreeTopLevel(std::vector<GraphicObject*>& objects) {
  if (objects.empty()) return;
  for (GraphicObject* o : objects) o->flags |= kObjectBeingFreed;
  ForgetMarkedTopLevel();
  for (GraphicObject* o : objects) FreeObject(o, false);
  objects.clear();
}

std::vector<GraphicObject*> purged;  // kept to spare an allocation per frame

}  // namespace

int DestroyObject(GraphicObject* object, int all) {
  if (!object) return 0;
  if (!all && !(object->frame.life & kLifeDeleted)) {
    // A freed child leaves the array, so the index moves on only past survivors.
    for (size_t i = 0; i < object->children.size();) {
      if (!DestroyObject(object->children[i], 0)) i++;
    }
    return 0;
  }
  FreeObject(object, true);
  return 1;
}

void PurgeDeletedObjects() {
  ObjectList& list = LiveObjectList();
  purged.clear();
  for (int32_t i = 0; i < list.count; i++) {
    GraphicObject* o = list.slots[i];
    if (o->frame.life & kLifeDeleted) {
      purged.push_back(o);
    } else if (o->frame.life & kLifeDescendantDeleted) {
      DestroyObject(o, 0);
    }
  }
  for (const EmptiedObject& e : emptied) {
    if (e.copied) purged.push_back(e.object);
  }
  FreeTopLevel(purged);
}

void NoteFrameCopyTaken() {
  for (EmptiedObject& e : emptied) e.copied = true;
}

void DestroyAllObjects() {
  ObjectList& list = LiveObjectList();
  std::vector<GraphicObject*> all(list.slots.begin(), list.slots.begin() + list.count);
  for (const EmptiedObject& e : emptied) all.push_back(e.object);
  FreeTopLevel(all);
  FrameCopyObjectList() = ObjectList{};
  ResetBusyCount();
}

}  // namespace kirto
