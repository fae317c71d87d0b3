#include "core/window_proc.h"

#include "core/startup.h"
#include "files/archive_index.h"
#include "files/config_files.h"
#include "files/data_file.h"
#include "files/loose_file_index.h"
#include "platform/window.h"
#include "save/system_settings.h"

namespace kirto {

using namespace platform;

int32_t UiLevel = 0;

namespace {

int move_ignore_flag = 0;
int activation_click_flag = 0;

LRESULT OnCreate(HWND window) {
  MainWindow = window;
  move_ignore_flag = 0;
  activation_click_flag = 0;
  SendMessage(ImmGetDefaultIMEWnd(window), WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
  const SystemSettings& settings = GetSystemSettings();
  if (settings.configFlags & kConfigFullScreen) {
    SetWindowLong(window, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    int width = settings.fullScreenMode != 0 ? desktop.right - desktop.left : kScreenWidth;
    int height = settings.fullScreenMode != 0 ? desktop.bottom - desktop.top : kScreenHeight;
    SetWindowPos(window, HWND_TOPMOST, 0, 0, width, height, SWP_SHOWWINDOW);
  }
  if (!InitGameOnCreate(window)) {
    DestroyWindow(window);
    return 0;
  }
  ResetInterpreter();
  SetForegroundWindow(window);
  SetFocus(window);
  return 0;
}

void OnDestroy(HWND window) {
  SendMessage(ImmGetDefaultIMEWnd(window), WM_IME_CONTROL, IMC_OPENSTATUSWINDOW, 0);
  ShutdownGame();
  DestroyArchiveIndex();
  FreeLooseFileIndex();
  DeleteFileLock();
  PostQuitMessage(0);
}

}  // namespace

const char* GetWindowCaption() { return GameIni.title; }

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window);
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    default:
      return DefWindowProc(window, message, wparam, lparam);
  }
}

}  // namespace kirto
