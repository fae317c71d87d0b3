#include "ui/controls.h"

#include "ui/button_set.h"
#include "ui/choice.h"
#include "ui/cursor.h"
#include "ui/hit_regions.h"
#include "ui/hover_area.h"

namespace kirto {

void StartControls() {
  ResetHitRegionList();
  ResetHoverAreaList();
  ClearCursorControllerHandle();
}

void DestroyControls() {
  DestroyCursorController();
  DeleteTextBrunch();
  for (int32_t slot = 0; slot < kButtonSetSlotCount; ++slot) DeleteButtonSet(slot);
  DeleteAllHoverAreas();
  DeleteAllHitRegions();
}

}  // namespace kirto
