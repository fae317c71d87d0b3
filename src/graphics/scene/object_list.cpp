/*
 * Keeps the listed objects sorted by layer in three parallel columns (object, id, layer), so that
 * searches by id or layer can scan plain numbers instead of following pointers. The objects own
 * the true values; when a search meets a column that disagrees with them, it reads the columns
 * again. Insertion picks the id and the place, while deletion only marks a listed object, which
 * keeps its slot until the purge removes it. Searches that want usable objects therefore test
 * IsLiveObject. InitObjectList must run before objects can be inserted.
 */
#include "graphics/scene/object_list.h"

#include <algorithm>
#include <cstring>

#include "graphics/scene/object_delete.h"

namespace kirto {
namespace {

ObjectList live_list;
ObjectList frame_list;
uint32_t id_counter = 0;
bool started = false;

constexpr uint32_t kAutomaticId = 0x80000000;
constexpr uint32_t kCounterMask = 0xFFFFF;

// The first index from `from` whose id column holds the id, or the count. Sixteen ids
// are compared at a time.
int32_t NextIdIndex(uint32_t id, int32_t from) {
  using Lanes = uint32_t __attribute__((vector_size(16)));
  const uint32_t* ids = live_list.ids.data();
  int32_t n = live_list.count, i = std::max(from, 0);
  const Lanes want = {id, id, id, id};
  for (; i + 16 <= n; i += 16) {
    Lanes v[4];
    std::memcpy(v, ids + i, sizeof v);
    // A matching lane becomes all ones and the others zero, so the two 64-bit words are both zero
    // exactly when none of the sixteen ids match.
    auto hit = (v[0] == want) | (v[1] == want) | (v[2] == want) | (v[3] == want);
    uint64_t words[2];
    std::memcpy(words, &hit, sizeof words);
    if ((words[0] | words[1]) == 0) continue;
    while (ids[i] != id) i++;
    return i;
  }
  for (; i < n; i++) {
    if (ids[i] == id) return i;
  }
  return n;
}

bool IdTaken(uint32_t id) { return NextIdIndex(id, 0) < live_list.count; }

uint32_t NextAutomaticId(int32_t layer) {
  uint32_t id = 0;
  // At most 511 ids can be taken, so a free one comes within 512 tries.
  do {
    // Bit 31 marks the id as automatic, bits 20-30 hold the low 11 bits of the layer and bits 0-19
    // the counter: layer 5 with counter 3 gives 0x80500003.
    id = kAutomaticId | (static_cast<uint32_t>(layer) & 0x7FF) << 20 | id_counter;
    id_counter = (id_counter + 1) & kCounterMask;
  } while (IdTaken(id));
  return id;
}

// Opens a gap in all three columns, copying from the back because the ranges overlap. The caller
// must have checked that the index is within 0..count and that there is room for one more.
void PutAt(GraphicObject* object, int32_t index) {
  ObjectList& l = live_list;
  int32_t n = l.count;
  std::copy_backward(l.slots.begin() + index, l.slots.begin() + n, l.slots.begin() + n + 1);
  std::copy_backward(l.ids.begin() + index, l.ids.begin() + n, l.ids.begin() + n + 1);
  std::copy_backward(l.layers.begin() + index, l.layers.begin() + n, l.layers.begin() + n + 1);
  l.slots[index] = object;
  l.ids[index] = object->id;
  l.layers[index] = object->layer;
  l.count++;
}

void RefreshColumns() {
  for (int32_t i = 0; i < live_list.count; i++) {
    live_list.ids[i] = live_list.slots[i]->id;
    live_list.layers[i] = live_list.slots[i]->layer;
  }
}

// The first live listed object with the id, or null, from the id column.
GraphicObject* FindLiveId(uint32_t id) {
  for (int32_t i = NextIdIndex(id, 0); i < live_list.count; i = NextIdIndex(id, i + 1)) {
    GraphicObject* o = live_list.slots[i];
    if (o->id != id) {
      // Someone changed a listed object's id: read the columns again from the objects.
      RefreshColumns();
      // The recursion ends: after the refresh every id in the column equals its object's id, so
      // this branch cannot be taken again.
      return FindLiveId(id);
    }
    if (IsLiveObject(o)) return o;
  }
  return nullptr;
}

// After the last object of a layer not above the given one (the list is sorted by layer).
int32_t InsertionIndex(int32_t layer) {
  auto begin = live_list.layers.begin();
  // With layers 0, 10, 10, 20 a new object on layer 10 gets index 3, behind its equals, so objects
  // of one layer stay in order of insertion.
  int32_t i = static_cast<int32_t>(std::upper_bound(begin, begin + live_list.count, layer) - begin);
  // The objects themselves have the last word: a layer changed in place leaves the column
  // behind, which shows as neighbours out of place.
  bool fits =
      (i == 0 || live_list.slots[i - 1]->layer <= layer) && (i == live_list.count || live_list.slots[i]->layer > layer);
  if (fits) return i;
  RefreshColumns();
  return static_cast<int32_t>(std::upper_bound(begin, begin + live_list.count, layer) - begin);
}

// The position works as a cursor: it is left one past the object found, or at the count when there
// is none, so repeated calls walk through the matches. A null position searches from the start.
template <typename Match>
GraphicObject* FindNextLive(int32_t* position, Match match) {
  int32_t i = position ? std::max(*position, 0) : 0;
  for (; i < live_list.count; i++) {
    GraphicObject* o = live_list.slots[i];
    if (IsLiveObject(o) && match(o->layer)) {
      if (position) *position = i + 1;
      return o;
    }
  }
  if (position) *position = live_list.count;
  return nullptr;
}

}  // namespace

void InitObjectList() {
  live_list = ObjectList{};
  frame_list = ObjectList{};
  id_counter = 0;
  started = true;
}

void ShutdownObjectList() {
  if (!started) return;
  // Must come before the lists are cleared, since it collects the objects to free from the live
  // list.
  DestroyAllObjects();
  live_list = ObjectList{};
  frame_list = ObjectList{};
  ReleaseKeptObjectRecords();
  started = false;
}

bool ObjectListStarted() { return started; }

ObjectList& LiveObjectList() { return live_list; }
ObjectList& FrameCopyObjectList() { return frame_list; }

uint32_t InsertObject(GraphicObject* object, uint32_t id) {
  if (!object || object->parent) return 0;
  // The last slot stays empty whatever the caller checked, so that the list always ends
  // in a null slot.
  if (!started || live_list.count >= kMaxListedObjects) {
    // A refused top-level object is freed here, so the caller must not use its pointer after a 0;
    // a null or a child is turned away above without being freed.
    DestroyObject(object, 1);
    return 0;
  }
  if (id != 0) {
    object->id = id;
    // The older holders of the id are marked before the new object enters the list, so it cannot
    // mark itself. They stay listed until the purge, and for that time an id can stand in the list
    // twice.
    for (int32_t i = NextIdIndex(id, 0); i < live_list.count; i = NextIdIndex(id, i + 1)) {
      if (IsLiveObject(live_list.slots[i])) MarkObjectDeleted(live_list.slots[i]);
    }
  } else {
    object->id = NextAutomaticId(object->layer);
  }
  PutAt(object, InsertionIndex(object->layer));
  return object->id;
}

// Leaves the object's id as it is and does not check the layer order, so the index must suit the
// object's layer. On false the object is untouched and still the caller's.
bool InsertObjectAt(GraphicObject* object, int32_t index) {
  if (!started || !object || live_list.count >= kMaxListedObjects || index < 0 || index > live_list.count) {
    return false;
  }
  PutAt(object, index);
  return true;
}

GraphicObject* FindObjectById(uint32_t id) { return started ? FindLiveId(id) : nullptr; }

GraphicObject* FindObjectByLayerAndName(int32_t layer, const char* text) {
  if (!started || !text) return nullptr;
  for (int32_t i = 0; i < live_list.count; i++) {
    GraphicObject* o = live_list.slots[i];
    if (o->layer == layer && std::strncmp(o->altNames[0], text, kObjectNameSize) == 0) return o;
  }
  return nullptr;
}

// Counts live objects from 0. A limit of 0 or more ends the search at the first live object on
// that layer or above, which relies on the layer order; a negative limit means no bound.
GraphicObject* GetNthObject(int32_t n, int32_t limit) {
  if (!started || n < 0) return nullptr;
  for (int32_t i = 0; i < live_list.count; i++) {
    GraphicObject* o = live_list.slots[i];
    if (!IsLiveObject(o)) continue;
    if (limit >= 0 && o->layer >= limit) return nullptr;
    if (n-- == 0) return o;
  }
  return nullptr;
}

GraphicObject* FindNextObjectInLayer(int32_t layer, int32_t* position) {
  if (!started) return nullptr;
  return FindNextLive(position, [layer](int32_t l) { return l == layer; });
}

GraphicObject* FindNextObjectInLayerRange(int32_t low, int32_t high, int32_t* position) {
  if (!started) return nullptr;
  return FindNextLive(position, [low, high](int32_t l) { return l >= low && l <= high; });
}

int IsObjectListed(const GraphicObject* object) { return ObjectListIndex(object) >= 0 ? 1 : 0; }

int32_t ObjectListIndex(const GraphicObject* object) {
  if (!object) return -1;
  // By the id column first: a listed object stands where its id does.
  for (int32_t i = NextIdIndex(object->id, 0); i < live_list.count; i = NextIdIndex(object->id, i + 1)) {
    if (live_list.slots[i] == object) return i;
  }
  // Reached when the object's id was changed after the column was written, or when it is not
  // listed at all.
  auto begin = live_list.slots.begin(), end = begin + live_list.count;
  auto it = std::find(begin, end, object);
  return it == end ? -1 : static_cast<int32_t>(it - begin);
}

void RemoveListedObjectAt(ObjectList& list, int32_t index) {
  if (index < 0 || index >= list.count) return;
  auto from = [&list, index](auto& column) {
    std::copy(column.begin() + index + 1, column.begin() + list.count, column.begin() + index);
  };
  from(list.slots);
  from(list.ids);
  from(list.layers);
  list.count--;
  list.slots[list.count] = nullptr;
  list.ids[list.count] = 0;
  list.layers[list.count] = 0;
}

// Survivors move down in one pass and keep their order; kept never passes i, so no unread entry is
// overwritten. Removing entries 1 and 3 of five moves 0, 2, 4 to 0, 1, 2 and clears the last two.
void RemoveListedObjects(ObjectList& list, bool (*gone)(const GraphicObject* object)) {
  int32_t kept = 0;
  for (int32_t i = 0; i < list.count; i++) {
    if (gone(list.slots[i])) continue;
    list.slots[kept] = list.slots[i];
    list.ids[kept] = list.ids[i];
    list.layers[kept] = list.layers[i];
    kept++;
  }
  for (int32_t i = kept; i < list.count; i++) {
    list.slots[i] = nullptr;
    list.ids[i] = 0;
    list.layers[i] = 0;
  }
  list.count = kept;
}

void SwapListedObjects(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= live_list.count || b >= live_list.count) return;
  std::swap(live_list.slots[a], live_list.slots[b]);
  std::swap(live_list.ids[a], live_list.ids[b]);
  // Layers are read from the objects instead of swapped, so a layer changed just before the swap
  // reaches the column too.
  live_list.layers[a] = live_list.slots[a]->layer;
  live_list.layers[b] = live_list.slots[b]->layer;
}

