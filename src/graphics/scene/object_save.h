// The picture objects of a saved game: each live top-level object of a scene layer as the
// name it was built from, its slot descriptors and its state without the running motion
// offsets. A load rebuilds them through the ordinary creation path. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/scene/graphic_object.h"

namespace kirto {

class ByteSync;

constexpr size_t kSavedObjectRecordSize = 2400;
constexpr size_t kSavedPartDescriptorSize = 112;
// The layer limit of the save image: objects above it belong to the system.
constexpr int32_t kSavedObjectLayerLimit = 39;

struct SavedObjectRecord {
  uint32_t flags = 0;
  uint32_t id = 0;
  uint32_t kind = 0;
  uint32_t show = 0;
  int32_t layer = 0;
  float x = 0, y = 0, centreX = 0, centreY = 0;
  float rotX = 0, rotY = 0, rotZ = 0, scaleX = 0, scaleY = 0;
  int32_t alpha = 0, red = 0, green = 0, blue = 0, offsetX = 0, offsetY = 0;
  int32_t clip[4] = {};
  uint8_t rasterOn = 0;
  float rasterAmplitude = 0, rasterStep = 0;
  int32_t rasterSpeed = 0;
  int32_t moviePosition = 0;
  char name[kObjectNameSize] = {};
  std::array<ObjectPartDescriptor, kObjectPartSlots> anim{};
  std::array<ObjectPartDescriptor, kObjectPartSlots> child{};
  int32_t colourType = 0;
  float createX = 0, createY = 0;
};

// One record, field by field, in its 2400-byte layout. Reading terminates the strings
// within their fields and limits the descriptor value counts to 10.
void SyncSavedObjectRecord(ByteSync& sync, SavedObjectRecord& record);

// The block (u32 count, then the records) written into buffer when it is given and holds
// it; returns its size, or 0 before the graphics start-up, with an empty object list, or
// when the first qualifying object already lies above the limit.
size_t SaveObjectRecords(uint8_t* buffer, size_t capacity, int32_t limit);

// Reads the whole block into records: false when the count does not match the block's
// length or a colour name is not a hexadecimal colour. Nothing in the scene changes.
bool DecodeObjectRecords(const uint8_t* block, size_t length, std::vector<SavedObjectRecord>* records);

// Rebuilds the decoded objects; 1, or 0 before the graphics start-up. A record whose
// object cannot be built is skipped.
int RestoreObjectsFromSave(const std::vector<SavedObjectRecord>& records);

// The colour of a "COLOR..." name's hexadecimal rest; false for a character outside the
// hexadecimal digits.
bool ParseColourObjectName(const char* name, uint32_t* colour);

}  // namespace kirto
