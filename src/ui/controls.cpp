#include "ui/controls.h"

#include "ui/button_set.h"
#include "ui/choice.h"
#include "ui/hit_regions.h"

namespace kirto {

void StartControls() { ResetHitRegionList(); }

void DestroyControls() {
  DeleteTextBrunch();
  for (int32_t slot = 0; slot < kButtonSetSlotCount; ++slot) DeleteButtonSet(slot);
  DeleteAllHitRegions();
}

}  // namespace kirto
