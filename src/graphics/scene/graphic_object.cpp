/*
 * Creates, copies and frees graphic objects, reusing the raw storage of freed ones instead of
 * returning it to the system at once. It also sizes the quad arrays of an object's state and
 * allocates part slots on first edit. The kept storage and the hooks are shared by all callers and
 * have no lock here, so calls must not overlap.
 */
#include "graphics/scene/graphic_object.h"

#include <algorithm>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KIRTO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KIRTO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KIRTO_POISON(p, n) ((void)(p), (void)(n))
#define KIRTO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kirto {
namespace {

ObjectHooks hooks;

// Raw storage of freed records; at most this many are kept, and they go back to the
// system at exit at the latest.
constexpr size_t kKeptRecords = 1024;
struct KeptRecords {
  std::vector<void*> storage;
  // The destructor body runs before the vector member is destroyed, so the list can still be
  // walked here.
  ~KeptRecords() { ReleaseKeptObjectRecords(); }
};
KeptRecords kept;
std::vector<void*>& kept_records = kept.storage;

// Returns memory with no live object in it, or null; the caller constructs in place. Kept storage
// is made accessible again first, or the sanitizer would report the constructor's writes.
void* RecordStorage() {
  if (kept_records.empty()) return ::operator new(sizeof(GraphicObject), std::nothrow);
  void* p = kept_records.back();
  kept_records.pop_back();
  KIRTO_UNPOISON(p, sizeof(GraphicObject));
  return p;
}

template <typename A>
bool GrowTo(A& a, size_t n) {
  return a.size() >= n || a.resize(n);
}

}  // namespace

// Arrays only grow. Three colour quads need 24 values in each corner array and 12 in each colour
// array; other kinds need 24 texture coordinates and 3 visible flags. On false, some arrays may
// already have grown.
bool EnsureQuadArrays(ObjectState& state, int32_t geometry, int32_t quads) {
  quads = std::clamp(quads, 0, MaxQuadsOf(geometry));
  auto n = static_cast<size_t>(quads);
  if (!GrowTo(state.baseCorners, n * 8) || !GrowTo(state.workCorners, n * 8)) return false;
  if (geometry == kGeometryColourQuads) {
    return GrowTo(state.builtColours, n * 4) && GrowTo(state.appliedColours, n * 4);
  }
  return GrowTo(state.texCoords, n * 8) && GrowTo(state.visible, n);
}

ObjectPartSlotsHolder& ObjectPartSlotsHolder::operator=(const ObjectPartSlotsHolder& other) {
  if (this == &other) return *this;
  slots_.reset(other.slots_ ? new (std::nothrow) ObjectPartSlots(*other.slots_) : nullptr);
  return *this;
}

// Holders without slots share one constant empty set, so reading never allocates per object.
const ObjectPartSlots& ObjectPartSlotsHolder::Get() const {
  static const ObjectPartSlots kNone;
  return slots_ ? *slots_ : kNone;
}

ObjectPartSlots* ObjectPartSlotsHolder::Edit() {
  if (!slots_) slots_.reset(new (std::nothrow) ObjectPartSlots);
  return slots_.get();
}

GraphicObject* NewGraphicObject() {
  void* p = RecordStorage();
  return p ? new (p) GraphicObject : nullptr;
}

GraphicObject* NewGraphicObjectCopy(const GraphicObject& source) {
  void* p = RecordStorage();
  return p ? new (p) GraphicObject(source) : nullptr;
}

void FreeGraphicObject(GraphicObject* object) {
  if (!object) return;
  // The destructor runs now even though the storage is kept, so whatever the object owns is
  // released at once.
  object->~GraphicObject();
  if (kept_records.size() >= kKeptRecords) {
    ::operator delete(object);
    return;
  }
  kept_records.push_back(object);
  // Until the storage is reused, the sanitizer reports any access through an old pointer.
  KIRTO_POISON(object, sizeof(GraphicObject));
}

void ReleaseKeptObjectRecords() {
  for (void* p : kept_records) {
    KIRTO_UNPOISON(p, sizeof(GraphicObject));
    ::operator delete(p);
  }
  kept_records.clear();
  kept_records.shrink_to_fit();
}

void SetObjectHooks(const ObjectHooks& h) { hooks = h; }
const ObjectHooks& GetObjectHooks() { return hooks; }

}  // namespace kirto