void ShowObjectsInLayerRange(int32_t low, int32_t high, int on) {
  if (!started) return;
  for (int32_t i = 0; i < live_list.count; i++) {
    GraphicObject* o = live_list.slots[i];
    if (o->layer < low || o->layer > high) continue;
    if (on) {
      o->live.show |= 0x4;
    } else {
      o->live.show &= ~0x4u;
    }
  }
}

void ShowObjectsInLayer(int32_t layer, int on) { ShowObjectsInLayerRange(layer, layer, on); }

int GetObjectScreenZone(const GraphicObject* object) {
  if (!object) return -1;
  float x = object->live.x, cx = object->live.centreX;
  // The first bound that fits decides. The later ones compare x + centreX with 0, 310, 512, 714
  // and 1024: x = 300 with centreX = 100 puts the centre at 400, which is zone 3.
  if (x <= static_cast<float>(-object->width)) return 0;
  if (x <= -cx) return 1;
  if (x <= 310 - cx) return 2;
  if (x <= 512 - cx) return 3;
  if (x <= 714 - cx) return 4;
  if (x <= 1024 - cx) return 5;
  return 6;
}

void AttachChildObject(GraphicObject* parent, GraphicObject* child, uint32_t flags) {
  if (!parent || !child || parent == child) return;
  child->parent = parent;
  child->flags |= kObjectChild;
  auto& c = parent->children;
  // Children flagged kAttachDrawnBefore form the front of the array, and this finds where they
  // end. It goes by each child's own attach field, which is not set here from flags.
  auto firstAfter = [&c] {
    return std::find_if(c.begin(), c.end(), [](const GraphicObject* o) { return !(o->attach & kAttachDrawnBefore); });
  };
  bool before = flags & kAttachDrawnBefore, first = flags & kAttachFirst;
  if (before && first) {
    c.insert(c.begin(), child);
  } else if (before || first) {
    // Both cases meet at the same spot: the end of the drawn-before group for one, the start of
    // the remaining children for the other.
    c.insert(firstAfter(), child);
  } else {
    c.push_back(child);
  }
}

void MarkRootChildDeleted(GraphicObject* object) {
  if (!object) return;
  while (object->parent) object = object->parent;
  // The purge walks only listed objects, so the mark has to sit on the root; once the frame copy
  // carries it, the purge searches that tree for marked descendants.
  object->live.life |= kLifeDescendantDeleted;
}

}  // namespace kirto
