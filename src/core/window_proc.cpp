/*
 * Turns window messages into calls on the game: creation, teardown, placement, activation,
 * quitting, display mode and input. Keys and clicks are passed to the input handlers, while
 * pointer moves and paging or arrow keys are only recorded for the main loop. Two flags carry
 * state from one message to a later one: one drops a window move that the player did not make, the
 * other drops the release of the click that activated the window. Destroying the window is the
 * common way out, since its handler shuts the game down and posts the quit message.
 */
#include "core/window_proc.h"

#include "core/dialogs.h"
#include "core/display_mode.h"
#include "core/error_report.h"
#include "core/startup.h"
#include "files/archive_index.h"
#include "files/config_files.h"
#include "files/data_file.h"
#include "files/loose_file_index.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/interpreter.h"

namespace kirto {

using namespace platform;


namespace {

// Set by the display-mode switch and by a move in full screen: the next windowed move is
// the switch's own and is not the player's placement.
int move_ignore_flag = 0;
// Set when a click in the client area activates the window: its release is not a click.
int activation_click_flag = 0;

bool InFullScreen() { return (GetSystemSettings().configFlags & kConfigFullScreen) != 0; }

LRESULT OnCreate(HWND window) {
  // CreateWindowEx has not returned yet, so the handle is published here for code that runs during
  // creation.
  MainWindow = window;
  move_ignore_flag = 0;
  activation_click_flag = 0;
  ResetInputState();
  SendMessage(ImmGetDefaultIMEWnd(window), WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
  const SystemSettings& settings = GetSystemSettings();
  if (settings.configFlags & kConfigFullScreen) {
    SetWindowLong(window, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    // With a nonzero full-screen mode the window covers the desktop; with 0 it keeps the game's
    // own size.
    int width = settings.fullScreenMode != 0 ? desktop.right - desktop.left : kScreenWidth;
    int height = settings.fullScreenMode != 0 ? desktop.bottom - desktop.top : kScreenHeight;
    SetWindowPos(window, HWND_TOPMOST, 0, 0, width, height, SWP_SHOWWINDOW);
  }
  // DestroyWindow sends WM_DESTROY at once, so OnDestroy has already cleaned up when this returns.
  // The interpreter must not be reset after that.
  if (!InitGameOnCreate(window)) {
    DestroyWindow(window);
    return 0;
  }
  ResetInterpreter();
  SetForegroundWindow(window);
  SetFocus(window);
  return 0;
}

// The game shuts down while the file indexes and the file lock still exist, and only then are
// those released. The quit message comes last and ends the message loop.
void OnDestroy(HWND window) {
  SendMessage(ImmGetDefaultIMEWnd(window), WM_IME_CONTROL, IMC_OPENSTATUSWINDOW, 0);
  ShutdownGame();
  FreeDataFileIndexes();
  DeleteFileLock();
  PostQuitMessage(0);
}

void OnMove(HWND window, LPARAM lparam) {
  const SystemSettings& settings = GetSystemSettings();
  if (settings.configFlags & kConfigFullScreen) {
    // Full screen stays over the whole screen whatever moved it.
    int width = kScreenWidth, height = kScreenHeight;
    if (settings.fullScreenMode != 0) {
      RECT desktop;
      GetWindowRect(GetDesktopWindow(), &desktop);
      width = desktop.right - desktop.left;
      height = desktop.bottom - desktop.top;
    }
    SetWindowPos(window, HWND_TOPMOST, 0, 0, width, height, SWP_SHOWWINDOW);
    move_ignore_flag = 1;
    return;
  }
  // Used up by one move: the first windowed move after a switch is dropped, the next one is
  // stored.
  if (move_ignore_flag) {
    move_ignore_flag = 0;
    return;
  }
  // WM_MOVE reports the corner of the client area, but the window is created from its outer
  // corner, so the frame is added back before storing. With an 8-pixel border and a 31-pixel top,
  // a client corner of (108, 131) is stored as (100, 100). Without this the window would creep
  // down and right at every start.
  int32_t x = static_cast<int16_t>(lparam & 0xFFFF);
  int32_t y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
  RECT outer{x, y, x + kScreenWidth, y + kScreenHeight};
  AdjustWindowRectEx(&outer, kMainWindowStyle, FALSE, 0);
  GetSystemSettings().windowPosition =
      static_cast<int32_t>(static_cast<uint32_t>(outer.left) << 16 | (static_cast<uint32_t>(outer.top) & 0xFFFF));
}

// The low word is the activation state, the high word is nonzero for a minimised window. So
// 0x00200001 is an activation while minimised and counts as inactive.
void OnActivateMessage(WPARAM wparam) {
  uint32_t state = static_cast<uint32_t>(wparam) & 0xFFFF;
  bool minimised = ((static_cast<uint32_t>(wparam) >> 16) & 0xFFFF) != 0;
  if (state == WA_INACTIVE) {
    OnActivate(0);
  } else if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    OnActivate(minimised ? 0 : 1);
  }
}

// The flag is raised after the toggle, so that the next move seen in windowed mode does not
// replace the player's stored placement.
void SwitchDisplayMode(HWND window) {
  ToggleFullScreen(window);
  move_ignore_flag = 1;
  SetForegroundWindow(window);
  SetFocus(window);
}

// Any answer but 1 leaves the window open.
void AskToQuit(HWND window) {
  if (ConfirmQuit(window) == 1) DestroyWindow(window);
}

bool IsPagingOrArrowKey(WPARAM key, bool repeat) {
  switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      return true;
    case VK_END:
    case VK_HOME:
      // Held down, Home and End are taken once only.
      return !repeat;
    default:
      return false;
  }
}

void OnKeyDown(HWND window, WPARAM key, LPARAM lparam) {
  // Bit 30 is set when the key was already down, which marks auto-repeat.
  bool repeat = (lparam & (1 << 30)) != 0;
  // Enter and Space are tested before the repeat check, so holding them keeps acting.
  if (key == VK_RETURN) {
    OnEnterKey();
  } else if (key == VK_SPACE) {
    OnSpaceKey();
  } else if (IsPagingOrArrowKey(key, repeat)) {
    RecordPagingKey(static_cast<int32_t>(key));
  } else if (repeat) {
    // Other keys count once per press.
  } else if (key == VK_ESCAPE) {
    // The scenario's key hook goes first; the quit question is asked only when OnEscapeKey returns
    // 0.
    if (OnEscapeKey() == 0 && !(InFullScreen() && NewerSystemFlag)) AskToQuit(window);
  } else {
    OnOtherKey(static_cast<int32_t>(key));
  }
}

void OnSysKeyDown(HWND window, WPARAM key) {
  if (key == VK_RETURN) {
    SwitchDisplayMode(window);
  } else if (key == VK_F4) {
    if (InFullScreen() && NewerSystemFlag) {
      DestroyWindow(window);
    } else {
      AskToQuit(window);
    }
  }
  // Every other Alt combination is swallowed, Alt+Space among them.
}

// ShowCursor changes a counter and the cursor shows while it is 0 or more, so one call may not be
// enough. From a count of 2, hiding takes three calls, which return 1, 0 and -1.
void OnShowCursorMessage(WPARAM show) {
  if (show == 0) {
    while (ShowCursor(FALSE) >= 0) {
    }
  } else {
    while (ShowCursor(TRUE) < 0) {
    }
  }
}

}  // namespace

// Points into GameIni rather than to a copy, so the text follows what was last loaded there.
const char* GetWindowCaption() { return GameIni.title; }

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window);
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    case WM_MOVE:
      OnMove(window, lparam);
      return 0;
    // Swallowed, so a double click on the title bar does not maximise the window.
    case WM_SIZE:
    case WM_NCLBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
      return 0;
    case WM_ACTIVATE:
      OnActivateMessage(wparam);
      return 0;
    case WM_ACTIVATEAPP:
      OnActivate(static_cast<int32_t>(wparam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint marks the area as painted; without it Windows would keep sending WM_PAINT.
      BeginPaint(window, &paint);
      PaintWindow(paint.rcPaint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      // The default handling would destroy the window without asking.
      AskToQuit(window);
      return 0;
    case WM_MOUSEACTIVATE:
      // Only a click in the client area sets the flag; one on the title bar or frame activates the
      // window with no client release to drop. MA_ACTIVATE keeps the mouse message, so the press
      // and its release still arrive.
      if (reinterpret_cast<HWND>(wparam) == window && (lparam & 0xFFFF) == HTCLIENT) {
        activation_click_flag = 1;
        return MA_ACTIVATE;
      }
      return 0;
    case WM_NCMOUSEMOVE:
      // All bits set reads as (-1, -1) in signed halves, a point outside the client area, so the
      // pointer counts as having left the game picture.
      RecordPointerMove(-1);
      return 0;
    case WM_MOUSEMOVE:
      RecordPointerMove(lparam);
      return 0;
    case WM_LBUTTONDOWN:
      // Capture makes the release arrive here even when the button is let go outside the window.
      SetCapture(window);
      OnLeftButtonDown(lparam);
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      if (activation_click_flag) {
        OnActivationClickRelease();
        activation_click_flag = 0;
      } else {
        OnLeftButtonUp(wparam, lparam);
      }
      return 0;
    case WM_RBUTTONDOWN:
      SetCapture(window);
      OnRightButtonDown();
      return 0;
    case WM_RBUTTONUP:
      ReleaseCapture();
      OnRightButtonUp();
      return 0;
    case WM_MBUTTONUP:
      OnMiddleButtonUp();
      return 0;
    // A click in a child window reaches the parent as this notice. It is treated as a middle
    // button release, which stops a playing movie.
    case WM_PARENTNOTIFY: {
      UINT event = static_cast<UINT>(wparam & 0xFFFF);
      if (event == WM_LBUTTONDOWN || event == WM_RBUTTONDOWN) OnMiddleButtonUp();
      return 0;
    }
    case WM_MOUSEWHEEL:
      OnMouseWheel(wparam, lparam);
      return 0;
    case WM_XBUTTONUP:
      // The high word names the button and the low word the keys held. The exact comparison drops
      // a click made with Ctrl down, such as 0x10008.
      if (wparam == 0x10000 || wparam == 0x20000) OnXButtonUp(wparam);
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(window, wparam, lparam);
      return 0;
    case WM_SYSKEYDOWN:
      OnSysKeyDown(window, wparam);
      return 0;
    case WM_COMMAND:
      if ((wparam & 0xFFFF) == kCommandSkipReadText) AdvanceModeFlags |= kAdvanceSkipRead;
      return 0;
    case WM_SYSCOMMAND:
      if (wparam == SC_MAXIMIZE) {
        SwitchDisplayMode(window);
        return 0;
      }
      // The screen saver would cover a game that advances by itself.
      if ((wparam & 0xFFF0) == SC_SCREENSAVE && IsAutoOn(AdvanceModeFlags)) return 0;
      // Moving, minimising and the system menu's Close depend on the default handling; Close comes
      // back as WM_CLOSE and so still asks.
      return DefWindowProc(window, message, wparam, lparam);
    case kWindowMessageCloseNow:
      DestroyWindow(window);
      return 0;
    case WM_ENDSESSION:
      // SIGTERM and SIGINT: closed at once, without asking, with the system file written.
      if (wparam) DestroyWindow(window);
      return 0;
    case kWindowMessageToggleFullScreen:
      // The first parameter is not read: the message always switches to the other mode.
      SwitchDisplayMode(window);
      return 0;
    case kWindowMessageShowCursor:
      OnShowCursorMessage(wparam);
      return 0;
    case kWindowMessageVersionDialog:
      ShowVersionDialog();
      return 0;
    case kWindowMessageErrorReport:
      // 0 is the sound thread's normal end: nothing to report.
      if (wparam == 0) return 0;
      // The second parameter is a file name of the sender's, or 0.
      ShowErrorMessage(static_cast<uint32_t>(wparam), reinterpret_cast<const char*>(lparam));
      return 0;
    default:
      return DefWindowProc(window, message, wparam, lparam);
  }
}

}  // namespace kirto
