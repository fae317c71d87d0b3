#include "core/dialogs.h"

#include "common/main_window.h"
#include "core/display_mode.h"
#include "core/window_proc.h"
#include "graphics/render/textures.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "save/system_settings.h"

namespace kirto {
namespace {

// 終了しますか？
constexpr const char kQuitText[] = "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48";
// バージョン情報
constexpr const char kVersionTitle[] = "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93\x8F\xEE\x95\xF1";
// The dialog shows fixed texts only: not the loaded scenario's version.
constexpr const char kVersionText[] =
    "KIRTO.exe\r\n"
    "Execute Program Version  1.0.0.0\r\n"
    "Script Version  1.0.0.0\r\n"
    "Run-time player for Linux";

}  // namespace

int ConfirmQuit(platform::HWND window) {
  // The box may stand over a frame composed but not yet shown.
  PresentIfParityClear();
  PauseForDialog(1);
  platform::ShowCursor(platform::TRUE);
  const int answer = platform::MessageBox(window, kQuitText, GetWindowCaption(), platform::MB_OKCANCEL);
  const int result = answer == platform::IDOK ? 1 : 0;
  platform::ShowCursor(platform::FALSE);
  PauseForDialog(0);
  return result;
}

const char* GetVersionDialogText() { return kVersionText; }

int ShowVersionDialog() {
  // Closing the dialog does not bring full screen back.
  if (GetSystemSettings().configFlags & kConfigFullScreen) ToggleFullScreen(MainWindow);
  PauseForDialog(1);
  platform::ShowCursor(platform::TRUE);
  platform::MessageBox(MainWindow, kVersionText, kVersionTitle, platform::MB_OK);
  platform::ShowCursor(platform::FALSE);
  PauseForDialog(0);
  return 1;
}

}  // namespace kirto
