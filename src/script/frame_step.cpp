// The frame step: once per loop pass it advances the current wait by the frame clock,
// draws the frame and tells the loop whether a frame is due.
#include "script/frame_step.h"

#include "common/frame_clock.h"
#include "core/pending_calls.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "script/script_lists.h"

namespace kirto {
namespace {

bool skip_indicator_shown = false;
bool auto_indicator_shown = false;

// 0 and 0xFFFFFFFF mean no time limit.
bool HasTimeLimit(uint32_t length) { return length != 0 && length != 0xFFFFFFFFu; }

// Unsigned, so a wait that straddles the wrap of the clock still ends.
uint32_t Since(int32_t now, int32_t start) { return static_cast<uint32_t>(now) - static_cast<uint32_t>(start); }

bool Skipping() { return IsSkippingNow(AdvanceModeFlags); }

void EndWait() { WaitState = kWaitNone; }

void UpdateIndicator(bool on, bool& shown, int32_t layer) {
  if (on && !shown) {
    ShowObjectsInLayer(layer, 1);
    shown = true;
  } else if (!on && shown) {
    ShowObjectsInLayer(layer, 0);
    shown = false;
  }
}

// The voices of a line the player ended, by the message options' bits 4-7.
void StopVoicesAsTheOptionsSay() {
  switch ((GetSystemSettings().messageOptionFlags >> 4) & 0xF) {
    case 1: pending::StopVoice(0, -1); break;
    case 2: pending::StopVoice(1000, -1); break;
    default: break;
  }
}

int StepClickWait(int32_t t, int32_t overdue) {
  if (Skipping()) {
    EndClickWait(ClickWaitEnd::kSkipOrAuto);
  } else {
    uint32_t length = LevelWaitLength.Get(UiLevel);
    uint32_t waited = Since(t, LevelWaitStart.Get(UiLevel));
    if (HasTimeLimit(length)) {
      if (waited > length) EndClickWait(ClickWaitEnd::kPlayer);
    } else if (IsAutoOn(AdvanceModeFlags)) {
      if (AutoAdvanceDelay == 0) ScheduleAutoAdvance(kScheduleRecompute, 0, 0);
      if (waited > AutoAdvanceDelay) EndClickWait(ClickWaitEnd::kSkipOrAuto);
    }
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

int StepTimedWait(int32_t t, int32_t overdue) {
  uint32_t length = LevelWaitLength.Get(UiLevel);
  uint32_t waited = Since(t, LevelWaitStart.Get(UiLevel));
  if (Skipping()) {
    EndWait();
  } else if (HasTimeLimit(length)) {
    if (waited > length) EndWait();
  } else if (IsAutoOn(AdvanceModeFlags)) {
    if (waited > ModeWaitTime()) EndWait();
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

int StepRevealEnd(bool then_click, int32_t overdue) {
  if (Skipping()) {
    pending::FinishAllTextReveals();
    pending::StopVoice(0, -1);
    pending::CommitNewestBacklogEntry();
    EndWait();
  } else if (!pending::IsAnyTextRevealRunning()) {
    if (then_click) {
      if (HasClickWaitIcon()) SetClickWaitIcon(1);
      LevelWaitLength.Set(UiLevel, 0);
      WaitState = kWaitClick;
    } else {
      EndWait();
      pending::CommitNewestBacklogEntry();
    }
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

// The waits on the script's motion, the message window's fade and the chained objects
// share one shape: without a controller they end at once; skipping cuts them short when
// the command allowed it; else the motion's own end ends them.
int StepMotionWait(int32_t t, int32_t overdue, void (*at_end)()) {
  if (!pending::MotionControllerExists()) {
    at_end();
    EndWait();
    return 0;
  }
  if (Skipping() && ClickSkipsWait) {
    pending::UpdateMotion(-1);
    at_end();
    EndWait();
  } else if (pending::UpdateMotion(t)) {
    at_end();
    EndWait();
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

void NothingAtTheEnd() {}
void CloseMessageWindowAtTheEnd() {
  pending::StartMessageWindowFade(2, 0);
  pending::ShowMessageLayer(0, 1, 0);
}
void ClearChainsAtTheEnd() { pending::ClearObjectChains(0); }

// A confirmed button's press: once the animation is over, the set is left as its confirm
// mode says. A set that is gone cannot finish its press, so the wait ends with it instead
// of holding the game for good.
int StepButtonPress(int32_t overdue) {
  int32_t slot = ActiveButtonSetIndex;
  bool known = slot >= 0 && slot < kButtonSetSlotCount;
  if (!known || !pending::ButtonSetExists(slot)) {
    EndWait();
    return 0;
  }
  if (!pending::IsButtonPressFinished(slot)) {
    AdvanceAnimsAndRedraw(overdue);
    return 1;
  }
  switch (pending::GetButtonSetConfirmMode(slot)) {
    case 0: pending::DeleteButtonSet(slot); break;
    case 2: pending::DeactivateButtonSet(slot); break;
    case 3: pending::LockButtonSet(slot); break;
    default: break;
  }
  EndWait();
  return 0;
}

// One line of the backlog up or down. Without a backlog slider there is nothing to scroll
// and nothing would ever end the wait, so it ends.
int StepBacklogLine(bool up, int32_t overdue) {
  int32_t slider = pending::GetBacklogSliderSlot();
  if (slider < 0 || !pending::SliderExists(slider)) {
    EndWait();
    return 0;
  }
  int32_t position = pending::GetSliderPosition(slider);
  if (up) {
    if (position == 0) {
      pending::CloseSystemMenu();
      return 0;
    }
    int32_t next = position - pending::GetSliderLineStep(slider);
    pending::SetSliderPosition(slider, next < 0 ? 0 : next);
  } else {
    pending::SetSliderPosition(slider, position + pending::GetSliderLineStep(slider));
    // At the end the position stays; so does the wait, until input changes it.
    if (pending::GetSliderPosition(slider) == position) return 0;
  }
  pending::LayoutBacklogScreen(pending::GetSliderPosition(slider));
  EndWait();
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

}  // namespace

bool HasClickWaitIcon() { return GetSystemSettings().clickIconId != -1; }

void SetClickWaitIcon(int32_t show) {
  if (show == 0) {
    int32_t position = 0;
    DeleteObject(FindNextObjectInLayer(kClickWaitIconLayer, &position));
    return;
  }
  DeleteObjectsInLayer(kClickWaitIconLayer);
  const SystemSettings& s = GetSystemSettings();
  int32_t id = s.clickIconId;
  if (IsAutoOn(AdvanceModeFlags) && s.autoClickIconId != -1) id = s.autoClickIconId;
  if (id == -1) return;
  const char* name = GetFileNameEntry(id);
  if (name == nullptr) return;
  AddObjectWithDefinition(name, -1, kClickWaitIconLayer, 0, nullptr);
}

void RefreshClickWaitIcon() {
  int32_t position = 0;
  if (FindNextObjectInLayer(kClickWaitIconLayer, &position) != nullptr) SetClickWaitIcon(1);
}

void EndClickWait(ClickWaitEnd how) {
  if (HasClickWaitIcon()) SetClickWaitIcon(0);
  if (how == ClickWaitEnd::kSkipOrAuto) {
    pending::StopVoice(0, -1);
  } else {
    StopVoicesAsTheOptionsSay();
  }
  pending::CommitNewestBacklogEntry();
  if (UiLevel == 0) ReleaseAutoEntries(1);
  WaitState = kWaitNone;
  ScheduleAutoAdvance(kScheduleClear, 0, 0);
}

void ResetModeIndicators() {
  skip_indicator_shown = false;
  auto_indicator_shown = false;
}

int StepFrame(int32_t t, int32_t n) {
  if (WaitState == kWaitSaveTooNew) return -2;
  UpdateIndicator(Skipping(), skip_indicator_shown, kSkipIndicatorLayer);
  UpdateIndicator(IsAutoOn(AdvanceModeFlags), auto_indicator_shown, kAutoIndicatorLayer);
  if (EffectFlags & 1) {
    if (!pending::GroupMotionControllerExists()) {
      EffectFlags &= ~1;
    } else if (pending::UpdateGroupMotion(t)) {
      pending::StartGroupMotion(0);
    }
  }

  switch (WaitState) {
    case kWaitNone:
    case kWaitForHandler:
      return 0;
    case kWaitClick:
      return StepClickWait(t, n);
    case kWaitTimed:
      return StepTimedWait(t, n);
    case kWaitRevealEnd:
      return StepRevealEnd(false, n);
    case kWaitRevealThenClick:
      return StepRevealEnd(true, n);
    case kWaitMotion:
      return StepMotionWait(t, n, NothingAtTheEnd);
    case kWaitQuit:
      return -1;
    case kWaitRedrawThenRun:
      AdvanceAnimsAndRedraw(n);
      EndWait();
      return 1;
    case kWaitRun:
      EndWait();
      return 1;
    case kWaitTransition:
      // The transition draws its own frames.
      if (Skipping() && ClickSkipsWait) {
        EndTransitionAndPurge();
        EndWait();
      } else if (pending::UpdateTransition(LevelWaitStart.Get(UiLevel), t)) {
        EndTransitionAndPurge();
        EndWait();
      }
      return 1;
    case kWaitChoice:
      // Only a confirmed choice ends this wait; with no choice to confirm it would last
      // for good, so it ends.
      if (!pending::ChoiceExists()) {
        EndWait();
        return 0;
      }
      AdvanceAnimsAndRedraw(n);
      return 1;
    case kWaitTimer:
      if (Since(GetClockElapsed(), LevelTimeStamp.Get(UiLevel)) > LevelWaitLength.Get(UiLevel)) EndWait();
      AdvanceAnimsAndRedraw(n);
      return 1;
    case kWaitMovie:
      if (pending::IsFullScreenMovieDone()) {
        pending::StopFullScreenMovie();
        EndWait();
      }
      return 0;
    case kWaitButtonSet0:
      // As the choice: a missing set 0 can never be confirmed.
      if (!pending::ButtonSetExists(0)) {
        EndWait();
        return 0;
      }
      AdvanceAnimsAndRedraw(n);
      return 1;
    case kWaitButtonPress:
      return StepButtonPress(n);
    case kWaitMessageWindowFade:
      return StepMotionWait(t, n, CloseMessageWindowAtTheEnd);
    case kWaitScreenTiles:
      // The effect draws its own frames.
      if ((Skipping() && ClickSkipsWait) || pending::DrawScreenTileEffect(t)) {
        RedrawAndPurge();
        EndWait();
      }
      return 1;
    case kWaitFrameOverlay:
      if (Skipping() && ClickSkipsWait) {
        pending::UpdateFrameOverlay(-1);
        EndWait();
      } else if (pending::UpdateFrameOverlay(t)) {
        EndWait();
      }
      AdvanceAnimsAndRedraw(n);
      return 1;
    case kWaitGroupMotion:
      return StepMotionWait(t, n, ClearChainsAtTheEnd);
    case kWaitMessageWindowOpen:
      if (pending::MessageWindowAnimsDone()) EndWait();
      AdvanceAnimsAndRedraw(n);
      return 1;
    case kWaitBacklogLineUp:
      return StepBacklogLine(true, n);
    case kWaitBacklogLineDown:
      return StepBacklogLine(false, n);
    case kWaitSystemMenuClose:
      // A closed menu has nothing left to close: the wait would hold the game for good.
      if (!pending::IsSystemMenuOpen()) {
        EndWait();
        return 0;
      }
      pending::CloseSystemMenu();
      return 0;
    default:
      // Nothing sets any other value; only a handler call moves the interpreter on.
      return 0;
  }
}

}  // namespace kirto
