// The frame step: once per loop pass it keeps the skip and auto indicators and the group
// motion in step, advances the current wait by the frame clock (which draws the frame)
// and tells the loop whether a frame is due.
#include "script/frame_step.h"

#include "graphics/scene/motion.h"
#include "graphics/scene/object_list.h"
#include "script/advance_modes.h"
#include "script/interpreter.h"
#include "script/waits.h"
#include "ui/message_window.h"

namespace kirto {
namespace {

bool skip_indicator_shown = false;
bool auto_indicator_shown = false;

void UpdateIndicator(bool on, bool& shown, int32_t layer) {
  if (on && !shown) {
    ShowObjectsInLayer(layer, 1);
    shown = true;
  } else if (!on && shown) {
    ShowObjectsInLayer(layer, 0);
    shown = false;
  }
}

}  // namespace

void ResetModeIndicators() {
  skip_indicator_shown = false;
  auto_indicator_shown = false;
}

int StepFrame(int32_t t, int32_t n) {
  if (WaitState == kWaitSaveTooNew) return -2;
  UpdateIndicator(IsSkippingNow(AdvanceModeFlags), skip_indicator_shown, kSkipIndicatorLayer);
  UpdateIndicator(IsAutoOn(AdvanceModeFlags), auto_indicator_shown, kAutoIndicatorLayer);
  if (EffectFlags & 1) {
    MotionController* group = GetGroupMotionController();
    if (group == nullptr) {
      EffectFlags &= ~1;
    } else if (UpdateMotion(group, t)) {
      StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
    }
  }
  return StepWait(t, n);
}

}  // namespace kirto
