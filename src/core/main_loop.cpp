#include "core/main_loop.h"

#include "common/frame_clock.h"
#include "core/messages.h"
#include "core/window_proc.h"
#include "core/window_state.h"
#include "graphics/frame/device_recovery.h"
#include "graphics/render/device.h"
#include "graphics/render/textures.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/interpreter.h"

namespace kirto {

using namespace platform;

int PauseFlag = 0;
int WindowActiveFlag = 0;

namespace {
constexpr DWORD kIdleSleep = 17;

// A pass that presented nothing and left the interpreter where it was (a wait for a
// handler, a movie, a wait that nothing ends) would otherwise come round again at once and
// keep a core busy; nothing changes before the next input, so the loop waits for it, for
// at most a frame.
void WaitForInputWhenStill(int step_result, int32_t wait_before, uint32_t pc_before) {
  if (step_result != 0 || WaitState == kWaitNone) return;
  if (WaitState != wait_before || ProgramCounter != pc_before) return;
  WaitMessageTimeout(static_cast<DWORD>(kFrameLength));
}

}  // namespace

int IsLoopIdle(HWND) {
  if (PauseFlag) return 2;
  if ((GetSystemSettings().activityOptions & 1) && WindowActiveFlag == 0) return 2;
  // A lost device sleeps until it can be reset; one that waits for its reset is reset at
  // once, and so is one whose last restore failed (it reports itself healthy).
  HRESULT level = TestRendererDevice();
  if (level == D3DERR_DEVICELOST) return 2;
  if (level == D3DERR_DEVICENOTRESET || (level == D3D_OK && GraphicsInitFlag && IsDeviceRestorePending()))
    return RecoverLostDevice(0) ? 0 : 2;
  if (level != D3D_OK) return 2;
  return 0;
}

void PollSkipKey() {
  if (WindowActiveFlag && (GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
    AdvanceModeFlags |= kAdvanceCtrlSkip;
  } else {
    AdvanceModeFlags &= ~kAdvanceCtrlSkip;
  }
}

int RunMainLoop(HWND window) {
  MSG msg;
  for (;;) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      int got = GetMessage(&msg, nullptr, 0, 0);
      if (got <= 0) return got == 0 ? static_cast<int>(msg.wParam) : 0;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (IsLoopIdle(window)) {
      Sleep(kIdleSleep);
      continue;
    }
    PollSkipKey();
    HandleRecordedPointerMove();
    HandleRecordedKey();
    int32_t wait_before = WaitState;
    uint32_t pc_before = ProgramCounter;
    int r = StepFrame(GetFrameTime(), GetOverdueFrameCount());
    if (r == 1) {
      int32_t deadline = NextFrameDeadline();
      if (WaitForFrameTime(deadline)) PresentFrame(window);
      AdvanceFrameClock();
    } else if (r == -2) {
      MessageBox(window, kMessageSaveTooNew, kMessageTitle, MB_OK);
      DestroyWindow(window);
    } else if (r == -1) {
      DestroyWindow(window);
    }
    UpdateWindow(window);
    if (RunInterpreter()) {
      DestroyWindow(window);
      continue;
    }
    WaitForInputWhenStill(r, wait_before, pc_before);
  }
}

}  // namespace kirto
