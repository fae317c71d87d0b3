#include "script/waits.h"

#include "common/frame_clock.h"
#include "graphics/effects/movie.h"
#include "graphics/frame/frame_end.h"
#include "graphics/scene/frame_overlay.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "graphics/scene/screen_tiles.h"
#include "graphics/scene/transition.h"
#include "platform/keys.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "script/script_lists.h"
#include "script/system_menu.h"
#include "sound/sound_thread.h"
#include "text/text_box.h"
#include "ui/backlog.h"
#include "ui/backlog_screen.h"
#include "ui/button_set.h"
#include "ui/choice.h"
#include "ui/message_window.h"
#include "ui/slider.h"

namespace kirto {

using platform::VK_RETURN;

namespace {

constexpr uint32_t kTextSpeedChoiceStopsAuto = 1u << 25;

// 0 and 0xFFFFFFFF mean no time limit.
bool HasTimeLimit(uint32_t length) { return length != 0 && length != 0xFFFFFFFFu; }

// Unsigned, so a wait that straddles the wrap of the clock still ends.
uint32_t Since(int32_t now, int32_t start) { return static_cast<uint32_t>(now) - static_cast<uint32_t>(start); }

bool Skipping() { return IsSkippingNow(AdvanceModeFlags); }

// Skipping cuts a wait short only where its command allowed a click to.
bool SkipCutsShort() { return Skipping() && ClickSkipsWait; }

void EndWait() { WaitState = kWaitNone; }

// The voices of a line the player ended, by the message options' bits 4-7.
void StopVoicesAsTheOptionsSay() {
  switch ((GetSystemSettings().messageOptionFlags >> 4) & 0xF) {
    case 1: StopVoice(0, -1); break;
    case 2: StopVoice(1000, -1); break;
    default: break;
  }
}

// ---- The waits that input alone ends ------------------------------------------------------

int StepNothing(int32_t, int32_t) { return 0; }

// Enter does nothing, a click only stops the modes: the answer of every wait that input
// does not end (quit, the handler wait, the resumes, the real-clock timer, the button
// press, the backlog's and the system menu's states).
int AdvanceByClickOnly(bool click) {
  if (!click) return 0;
  StopModesOnClick();
  return 1;
}

int AdvanceStopModes(bool) {
  StopModesOnClick();
  return 1;
}

// ---- Click wait, timed wait, the real-clock timer ----------------------------------------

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

int AdvanceClickWait(bool) {
  StopModesOnClick();
  EndClickWait(ClickWaitEnd::kPlayer);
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

int AdvanceTimedWait(bool) {
  StopModesOnClick();
  EndWait();
  return 1;
}

int StepTimer(int32_t, int32_t overdue) {
  if (Since(GetClockElapsed(), LevelTimeStamp.Get(UiLevel)) > LevelWaitLength.Get(UiLevel)) EndWait();
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

// ---- The end of the text reveal ----------------------------------------------------------

int StepRevealEnd(bool then_click, int32_t overdue) {
  if (Skipping()) {
    FinishAllTextReveals();
    StopVoice(0, -1);
    CommitLatestBacklogEntry();
    EndWait();
  } else if (!IsTextRevealRunning()) {
    if (then_click) {
      if (HasClickWaitIcon()) SetClickWaitIcon(1);
      LevelWaitLength.Set(UiLevel, 0);
      WaitState = kWaitClick;
    } else {
      EndWait();
      CommitLatestBacklogEntry();
    }
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

int StepRevealEndAlone(int32_t, int32_t overdue) { return StepRevealEnd(false, overdue); }
int StepRevealThenClick(int32_t, int32_t overdue) { return StepRevealEnd(true, overdue); }

int AdvanceRevealEnd(bool click) {
  StopModesOnClick();
  FinishAllTextReveals();
  LevelWaitLength.Set(UiLevel, 0xFFFFFFFFu);
  EndWait();
  if (click) CommitLatestBacklogEntry();
  return 1;
}

int AdvanceRevealThenClick(bool) {
  StopModesOnClick();
  FinishAllTextReveals();
  LevelWaitLength.Set(UiLevel, 0xFFFFFFFFu);
  if (HasClickWaitIcon()) SetClickWaitIcon(1);
  WaitState = kWaitClick;
  return 1;
}

// ---- The motions: the script's, the message window's fade, the chained objects' ----------
// They share one shape: without a controller they end at once; skipping cuts them short
// when the command allowed it; else the motion's own end ends them. A click cuts them short
// as skipping does, then draws one frame before the script runs on.

void NothingAtTheEnd() {}
void CloseMessageWindowAtTheEnd() {
  StartMessageWindowFade(2, 0);
  ShowMessageLayer(0, 1, 0);
}
void ClearChainsAtTheEnd() { ClearObjectChains(nullptr); }

int StepMotionWait(int32_t t, int32_t overdue, void (*at_end)()) {
  MotionController* motion = GetScriptMotion();
  if (motion == nullptr) {
    at_end();
    EndWait();
    return 0;
  }
  if (SkipCutsShort()) {
    UpdateMotion(motion, -1);
    at_end();
    EndWait();
  } else if (UpdateMotion(motion, t)) {
    at_end();
    EndWait();
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

int StepMotion(int32_t t, int32_t overdue) { return StepMotionWait(t, overdue, NothingAtTheEnd); }
int StepMessageWindowFade(int32_t t, int32_t overdue) {
  return StepMotionWait(t, overdue, CloseMessageWindowAtTheEnd);
}
int StepGroupMotion(int32_t t, int32_t overdue) { return StepMotionWait(t, overdue, ClearChainsAtTheEnd); }

int AdvanceMotion(bool) {
  StopModesOnClick();
  if (MotionController* motion = GetScriptMotion(); motion != nullptr && ClickSkipsWait) {
    UpdateMotion(motion, -1);
    WaitState = kWaitRedrawThenRun;
  }
  return 1;
}

// The fade's close runs even without a motion to finish.
int AdvanceMessageWindowFade(bool) {
  StopModesOnClick();
  if (ClickSkipsWait) {
    if (MotionController* motion = GetScriptMotion()) UpdateMotion(motion, -1);
    CloseMessageWindowAtTheEnd();
    WaitState = kWaitRedrawThenRun;
  }
  return 1;
}

int AdvanceGroupMotion(bool) {
  StopModesOnClick();
  if (MotionController* motion = GetScriptMotion(); motion != nullptr && ClickSkipsWait) {
    UpdateMotion(motion, -1);
    ClearChainsAtTheEnd();
    WaitState = kWaitRedrawThenRun;
  }
  return 1;
}

int StepMessageWindowOpen(int32_t, int32_t overdue) {
  if (MessageWindowAnimsDone()) EndWait();
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

// ---- The full-screen effects: transition, screen tiles, the frame overlay ----------------
// The transition and the tile effect draw their own frames. A click that cuts one short
// lets the script run on at once; the overlay first draws one frame.

int StepTransition(int32_t t, int32_t) {
  if (SkipCutsShort() || UpdateTransition(LevelWaitStart.Get(UiLevel), t)) {
    EndTransitionAndPurge();
    EndWait();
  }
  return 1;
}

int AdvanceTransition(bool) {
  StopModesOnClick();
  if (ClickSkipsWait) {
    EndTransitionAndPurge();
    WaitState = kWaitRun;
  }
  return 1;
}

int StepScreenTiles(int32_t t, int32_t) {
  if (SkipCutsShort() || DrawScreenTileEffect(t)) {
    EndScreenTileEffect();
    RedrawAndPurge();
    EndWait();
  }
  return 1;
}

int AdvanceScreenTiles(bool) {
  StopModesOnClick();
  if (ClickSkipsWait) {
    EndScreenTileEffect();
    RedrawAndPurge();
    WaitState = kWaitRun;
  }
  return 1;
}

int StepFrameOverlay(int32_t t, int32_t overdue) {
  if (SkipCutsShort()) {
    UpdateFrameOverlay(-1);
    EndWait();
  } else if (UpdateFrameOverlay(t)) {
    EndWait();
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

int AdvanceFrameOverlay(bool) {
  StopModesOnClick();
  if (ClickSkipsWait) {
    UpdateFrameOverlay(-1);
    WaitState = kWaitRedrawThenRun;
  }
  return 1;
}

// ---- The resumes and the quit --------------------------------------------------------------

int StepQuit(int32_t, int32_t) { return -1; }

int StepRedrawThenRun(int32_t, int32_t overdue) {
  AdvanceAnimsAndRedraw(overdue);
  EndWait();
  return 1;
}

int StepRun(int32_t, int32_t) {
  EndWait();
  return 1;
}

// ---- The choice and the button sets --------------------------------------------------------

// Only a confirmed choice ends this wait; with no choice to confirm it would last for
// good, so it ends. Enter confirms the focused item; a click goes through the controls.
int StepChoice(int32_t, int32_t overdue) {
  if (GetTextBrunch() == nullptr) {
    EndWait();
    return 0;
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

int AdvanceChoice(bool click) {
  CTextBrunch* choice = GetTextBrunch();
  if (click || choice == nullptr || !choice->IsShown()) return 0;
  int32_t r = choice->OnKey(VK_RETURN, 1);
  if (r == -1) {
    StopModesOnClick();
    return 1;
  }
  return ConfirmChoiceItem(r);
}

// As the choice: a missing set 0 can never be confirmed.
int StepButtonSet0(int32_t, int32_t overdue) {
  if (GetButtonSet(0) == nullptr) {
    EndWait();
    return 0;
  }
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

int AdvanceButtonSet0(bool click) {
  CButton* set0 = GetButtonSet(0);
  if (click || set0 == nullptr || !set0->IsActive() || set0->GetLevel() != UiLevel) return 0;
  int32_t animates = 0;
  int32_t r = set0->OnKey(VK_RETURN, &animates);
  if (r == -1) {
    StopModesOnClick();
    return 1;
  }
  ProgramCounter = CheckedCodeTarget(r);
  ApplyButtonConfirmMode(0, animates);
  return 1;
}

// A confirmed button's press: once the animation is over, the set is left as its confirm
// mode says. A set that is gone cannot finish its press, so the wait ends with it instead
// of holding the game for good.
int StepButtonPress(int32_t, int32_t overdue) {
  int32_t slot = ActiveButtonSetIndex;
  bool known = slot >= 0 && slot < kButtonSetSlotCount;
  CButton* set = known ? GetButtonSet(slot) : nullptr;
  if (set == nullptr) {
    EndWait();
    return 0;
  }
  if (!set->IsPressFinished()) {
    AdvanceAnimsAndRedraw(overdue);
    return 1;
  }
  switch (set->GetResultKind()) {
    case 0: DeleteButtonSet(slot); break;
    case 2: set->Deactivate(); break;
    case 3: set->Lock(); break;
    default: break;
  }
  EndWait();
  return 0;
}

// ---- The movie -----------------------------------------------------------------------------

// Enter and clicks do nothing while a movie plays: the right and middle buttons and Space
// stop it before they reach the wait.
int StepMovie(int32_t, int32_t) {
  if (IsFullScreenMovieDone()) {
    StopFullScreenMovie();
    EndWait();
  }
  return 0;
}

int AdvanceNothing(bool) { return 0; }

// ---- The backlog and the system menu -------------------------------------------------------

// One line of the backlog up or down. Without a backlog slider there is nothing to scroll
// and nothing would ever end the wait, so it ends.
int StepBacklogLine(bool up, int32_t overdue) {
  CScrollBar* slider = GetBacklogSlider();
  if (slider == nullptr) {
    EndWait();
    return 0;
  }
  int32_t position = slider->GetPosition();
  if (up) {
    if (position == 0) {
      CloseSystemMenu();
      return 0;
    }
    int32_t next = position - slider->GetLineStep();
    slider->SetValue(next < 0 ? 0 : next);
  } else {
    slider->SetValue(position + slider->GetLineStep());
    // At the end the position stays; so does the wait, until input changes it.
    if (slider->GetPosition() == position) return 0;
  }
  LayoutBacklogScreen(slider->GetPosition(), GetSystemMenuButtonSet());
  EndWait();
  AdvanceAnimsAndRedraw(overdue);
  return 1;
}

int StepBacklogLineUp(int32_t, int32_t overdue) { return StepBacklogLine(true, overdue); }
int StepBacklogLineDown(int32_t, int32_t overdue) { return StepBacklogLine(false, overdue); }

// A closed menu has nothing left to close: the wait would hold the game for good.
int StepSystemMenuClose(int32_t, int32_t) {
  if (!IsSystemMenuOpen()) {
    EndWait();
    return 0;
  }
  CloseSystemMenu();
  return 0;
}

// ---- The table -----------------------------------------------------------------------------

struct WaitKind {
  int32_t state;
  int (*step)(int32_t frame_time, int32_t overdue);
  int (*advance)(bool click);
};

constexpr WaitKind kWaitKinds[] = {
    {kWaitNone, StepNothing, AdvanceStopModes},
    {kWaitClick, StepClickWait, AdvanceClickWait},
    {kWaitTimed, StepTimedWait, AdvanceTimedWait},
    {kWaitRevealEnd, StepRevealEndAlone, AdvanceRevealEnd},
    {kWaitRevealThenClick, StepRevealThenClick, AdvanceRevealThenClick},
    {kWaitMotion, StepMotion, AdvanceMotion},
    {kWaitQuit, StepQuit, AdvanceByClickOnly},
    {kWaitForHandler, StepNothing, AdvanceByClickOnly},
    {kWaitRedrawThenRun, StepRedrawThenRun, AdvanceByClickOnly},
    {kWaitRun, StepRun, AdvanceByClickOnly},
    {kWaitTransition, StepTransition, AdvanceTransition},
    {kWaitChoice, StepChoice, AdvanceChoice},
    {kWaitTimer, StepTimer, AdvanceByClickOnly},
    {kWaitMovie, StepMovie, AdvanceNothing},
    {kWaitButtonSet0, StepButtonSet0, AdvanceButtonSet0},
    {kWaitButtonPress, StepButtonPress, AdvanceByClickOnly},
    {kWaitMessageWindowFade, StepMessageWindowFade, AdvanceMessageWindowFade},
    {kWaitScreenTiles, StepScreenTiles, AdvanceScreenTiles},
    {kWaitFrameOverlay, StepFrameOverlay, AdvanceFrameOverlay},
    {kWaitGroupMotion, StepGroupMotion, AdvanceGroupMotion},
    {kWaitMessageWindowOpen, StepMessageWindowOpen, AdvanceStopModes},
    {kWaitBacklogLineUp, StepBacklogLineUp, AdvanceByClickOnly},
    {kWaitBacklogLineDown, StepBacklogLineDown, AdvanceByClickOnly},
    {kWaitSystemMenuClose, StepSystemMenuClose, AdvanceByClickOnly},
};

// Nothing sets any other value; only a handler call moves the interpreter on.
constexpr WaitKind kOtherWait = {0, StepNothing, AdvanceByClickOnly};

const WaitKind& CurrentWait() {
  for (const WaitKind& kind : kWaitKinds) {
    if (kind.state == WaitState) return kind;
  }
  return kOtherWait;
}

}  // namespace

int StepWait(int32_t frame_time, int32_t overdue_frames) { return CurrentWait().step(frame_time, overdue_frames); }

int AdvanceWait(bool click) { return CurrentWait().advance(click); }

void StopModesOnClick() {
  uint32_t options = GetSystemSettings().messageOptionFlags;
  if (options & 1) UpdateSkipMode(4, 0);
  if (options & 2) UpdateAutoMode(5, 0);
}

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
    StopVoice(0, -1);
  } else {
    StopVoicesAsTheOptionsSay();
  }
  CommitLatestBacklogEntry();
  if (UiLevel == 0) ReleaseAutoEntries(1);
  WaitState = kWaitNone;
  ScheduleAutoAdvance(kScheduleClear, 0, 0);
}

void StopAutoOnConfirm() {
  if (GetSystemSettings().textSpeedWord & kTextSpeedChoiceStopsAuto) UpdateAutoMode(5, 0);
}

int ConfirmChoiceItem(int32_t value) {
  DeleteTextBrunch();
  ProgramCounter = CheckedCodeTarget(value);
  WaitState = kWaitNone;
  StopAutoOnConfirm();
  // The ten message-window boxes, names and texts.
  for (int32_t i = 0; i < 5; ++i) {
    if (TextBox* box = FindTextBox(MessageNameBox[i])) SetTextBoxVisible(box, 0);
    if (TextBox* box = FindTextBox(MessageTextBox[i])) SetTextBoxVisible(box, 0);
  }
  return 1;
}

void ApplyButtonConfirmMode(int32_t slot, int32_t animates) {
  CButton* set = GetButtonSet(slot);
  // An empty slot answers confirm mode 0, as a set of mode 0 would.
  int32_t mode = set != nullptr ? set->GetResultKind() : 0;
  switch (mode) {
    case 0:
    case 2:
      // Both lock the set while its press plays; without one, mode 0 deletes the set and
      // mode 2 only deactivates it.
      if (animates) {
        if (set != nullptr) set->Lock();
        ActiveButtonSetIndex = slot;
        WaitState = kWaitButtonPress;
      } else {
        if (mode == 0) {
          DeleteButtonSet(slot);
        } else if (set != nullptr) {
          set->Deactivate();
        }
        WaitState = kWaitNone;
      }
      break;
    case 1:
      if (animates) ActiveButtonSetIndex = slot;
      WaitState = animates ? kWaitButtonPress : kWaitNone;
      break;
    case 3:
      if (set != nullptr) set->Lock();
      WaitState = kWaitNone;
      break;
    default:
      break;
  }
}

}  // namespace kirto
