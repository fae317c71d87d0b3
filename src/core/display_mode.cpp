// Window state and display mode. A modal dialog and a deactivated window both pause the
// sound, the movies and the frame clock; activation recovers the device first. The switch
// between window and full screen places the window and resets the device for the new mode.
#include "core/display_mode.h"

#include "common/frame_clock.h"
#include "core/startup.h"
#include "core/window_state.h"
#include "graphics/effects/movie.h"
#include "graphics/frame/device_recovery.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/render/device.h"
#include "graphics/render/textures.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/interpreter.h"
#include "sound/sound_thread.h"
#include "ui/cursor.h"
#include "ui/script_menu.h"

namespace kirto {

using namespace platform;

namespace {

constexpr WindowPauseRequests kRealRequests{PauseBgm,       PauseSoundEffects,          PauseAllSound,  MuteAllSound,
                                            PauseAllMovies, SetCursorGraphicSuppressed, PauseFrameClock};
const WindowPauseRequests* requests = &kRealRequests;

// A dialog and a deactivation may each hold the pauses, and either may end first. Each
// pause is requested once, by whichever comes first, and resumed once, by whichever ends
// last: a resume while the other still holds would start the music under a dialog or the
// clock of an inactive window, and a second request would be undone only once.
bool dialog_pause = false;
bool muted_by_deactivation = false;
bool paused_by_deactivation = false;

// What is paused right now. The music and effects pause of a dialog and the pause of all
// sound set the same pause bit at the sound thread, so only one of them is ever requested
// for the music and the effects: resuming one would resume what the other still holds.
struct Held {
  bool musicAndEffects = false;
  bool allSound = false;
  bool movies = false;
  bool clock = false;
};
Held held;

void HoldMusicAndEffects() {
  if (held.musicAndEffects || held.allSound) return;
  requests->pauseBgm(1, 1);
  requests->pauseSoundEffects(1);
  held.musicAndEffects = true;
}

void HoldAllSound() {
  if (held.allSound) return;
  requests->pauseAllSound(1);
  held.allSound = true;
}

void HoldMovies() {
  if (held.movies) return;
  requests->pauseAllMovies(1);
  held.movies = true;
}

void HoldClock() {
  if (held.clock) return;
  requests->pauseFrameClock(true);
  held.clock = true;
}

void ReleaseMusicAndEffects() {
  if (!held.musicAndEffects) return;
  requests->pauseBgm(1, 0);
  requests->pauseSoundEffects(0);
  held.musicAndEffects = false;
}

void ReleaseAllSound() {
  if (!held.allSound) return;
  requests->pauseAllSound(0);
  held.allSound = false;
}

void ReleaseMovies() {
  if (!held.movies) return;
  requests->pauseAllMovies(0);
  held.movies = false;
}

void ReleaseClock() {
  if (!held.clock) return;
  requests->pauseFrameClock(false);
  held.clock = false;
}

// Activation: undoes what the last deactivation did, in the order of the mode.
void UndoDeactivation(bool full_screen) {
  if (muted_by_deactivation) requests->muteAllSound(0);
  muted_by_deactivation = false;
  if (!paused_by_deactivation) return;
  paused_by_deactivation = false;
  if (dialog_pause) return;  // the dialog's end resumes
  if (full_screen) {
    ReleaseClock();
    ReleaseAllSound();
    ReleaseMusicAndEffects();
    ReleaseMovies();
  } else {
    ReleaseMovies();
    ReleaseAllSound();
    ReleaseMusicAndEffects();
    ReleaseClock();
  }
}

void Minimise(HWND window) {
  if (window != nullptr) ShowWindow(window, SW_MINIMIZE);
}

void ToWindow(HWND window) {
  SystemSettings& settings = GetSystemSettings();
  settings.configFlags &= ~kConfigFullScreen;
  RECT outer{0, 0, kScreenWidth, kScreenHeight};
  AdjustWindowRectEx(&outer, kMainWindowStyle, FALSE, 0);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  SetWindowLong(window, GWL_STYLE, static_cast<LONG>(kMainWindowStyle));
  int x = static_cast<int16_t>((static_cast<uint32_t>(settings.windowPosition) >> 16) & 0xFFFF);
  int y = static_cast<int16_t>(static_cast<uint32_t>(settings.windowPosition) & 0xFFFF);
  SetWindowPos(window, HWND_NOTOPMOST, x, y, width, height, SWP_SHOWWINDOW);
  // A device that cannot be reset for the window is handled as on the way to full screen;
  // the window is minimised once it is placed, so that placing it does not show it again.
  const bool recovered = RecoverRenderer(1) != 0;
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  if (x < -kScreenWidth || y < 0 || x >= desktop.right || y >= desktop.bottom) {
    x = (desktop.right - kScreenWidth) / 2;
    y = (desktop.bottom - kScreenHeight) / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    settings.windowPosition = static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (static_cast<uint32_t>(y) & 0xFFFF));
    SetWindowPos(window, HWND_NOTOPMOST, x, y, width, height, SWP_SHOWWINDOW);
  }
  if (!recovered) Minimise(window);
  SetAllScriptMenusExpanded(0);
}

void ToFullScreen(HWND window) {
  SystemSettings& settings = GetSystemSettings();
  RECT placed{};
  if (GetWindowRect(window, &placed))
    settings.windowPosition =
        static_cast<int32_t>(static_cast<uint32_t>(placed.left) << 16 | (static_cast<uint32_t>(placed.top) & 0xFFFF));
  settings.configFlags |= kConfigFullScreen;
  SetWindowLong(window, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
  if (settings.fullScreenMode != 0) {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, desktop.right - desktop.left, desktop.bottom - desktop.top, SWP_SHOWWINDOW);
  } else {
    SetWindowPos(window, HWND_TOPMOST, 0, 0, kScreenWidth, kScreenHeight, SWP_SHOWWINDOW);
  }
  SetForegroundWindow(window);
  if (!RecoverRenderer(1)) Minimise(window);
  SetAllScriptMenusExpanded(1);
}

}  // namespace

