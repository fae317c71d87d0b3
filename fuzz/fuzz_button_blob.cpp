// Any bytes as a button set's block of a save: the name check and the restore into a set.
#include <cstddef>
#include <cstdint>

#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "ui/button_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    kirto::InitGraphicManager();
    kirto::InitObjectList();
    return true;
  }();
  (void)ready;
  char name[kirto::kButtonNameSize];
  if (kirto::GetSavedButtonSetName(data, size, name) && name[kirto::kButtonNameSize - 1] != '\0') __builtin_trap();
  {
    kirto::CButton set(0, 0, "");
    kirto::RestoreButtonSet(set, data, size);
  }
  kirto::DestroyAllObjects();
  return 0;
}
