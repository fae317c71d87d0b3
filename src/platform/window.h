// Windows, the message queue, painting, placement and the cursor, on SDL.
#pragma once

#include "platform/types.h"

namespace kirto::platform {

struct WNDCLASSEX {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  const char* lpszClassName = nullptr;
};

bool RegisterClassEx(const WNDCLASSEX& wc);
bool UnregisterClass(const char* class_name);

// Creates the window and sends WM_CREATE synchronously; yields null when the procedure
// returned -1 or destroyed the window inside. Position and size are the outer rectangle.
HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* menu, void* instance, void* param);
// Sends WM_DESTROY synchronously; messages still queued for the window are dropped.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

BOOL ShowWindow(HWND window, int command);
// Sends WM_PAINT at once when part of the window is invalid.
BOOL UpdateWindow(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
BOOL IsIconic(HWND window);
BOOL SetWindowText(HWND window, const char* title);

// A top-level window of the class (and title, when given), in this process or, for a
// class with a raise socket, the first instance's window in another process; such a
// remote window only answers SetForegroundWindow.
HWND FindWindow(const char* class_name, const char* title);

HWND GetDesktopWindow();
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
// Grows a client rectangle to the outer rectangle of a window of that style.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Posted messages come first, then input from SDL, then WM_PAINT when part of a window is
// invalid. With a null window it takes every message of the calling thread.
BOOL PeekMessage(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
// 1 for a message, 0 for WM_QUIT, -1 on error.
int GetMessage(MSG* msg, HWND window, UINT filter_min, UINT filter_max);
// Blocks until a message or input is waiting for the calling thread, or timeout ms have
// passed; TRUE when one is waiting. Under the virtual clock the clock moves on instead, to
// the next scripted input when that comes sooner.
BOOL WaitMessageTimeout(DWORD timeout);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exit_code);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

struct PAINTSTRUCT {
  RECT rcPaint;
};
void* BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);

HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// The cursor display counter: shown while it is 0 or more.
int ShowCursor(BOOL show);
BOOL GetCursorPos(POINT* point);
// Warps the pointer; the warp produces a mouse move.
BOOL SetCursorPos(int x, int y);
BOOL ClipCursor(const RECT* rect);
// The pointer's shape: 0 the system arrow, 1 the player's own pointer image; FALSE for
// other shapes.
BOOL SetPointerShape(int shape);

// The IME's window takes WM_IME_CONTROL and does nothing with it: IME input is SDL's text
// input, off except while the name-entry dialog is open.
HWND ImmGetDefaultIMEWnd(HWND window);

// The thread that created the window.
DWORD GetWindowThreadId(HWND window);

// How many "raise" requests from later instances reached this process (a test seam).
int GetRaiseRequestCount();

}  // namespace kirto::platform
