#include "script/system_menu.h"

#include <memory>

#include "script/call_stack.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "ui/backlog.h"
#include "ui/backlog_screen.h"
#include "ui/button_set.h"
#include "ui/hit_regions.h"
#include "ui/message_window.h"
#include "ui/slider.h"

namespace kirto {

namespace {

// The menu's set stands outside the 32 scenario slots; an id no slot has keeps its presses
// from being taken for a slot's.
constexpr int32_t kSystemMenuSetId = -1;
// The screen is one column of this height; more than that scrolls.
constexpr int32_t kScreenHeight = 640;
constexpr int32_t kSliderLineStep = 30, kSliderPageStep = 600;

bool menu_open = false;
int32_t menu_level = 0;
std::unique_ptr<CButton> menu_buttons;
CScrollBar* backlog_slider = nullptr;

BacklogScreenCalls screen_calls;

CScrollBar* ControlSlider() { return GetScrollBar(GetBacklogControlIndex()); }

int32_t OpenScreen(CButton* owner, int32_t level) {
  return screen_calls.open != nullptr ? screen_calls.open(owner, level) : OpenBacklogScreen(owner, level);
}
void CloseScreen() {
  if (screen_calls.close != nullptr) {
    screen_calls.close();
  } else {
    CloseBacklogScreen();
  }
}
CScrollBar* ScreenSlider() { return screen_calls.slider != nullptr ? screen_calls.slider() : ControlSlider(); }

void ArmSlider(int32_t height) {
  backlog_slider = nullptr;
  if (height <= kScreenHeight) return;
  CScrollBar* slider = ScreenSlider();
  if (slider == nullptr) return;
  slider->SetLevel(UiLevel);
  // A slider without a setup has no range; it then steps through the entries instead.
  if (slider->SetRange(0, height - kScreenHeight) == 0) slider->SetRange(0, GetBacklogEntryCount());
  int32_t line = 0, page = 0;
  if (!slider->GetSteps(&line, &page)) slider->SetSteps(kSliderLineStep, kSliderPageStep);
  slider->SetValue(0);
  slider->Show(1);
  backlog_slider = slider;
}

// The frame below the marker could not be had (the stack was emptied while the menu was
// open): the idle stream would run for ever, so the scenario starts over instead.
void RestartAtScenarioStart() {
  WaitState = kWaitNone;
  UiLevel = 0;
  ActiveButtonSetIndex = 0;
  ProgramCounter = GetScriptStart();
}

// Pops into the live words; the frame's return offset.
int32_t PopIntoLive() {
  int32_t wait = 0, level = 0, buttons = 0;
  const int32_t offset = PopCallFrame(&wait, &level, &buttons);
  if (offset == 0) return 0;
  WaitState = wait;
  UiLevel = level;
  ActiveButtonSetIndex = buttons;
  return offset;
}

// Back to the frame below the marker; false when there is none to go back to.
bool PopToResumeFrame() {
  if (WaitState != kWaitSystemMenuClose) {
    for (;;) {
      if (GetCallStackDepth() == 0) return false;
      PopIntoLive();
      if (WaitState == kWaitSystemMenuClose) break;
    }
  }
  if (GetCallStackDepth() == 0) return false;
  const uint32_t target = CheckedReturnTarget(PopIntoLive());
  if (target == 0) return false;
  ProgramCounter = target;
  return true;
}

}  // namespace

void SetBacklogScreenCalls(const BacklogScreenCalls& calls) { screen_calls = calls; }

bool OpenSystemMenu(uint32_t resume_at) {
  if (menu_open) return true;
  // The menu runs a level up, and only levels 0 to 4 have waits and hooks of their own.
  if (UiLevel + 1 >= kLevelCount) return false;
  // The old set goes before the new one takes its hit region.
  menu_buttons.reset();
  menu_buttons = std::make_unique<CButton>(kSystemMenuSetId, UiLevel + 1, nullptr);
  const Rect clip = GetBacklogButtonClip();
  if (clip.right != 0 || clip.bottom != 0) menu_buttons->SetClipRect(clip);

  const int32_t height = OpenScreen(menu_buttons.get(), UiLevel + 1);
  if (height == 0) {
    menu_buttons.reset();
    return false;
  }
  ShowMessageLayer(0, 1, 0);

  const int32_t level = UiLevel;
  if (!PushCallFrame(static_cast<int32_t>(resume_at), WaitState, ActiveButtonSetIndex, level)) {
    CloseScreen();
    menu_buttons.reset();
    ShowMessageLayer(1, 1, 0);
    return false;
  }
  if (!PushCallFrame(kMarkerReturnOffset, kWaitSystemMenuClose, 0, level)) {
    int32_t wait = 0, was = 0, buttons = 0;
    PopCallFrame(&wait, &was, &buttons);
    CloseScreen();
    menu_buttons.reset();
    ShowMessageLayer(1, 1, 0);
    return false;
  }

  ProgramCounter = GetIdleStreamStart();
  DropAllControlFocus();
  UiLevel = level + 1;
  WaitState = kWaitNone;
  ArmSlider(height);
  menu_level = UiLevel;
  menu_open = true;
  return true;
}

void CloseSystemMenu() {
  if (!PopToResumeFrame()) RestartAtScenarioStart();
  menu_buttons.reset();
  if (CScrollBar* slider = GetBacklogSlider()) slider->Hide();
  backlog_slider = nullptr;
  CloseScreen();
  ShowMessageLayer(1, 1, 0);
  menu_open = false;
}

bool IsSystemMenuOpen() { return menu_open; }
int32_t GetSystemMenuLevel() { return menu_level; }
CButton* GetSystemMenuButtonSet() { return menu_buttons.get(); }
CScrollBar* GetBacklogSlider() {
  // A slider command may delete the slider while the menu is open: only the slider still
  // in its place is handed out.
  if (backlog_slider != nullptr && ScreenSlider() != backlog_slider) backlog_slider = nullptr;
  return backlog_slider;
}

void ResetSystemMenu() {
  menu_open = false;
  menu_level = 0;
  menu_buttons.reset();
  backlog_slider = nullptr;
}

// The load tears every slider down, so the handle goes too; the button set is left, as the
// other sets above level 0 are, until the next opening replaces it.
void MarkSystemMenuClosed() {
  menu_open = false;
  backlog_slider = nullptr;
}

}  // namespace kirto
