// Any bytes as a save slot file: the image's framing and core block, and the object and
// text-box block readers on their own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/scene/object_save.h"
#include "script/save_image.h"
#include "text/text_box_save.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kirto::SaveCoreBlock core;
  if (kirto::CheckSaveImage(data, size, &core) == 1) {
    if (core.stringBuffer[255] != '\0' || core.playerNames.names[0][31] != '\0') __builtin_trap();
  }
  std::vector<kirto::SavedObjectRecord> objects;
  if (kirto::DecodeObjectRecords(data, size, &objects)) {
    for (const auto& r : objects)
      if (r.name[31] != '\0' || r.anim[0].valueCount > 10 || r.anim[0].valueCount < 0) __builtin_trap();
  }
  std::vector<kirto::SavedTextBox> boxes;
  if (kirto::DecodeTextBoxBlock(data, size, &boxes)) {
    for (const auto& b : boxes)
      if (b.text.size() != b.cells.size() || b.columns <= 0) __builtin_trap();
  }
  return 0;
}
