/*
 * Start-up resets the control lists and the cursor handle; shutdown deletes the controls before
 * the hit regions, because a control such as the choice removes its own regions and queued events
 * while it is destroyed.
 */
#include "ui/controls.h"

#include "ui/button_set.h"
#include "ui/choice.h"
#include "ui/cursor.h"
#include "ui/hit_regions.h"
#include "ui/hover_area.h"
#include "ui/script_menu.h"
#include "ui/shortcuts.h"
#include "ui/slider.h"

namespace kirto {

void StartControls() {
  ResetHitRegionList();
  InitShortcuts();
  ResetScriptMenuList();
  ResetHoverAreaList();
  ClearCursorControllerHandle();
}

void DestroyControls() {
  DestroyCursorController();
  DeleteTextBrunch();
  for (int32_t slot = 0; slot < kButtonSetSlotCount; ++slot) DeleteButtonSet(slot);
  DeleteAllScrollBars();
  DeleteAllScriptMenus();
  ClearShortcuts();
  DeleteAllHoverAreas();
  DeleteAllHitRegions();
}

}  // namespace kirto
