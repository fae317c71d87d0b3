// The waits: for each WaitState, what the frame step does with it every frame and what a
// click or Enter that no hook or control took does to it, side by side. Input routing
// and the frame step only ask this module; neither knows a wait kind of its own.
#pragma once

#include <cstdint>

namespace kirto {

// The click-wait icon is an object in this layer.
constexpr int32_t kClickWaitIconLayer = 28;

// The frame side of the current wait: advances it by the frame clock and draws the frame
// it needs. 1: a frame is due; 0: nothing; -1: quit.
int StepWait(int32_t frame_time, int32_t overdue_frames);
// The input side: what a click (click true) or Enter left over does to the current wait.
// 1 handled, 0 nothing done, -1 the call stack was full.
int AdvanceWait(bool click);

// A click or Enter that ends a message wait stops skipping and auto mode when the message
// options say so.
void StopModesOnClick();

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

// Auto mode stops at a confirmed choice or button when the text speed word says so.
void StopAutoOnConfirm();
// The scenario goes on at a confirmed choice item, with no frame pushed; 1.
int ConfirmChoiceItem(int32_t value);
// A confirmed button of the set in slot: by the set's confirm mode it waits for the press
// animation (when the press animates) or is left locked, deactivated or deleted.
void ApplyButtonConfirmMode(int32_t slot, int32_t animates);

}  // namespace kirto
