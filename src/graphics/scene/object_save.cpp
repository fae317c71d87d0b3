/*
 * Turns the top-level objects of the scene into fixed-size records and builds objects from such
 * records again. One field walk, SyncSavedObjectRecord, serves both writing and reading, so the
 * order of its calls is the stored format. Loading has two steps: DecodeObjectRecords checks the
 * block and fills a vector without touching the scene, then RestoreObjectsFromSave adds the
 * objects. Pictures are created from their name and slots and then moved to the saved state, while
 * colours and filters are made from a few fields alone.
 */
#include "graphics/scene/object_save.h"

#include <bit>
#include <cstring>

#include "common/byte_io.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"

namespace kirto {
namespace {

// The float travels as its bit pattern, so the exact value survives a save and a load.
void SyncFloat(ByteSync& sync, float& v) {
  uint32_t bits = std::bit_cast<uint32_t>(v);
  sync.Field(bits);
  if (sync.reading()) v = std::bit_cast<float>(bits);
}

template <size_t N>
void SyncText(ByteSync& sync, std::array<char, N>& text) {
  sync.Bytes(text.data(), N);
  if (sync.reading()) text[N - 1] = '\0';
}

// All the values are synced whatever valueCount says, which keeps the descriptor's size fixed.
// After reading, a count of -3 becomes 0 and one of 50 becomes 10.
void SyncDescriptor(ByteSync& sync, ObjectPartDescriptor& d) {
  sync.Field(d.used);
  SyncText(sync, d.templateParam);
  SyncText(sync, d.file);
  sync.Field(d.valueCount);
  for (int32_t& v : d.values) sync.Field(v);
  if (sync.reading()) d.valueCount = d.valueCount < 0 ? 0 : (d.valueCount > 10 ? 10 : d.valueCount);
}

// A qualifying object: live, on a scene layer, and not a child.
bool IsSavedObject(const GraphicObject* o) { return IsLiveObject(o) && IsSceneLayer(o->layer) && o->parent == nullptr; }

SavedObjectRecord RecordOf(const GraphicObject& o) {
  const ObjectState& s = o.live;
  SavedObjectRecord r;
  r.flags = o.flags;
  r.id = o.id;
  r.kind = o.kind;
  // With bit 2 set, the show bits are kept and bit 1 is added, so 2 is saved as 3 and 6 as 7.
  // Otherwise only bit 4 survives: 5 is saved as 4 and 1 as 0.
  r.show = (s.show & 2) != 0 ? (s.show | 1) : (s.show & 4);
  r.layer = o.layer;
  // The Acc fields are taken out of the values they belong to, so an x of 120 with an xAcc of 20
  // is saved as 100. The centre has no such part and is saved as it stands.
  r.x = s.x - s.xAcc;
  r.y = s.y - s.yAcc;
  r.centreX = s.centreX;
  r.centreY = s.centreY;
  r.rotX = s.rotX - s.rotXAcc;
  r.rotY = s.rotY - s.rotYAcc;
  r.rotZ = s.rotZ - s.rotZAcc;
  r.scaleX = s.scaleX - s.scaleXAcc;
  r.scaleY = s.scaleY - s.scaleYAcc;
  r.alpha = s.alpha - s.alphaAcc;
  r.red = s.red - s.redAcc;
  r.green = s.green - s.greenAcc;
  r.blue = s.blue - s.blueAcc;
  r.offsetX = s.offsetX - s.offsetXAcc;
  r.offsetY = s.offsetY - s.offsetYAcc;
  r.clip[0] = s.clip.left - s.clipAcc.left;
  r.clip[1] = s.clip.top - s.clipAcc.top;
  r.clip[2] = s.clip.right - s.clipAcc.right;
  r.clip[3] = s.clip.bottom - s.clipAcc.bottom;
  r.rasterOn = s.rasterOn != 0 ? 1 : 0;
  r.rasterAmplitude = s.rasterAmplitude - s.rasterAmplitudeAcc;
  r.rasterStep = s.rasterStep - s.rasterStepAcc;
  r.rasterSpeed = s.rasterSpeed - s.rasterSpeedAcc;
  r.moviePosition = o.moviePosition;
  std::memcpy(r.name, o.name, kObjectNameSize);
  r.name[kObjectNameSize - 1] = '\0';
  r.anim = o.parts.Get().anim;
  r.child = o.parts.Get().child;
  r.colourType = o.colourType;
  r.createX = o.createX;
  r.createY = o.createY;
  return r;
}

bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

void RestorePicture(const SavedObjectRecord& r) {
  SavedObjectSlots saved;
  std::memcpy(saved.name, r.name, kObjectNameSize);
  saved.animSlots = r.anim;
  saved.childSlots = r.child;
  saved.colourType = r.colourType;
  saved.createX = r.createX;
  saved.createY = r.createY;
  // The saved id is handed to the creation, and the object is then looked up by the id that comes
  // back. If there is none, the record is skipped and the load goes on.
  uint32_t id = AddObjectWithDefinition(r.name, 0, r.layer, r.id, &saved);
  GraphicObject* o = id != 0 ? FindObjectById(id) : nullptr;
  if (o == nullptr) return;
  ObjectState& s = o->live;
  s.show = r.show;
  SetObjectCenter(o, r.centreX, r.centreY);
  // These calls take changes, not targets, and the new object may already have a state of its own.
  // A saved x of 120 on an object standing at 50 is passed as 70. The clip and the offset are
  // passed as saved values instead.
  OffsetObjectPosition(o, r.x - s.x, r.y - s.y, 0);
  AddObjectRotationXYZ(o, r.rotX - s.rotX, r.rotY - s.rotY, r.rotZ - s.rotZ, 0);
  AddObjectScaleXY(o, r.scaleX - s.scaleX, r.scaleY - s.scaleY, 0);
  SetObjectClipRect(o, Rect{r.clip[0], r.clip[1], r.clip[2], r.clip[3]}, 0);
  AddObjectAlpha(o, r.alpha - s.alpha, 0);
  AddObjectTint(o, r.red - s.red, r.green - s.green, r.blue - s.blue, 0);
  SetObjectOffset(o, r.offsetX, r.offsetY, 0);
  if (r.rasterOn == 1) {
    AddObjectRaster(o, r.rasterAmplitude - s.rasterAmplitude, r.rasterStep - s.rasterStep,
                    r.rasterSpeed - s.rasterSpeed, 0);
  } else {
    // With the raster off, its values are stored directly, so the next save finds them again.
    s.rasterAmplitude = r.rasterAmplitude;
    s.rasterStep = r.rasterStep;
    s.rasterSpeed = r.rasterSpeed;
  }
  // The saved clip is kept even where no player could be opened, so the next save keeps it.
  if (r.moviePosition != 0) {
    o->moviePosition = r.moviePosition;
    const ObjectHooks& hooks = GetObjectHooks();
    if (hooks.jumpMovie != nullptr) hooks.jumpMovie(o, r.moviePosition);
  }
}

}  // namespace

// Adding, removing or reordering a call here changes the layout and makes existing blocks
// unreadable.
void SyncSavedObjectRecord(ByteSync& sync, SavedObjectRecord& r) {
  sync.Field(r.flags);
  sync.Field(r.id);
  sync.Field(r.kind);
  sync.Field(r.show);
  sync.Field(r.layer);
  for (float* f : {&r.x, &r.y, &r.centreX, &r.centreY, &r.rotX, &r.rotY, &r.rotZ, &r.scaleX, &r.scaleY})
    SyncFloat(sync, *f);
  for (int32_t* v : {&r.alpha, &r.red, &r.green, &r.blue, &r.offsetX, &r.offsetY}) sync.Field(*v);
  for (int32_t& v : r.clip) sync.Field(v);
  sync.Field(r.rasterOn);
  // The fields up to rasterOn take 97 bytes; these three bring the next float to offset 100, a
  // multiple of four.
  sync.Reserved(3);
  SyncFloat(sync, r.rasterAmplitude);
  SyncFloat(sync, r.rasterStep);
  sync.Field(r.rasterSpeed);
  sync.Field(r.moviePosition);
  sync.Field(r.name);
  if (sync.reading()) r.name[kObjectNameSize - 1] = '\0';
  for (ObjectPartDescriptor& d : r.anim) SyncDescriptor(sync, d);
  for (ObjectPartDescriptor& d : r.child) SyncDescriptor(sync, d);
  sync.Field(r.colourType);
  SyncFloat(sync, r.createX);
  SyncFloat(sync, r.createY);
}

size_t SaveObjectRecords(uint8_t* buffer, size_t capacity, int32_t limit) {
  if (!ObjectListStarted()) return 0;
  const ObjectList& list = LiveObjectList();
  if (list.count == 0) return 0;
  int32_t end = list.count;
  uint32_t count = 0;
  // The first pass counts the records and finds the slot to stop at, so the size is known before
  // anything is written. It stops at the first qualifying object above the limit, and later slots
  // are left out whatever their layer.
  for (int32_t i = 0; i < list.count; ++i) {
    const GraphicObject* o = list.slots[i];
    if (!IsSavedObject(o)) continue;
    if (o->layer > limit) {
      end = i;
      break;
    }
    ++count;
  }
  if (end == 0) return 0;
  // Three objects need 4 + 3 x 2400 = 7204 bytes. A call with a null buffer returns this size, so
  // a caller can allocate first and then call again.
  size_t size = 4 + kSavedObjectRecordSize * count;
  if (buffer == nullptr) return size;
  if (capacity < size) return 0;
  ByteSync sync = ByteSync::Writing(buffer, size);
  sync.Field(count);
  for (int32_t i = 0; i < end; ++i) {
    const GraphicObject* o = list.slots[i];
    if (!IsSavedObject(o)) continue;
    SavedObjectRecord r = RecordOf(*o);
    SyncSavedObjectRecord(sync, r);
  }
  return sync.ok() ? size : 0;
}

// The name must already be known to begin with COLOR, as five characters are skipped unchecked.
// COLORff8000 gives 0xFF8000, an empty rest gives 0, and of more than eight digits only the last
// eight count. The output is written only on success.
bool ParseColourObjectName(const char* name, uint32_t* colour) {
  uint32_t value = 0;
  for (const char* p = name + 5; *p != '\0'; ++p) {
    uint32_t digit;
    if (*p >= '0' && *p <= '9')
      digit = static_cast<uint32_t>(*p - '0');
    else if (*p >= 'a' && *p <= 'f')
      digit = static_cast<uint32_t>(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F')
      digit = static_cast<uint32_t>(*p - 'A' + 10);
    else
      return false;
    value = value << 4 | digit;
  }
  *colour = value;
  return true;
}

bool DecodeObjectRecords(const uint8_t* block, size_t length, std::vector<SavedObjectRecord>* records) {
  ByteReader head(block, length);
  // The count is widened to 64 bits so that the size product below cannot wrap. The exact length
  // test also comes before the reserve, so a damaged count never leads to a huge allocation.
  uint64_t count = head.U32();
  if (!head.ok() || 4 + count * kSavedObjectRecordSize != length) return false;
  records->clear();
  records->reserve(static_cast<size_t>(count));
  ByteSync sync = ByteSync::Reading(block + 4, length - 4);
  for (uint64_t i = 0; i < count; ++i) {
    SavedObjectRecord r;
    SyncSavedObjectRecord(sync, r);
    uint32_t colour = 0;
    // A bad colour ends the restore, so it is refused before anything is torn down.
    if (StartsWith(r.name, "COLOR") && !StartsWith(r.name, "COLORSEPIA") && !StartsWith(r.name, "COLORMONO") &&
        !ParseColourObjectName(r.name, &colour))
      return false;
    records->push_back(r);
  }
  return sync.ok();
}

// Objects are only added; those already in the scene are not removed here.
int RestoreObjectsFromSave(const std::vector<SavedObjectRecord>& records) {
  if (!ObjectListStarted()) return 0;
  for (const SavedObjectRecord& r : records) {
    if (r.name[0] == '!') continue;
    if (!StartsWith(r.name, "COLOR")) {
      RestorePicture(r);
    } else if (StartsWith(r.name, "COLORSEPIA")) {
      AddColorFilter(kKindSepiaFilter, r.layer, 0);
    } else if (StartsWith(r.name, "COLORMONO")) {
      AddColorFilter(kKindMonoFilter, r.layer, 0);
    } else {
      uint32_t colour = 0;
      // Records from DecodeObjectRecords have passed this test already. For others a bad colour
      // ends the restore, and the objects built so far stay.
      if (!ParseColourObjectName(r.name, &colour)) return 0;
      AddColorObject(r.kind, colour, r.layer, r.id);
    }
  }
  return 1;
}

}  // namespace kirto