void PauseForDialog(int on) {
  if (on) {
    if (dialog_pause) return;
    dialog_pause = true;
    requests->setCursorGraphicSuppressed(1);  // nothing to do without a cursor controller
    HoldMusicAndEffects();
    HoldMovies();
    HoldClock();
    PauseFlag = 1;
    return;
  }
  if (!dialog_pause) return;
  dialog_pause = false;
  requests->setCursorGraphicSuppressed(0);
  if (!paused_by_deactivation) {  // else the activation resumes
    ReleaseMusicAndEffects();
    ReleaseAllSound();
    ReleaseMovies();
    ReleaseClock();
  }
  PauseFlag = 0;
}

void OnActivate(int32_t active) {
  const uint32_t options = GetSystemSettings().activityOptions;
  const bool full_screen = (GetSystemSettings().configFlags & kConfigFullScreen) != 0;
  if ((active & 0xFFFF) == 0) {
    AdvanceModeFlags &= ~kAdvanceCtrlSkip;
    if (WindowActiveFlag) {
      WindowActiveFlag = 0;
      if ((options & kActivityMuteInactive) && !muted_by_deactivation) {
        requests->muteAllSound(1);
        muted_by_deactivation = true;
      }
      if ((options & kActivityPauseInactive) && !paused_by_deactivation) {
        paused_by_deactivation = true;
        HoldMovies();
        HoldAllSound();
        HoldClock();
      }
    }
    if (full_screen) ClipCursor(nullptr);
    return;
  }
  if (WindowActiveFlag) return;
  if (full_screen) {
    // Another program may have taken the screen: the window stays inactive until the device
    // is back, and the next activation tries again.
    ReapplyDisplayMode();
    if (!RecoverRenderer(0)) return;
  } else if (TestRendererDevice() != D3D_OK && !RecoverRenderer(0)) {
    Minimise(MainWindow);
    return;
  }
  WindowActiveFlag = 1;
  UndoDeactivation(full_screen);
}

void ToggleFullScreen(HWND window) {
  if (GetSystemSettings().configFlags & kConfigFullScreen) {
    ToWindow(window);
  } else {
    ToFullScreen(window);
  }
}

void PaintWindow(const RECT& update) {
  if (WaitState == kWaitMovie) {
    BeginFrame();
    DrawFullScreenMovieFrame();
    EndFrame(1);
    PresentFrame(MainWindow);
    return;
  }
  Rect r{update.left, update.top, update.right, update.bottom};
  if (!RepaintScreen(r) && !RecoverRenderer(0)) Minimise(MainWindow);
}

void ResetWindowPauseState() {
  dialog_pause = false;
  muted_by_deactivation = false;
  paused_by_deactivation = false;
  held = Held{};
}

void SetWindowPauseRequests(const WindowPauseRequests* r) { requests = r != nullptr ? r : &kRealRequests; }

}  // namespace kirto
