// The frame step's helpers that input and the message commands share with it: the
// click-wait icon, the ending of a click wait and the skip and auto indicators. StepFrame
// itself is declared with the run loop in interpreter.h.
#pragma once

#include <cstdint>

namespace kirto {

// The click-wait icon is an object in this layer; the indicators show the objects of theirs.
constexpr int32_t kClickWaitIconLayer = 28;
constexpr int32_t kSkipIndicatorLayer = 24;
constexpr int32_t kAutoIndicatorLayer = 25;

// 0 hides the icon; 1 shows the icon of the current mode (the auto-mode icon in auto mode
// unless it is -1, else the click icon; none when the chosen id is -1).
void SetClickWaitIcon(int32_t show);
// The icon of the current mode again, but only while one is shown.
void RefreshClickWaitIcon();
// Whether a click-wait icon is set up (the click icon's id is not -1).
bool HasClickWaitIcon();

// How a click wait ended, which decides what happens to the voices still playing.
enum class ClickWaitEnd {
  kSkipOrAuto,  // skipping or auto advance: stop them at once
  kPlayer,      // time-out, click or Enter: as the message options say
};
// Ends a click wait: the icon hidden, voices handled, the newest backlog entry committed,
// the auto entries of level 0 released, the auto-advance lengths cleared, WaitState 0.
void EndClickWait(ClickWaitEnd how);

// The indicators hidden and marked so (the objects of their layers are left alone).
void ResetModeIndicators();

}  // namespace kirto
