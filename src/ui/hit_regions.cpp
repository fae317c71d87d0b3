// A placeholder until the hit regions are built: no region, no event.
#include "ui/hit_regions.h"

namespace kirto {

bool DispatchPointerMove(int32_t, int32_t, int32_t) { return false; }
int32_t PopInputEvent(int32_t*) { return 0; }
int PressSliderBar(int32_t, int32_t, int32_t, int32_t[4]) { return 0; }
int ConfirmFocusedControl(int32_t[4]) { return 0; }
HitRegion* CreateHitRegion(int32_t, int32_t) { return nullptr; }
bool SetHitRegionKind(HitRegion*, int32_t, const char*) { return false; }
bool SetHitRegionRect(HitRegion*, const Rect&, int32_t) { return false; }
void SetHitRegionOwner(HitRegion*, int32_t, int32_t) {}
void RemoveHitRegionsOf(int32_t, int32_t) {}

}  // namespace kirto
