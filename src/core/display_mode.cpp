// Window state and display mode. Activation pauses the frame clock and recovers the device;
// the switch between window and full screen places the window and resets the device for the
// new mode. The sound and movie pauses and the script menus join these once those modules
// offer them.
#include "core/display_mode.h"

#include "common/frame_clock.h"
#include "core/startup.h"
#include "core/window_state.h"
#include "graphics/frame/device_recovery.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/render/device.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/interpreter.h"

namespace kirto {

using namespace platform;

namespace {
bool paused_by_deactivation = false;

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
  RecoverRenderer(1);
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
}

}  // namespace

void OnActivate(int32_t active) {
  uint32_t options = GetSystemSettings().activityOptions;
  if ((active & 0xFFFF) == 0) {
    AdvanceModeFlags &= ~kAdvanceCtrlSkip;
    if (!WindowActiveFlag) return;
    WindowActiveFlag = 0;
    if (options & kActivityPauseInactive) {
      PauseFrameClock(true);
      paused_by_deactivation = true;
    }
    return;
  }
  if (WindowActiveFlag) return;
  if (GetSystemSettings().configFlags & kConfigFullScreen) {
    // Another program may have taken the screen: the window stays inactive until the device
    // is back, and the next activation tries again.
    ReapplyDisplayMode();
    if (!RecoverRenderer(0)) return;
  } else if (TestRendererDevice() != D3D_OK && !RecoverRenderer(0)) {
    Minimise(MainWindow);
    return;
  }
  WindowActiveFlag = 1;
  if (paused_by_deactivation) PauseFrameClock(false);
  paused_by_deactivation = false;
}

void ToggleFullScreen(HWND window) {
  if (GetSystemSettings().configFlags & kConfigFullScreen) {
    ToWindow(window);
  } else {
    ToFullScreen(window);
  }
}

void PaintWindow(const RECT& update) {
  Rect r{update.left, update.top, update.right, update.bottom};
  if (!RepaintScreen(r) && !RecoverRenderer(0)) Minimise(MainWindow);
}

}  // namespace kirto
