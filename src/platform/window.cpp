/*
 * Emulates the part of the Windows window and message API that the program uses on top of SDL. SDL
 * events, injected input, raise requests and termination signals come in through Pump, which
 * PeekMessage runs first. Input is mostly posted to the thread queue as window messages, while
 * activation changes call the window procedure directly. PeekMessage then offers queued messages,
 * a pending quit and a pending paint, in that order, and DispatchMessage passes them to the
 * procedure. A class must be registered before a window of it is created, and most calls check
 * that their window is still live.
 */
#include "platform/window.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/input_internal.h"
#include "platform/instance_internal.h"
#include "platform/keys.h"
#include "platform/test_hooks.h"
#include "platform/thread.h"
#include "platform/thread_internal.h"
#include "platform/window_internal.h"

namespace kirto::platform {

// Describes a window of this process, the desktop, or a window of another process (remote). The
// outer rectangle is the master copy of the geometry; the client area and the SDL window's place
// are derived from it and the style.
struct Window {
  std::string class_name;
  WNDPROC proc = nullptr;
  std::string title;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT outer{};
  bool visible = false;
  bool iconic = false;
  bool topmost = false;
  // Set for remote entries as well, so IsLive refuses both.
  bool destroyed = false;
  bool remote = false;
  // The connection opened by FindWindow; SetForegroundWindow uses it once and then sets it to -1.
  int remote_fd = -1;
  // WM_PAINT is not queued: PeekMessage makes one up while this is set, so several invalidations
  // end in one paint.
  bool paint_pending = false;
  uint64_t exposures = 0;  // invalidations, for a presenter that shows only changed frames
  // In client coordinates; BeginPaint hands it out and empties it.
  RECT invalid{};
  // The creating thread: posted messages go to its queue, and only it is offered this window's
  // WM_PAINT.
  DWORD thread_id = 0;
  SDL_Window* sdl = nullptr;
  // The mode last given to SDL, so that ApplySdlGeometry switches only when the wanted mode
  // differs.
  bool sdl_fullscreen = false;
};

namespace {

// The decoration of a captioned window: a fixed dialog frame and a caption bar, so that the
// outer rectangle of a 1024 x 640 client area is the same on every machine.
constexpr int kFrame = 3;
// With the frame on all sides, a 1024 x 640 client area gives an outer size of 1030 x 669: 1024 +
// 2 * 3 and 640 + 3 + 23 + 3.
constexpr int kCaption = 23;

std::map<std::string, WNDCLASSEX> classes;
std::vector<std::unique_ptr<Window>> windows;  // destroyed windows stay, so a stale HWND is safe
// Kept out of the windows list, so IsLive refuses it; the calls that accept the desktop compare
// with its address.
Window desktop_window;
HWND active_window = nullptr;
HWND focus_window = nullptr;
HWND capture_window = nullptr;
int cursor_counter = 0;
// A flag rather than a queued message, so messages already in the queue are delivered before the
// quit.
bool quit_pending = false;
int quit_code = 0;
bool sdl_started = false;
bool sdl_failed = false;
int raise_requests = 0;

// Input translation state.
int mouse_x = -1;
// Both coordinates are relative to the client area; -1, -1 also stands for a pointer that has left
// the window.
int mouse_y = -1;
// Set when focus arrives or a click activates the window, and cleared by Pump around each batch of
// SDL events. It lets a click that follows the focus event in the same batch still count as the
// activating click.
bool activation_in_batch = false;
// Indexed by virtual key code; an entry is 0x8000 while the key or button is down and 0 otherwise.
int16_t key_state[256];

// Compares both bits of WS_CAPTION, since WS_BORDER alone must not count as a caption.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

void FrameOf(DWORD style, int& left, int& top, int& right, int& bottom) {
  if (HasCaption(style)) {
    left = right = bottom = kFrame;
    top = kFrame + kCaption;
  } else {
    left = top = right = bottom = 0;
  }
}

// Searches by address before reading through the pointer, so a marker such as HWND_TOPMOST can be
// passed. Entries stay in the list after destruction, which keeps the destroyed flag of an old
// handle readable.
bool IsLive(HWND w) {
  if (w == nullptr || w == &desktop_window) return false;
  for (auto& p : windows) {
    if (p.get() == w) return !w->destroyed;
  }
  return false;
}

void ClientSize(HWND w, int& cw, int& ch) {
  int l, t, r, b;
  FrameOf(w->style, l, t, r, b);
  // Clamped because the frame can be larger than the window: an outer width of 4 with a caption
  // would give 4 - 3 - 3 = -2.
  cw = std::max(0, static_cast<int>(w->outer.right - w->outer.left) - l - r);
  ch = std::max(0, static_cast<int>(w->outer.bottom - w->outer.top) - t - b);
}

void ClientOrigin(HWND w, int& x, int& y) {
  int l, t, r, b;
  FrameOf(w->style, l, t, r, b);
  x = w->outer.left + l;
  y = w->outer.top + t;
}

void ReadDesktop() {
  int width = 1024, height = 768;
  // The hook takes a text such as 800x600 and wins over SDL. If it is set but malformed, the size
  // stays 1024 x 768 and SDL is not asked.
  if (auto d = GetTestHook(kHookDesktop)) {
    char* end = nullptr;
    long w = std::strtol(d->c_str(), &end, 10);
    // strtol leaves end at the first character after the width, which has to be the x; otherwise
    // the height becomes 0 and the text is rejected.
    long h = (end != nullptr && (*end == 'x' || *end == 'X')) ? std::strtol(end + 1, nullptr, 10) : 0;
    if (w > 0 && h > 0 && w < 65536 && h < 65536) {
      width = static_cast<int>(w);
      height = static_cast<int>(h);
    }
  } else if (internal::EnsureSdlVideo()) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      width = mode.w;
      height = mode.h;
    }
  }
  desktop_window.outer = RECT{0, 0, width, height};
  desktop_window.visible = true;
}

void ApplySdlGeometry(HWND w) {
  if (w->sdl == nullptr) return;
  // A captionless topmost pop-up is the full-screen window: SDL's desktop full screen,
  // presented scaled with the aspect kept.
  bool fullscreen = !HasCaption(w->style) && (w->style & WS_POPUP) && w->topmost;
  // The mode is changed before the size, and the size and position are passed on only outside full
  // screen, where SDL chooses them itself.
  if (fullscreen != w->sdl_fullscreen) {
    SDL_SetWindowFullscreen(w->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    w->sdl_fullscreen = fullscreen;
  }
  SDL_SetWindowBordered(w->sdl, HasCaption(w->style) ? SDL_TRUE : SDL_FALSE);
  if (!fullscreen) {
    int x, y, cw, ch;
    ClientOrigin(w, x, y);
    ClientSize(w, cw, ch);
    // SDL does not accept an empty window, so a client area of 0 becomes 1 for SDL, while
    // ClientSize still reports 0.
    SDL_SetWindowSize(w->sdl, std::max(1, cw), std::max(1, ch));
    SDL_SetWindowPosition(w->sdl, x, y);
  }
}

// Only records that the whole client area needs painting; the procedure is called later through
// PeekMessage and DispatchMessage, or at once by UpdateWindow.
void Invalidate(HWND w) {
  int cw, ch;
  ClientSize(w, cw, ch);
  w->paint_pending = true;
  ++w->exposures;
  w->invalid = RECT{0, 0, cw, ch};
}

void Post(HWND w, UINT message, WPARAM wparam, LPARAM lparam) { PostMessage(w, message, wparam, lparam); }

// Set by SIGTERM and SIGINT; the pump turns it into WM_ENDSESSION.
volatile sig_atomic_t termination_requested = 0;

// A signal handler may do very little, so this one only sets the flag and leaves the posting to
// DeliverTermination.
void OnTerminationSignal(int) { termination_requested = 1; }

// Reads key_state as it is now, so a caller that wants a button's own change included must call
// SetKey first.
WPARAM MouseKeys() {
  WPARAM mk = 0;
  if (key_state[VK_LBUTTON] & 0x8000) mk |= MK_LBUTTON;
  if (key_state[VK_RBUTTON] & 0x8000) mk |= MK_RBUTTON;
  if (key_state[VK_SHIFT] & 0x8000) mk |= MK_SHIFT;
  if (key_state[VK_CONTROL] & 0x8000) mk |= MK_CONTROL;
  if (key_state[VK_MBUTTON] & 0x8000) mk |= MK_MBUTTON;
  if (key_state[VK_XBUTTON1] & 0x8000) mk |= MK_XBUTTON1;
  if (key_state[VK_XBUTTON2] & 0x8000) mk |= MK_XBUTTON2;
  return mk;
}

// Sided modifiers also update their generic code. If both Shift keys are held and the left one is
// released, the right one still keeps VK_SHIFT down.
void SetKey(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  key_state[vk] = down ? static_cast<int16_t>(0x8000) : 0;
  // The generic modifier follows either of its sides.
  auto pair = [](int generic, int left, int right) {
    key_state[generic] = ((key_state[left] | key_state[right]) & 0x8000) ? static_cast<int16_t>(0x8000) : 0;
  };
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) pair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) pair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) pair(VK_MENU, VK_LMENU, VK_RMENU);
}

// The globals change before the messages are sent, so a procedure that calls GetFocus or
// GetForegroundWindow from inside them sees the new state. Activating the active window again
// sends nothing.
void ChangeActivation(HWND w, bool active, bool minimized) {
  if (!IsLive(w)) return;
  if (active) {
    if (active_window == w) return;
    active_window = w;
    focus_window = w;
    SendMessage(w, WM_ACTIVATEAPP, 1, 0);
    SendMessage(w, WM_ACTIVATE, activation_in_batch ? WA_CLICKACTIVE : WA_ACTIVE, 0);
  } else {
    if (active_window != w && !minimized) return;
    bool was_active = active_window == w;
    active_window = nullptr;
    focus_window = nullptr;
    // Key-up events go elsewhere once the focus is lost; without this reset a key held at that
    // moment would appear stuck when the window returns.
    for (int vk = 0; vk < 256; ++vk) key_state[vk] = 0;
    // The high word tells a minimized window: 0x10000 with WA_INACTIVE in the low word. This
    // message is sent on minimizing even if the window was not active, but WM_ACTIVATEAPP only if
    // it was.
    SendMessage(w, WM_ACTIVATE, static_cast<WPARAM>(WA_INACTIVE | (minimized ? 0x10000 : 0)), 0);
    if (was_active) SendMessage(w, WM_ACTIVATEAPP, 0, 0);
  }
}

void RaiseWindow(HWND w) {
  if (!IsLive(w)) return;
  if (w->sdl != nullptr) {
    // Restored before it is raised, as raising alone does not bring back a minimized window.
    SDL_RestoreWindow(w->sdl);
    SDL_RaiseWindow(w->sdl);
  }
  w->iconic = false;
  ChangeActivation(w, true, false);
}

}  // namespace

namespace internal {

// Both outcomes are remembered: after a failure later calls return false without trying again. The
// hints have to be set before the subsystem starts.
bool EnsureSdlVideo() {
  if (sdl_started) return true;
  if (sdl_failed) return false;
  SDL_SetMainReady();
  // The signals are ours (InstallTerminationHandlers): SDL would make them a quit event
  // that reads like the window's close button, which asks the player first.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Makes SDL deliver the click that gives the window focus as a button event too; TranslateInput
  // needs it to report the activating click.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Keeps a full-screen window from being minimized when it loses the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // SDL opens the session bus at its start (for the screen-saver inhibit and input
  // methods); without an address libdbus forks dbus-launch to look for one, which costs
  // every start without a desktop session and can leave a bus daemon behind. An address
  // that fails at once stands in for SDL's start alone (it does not try again), so that
  // programs the player starts see the environment as it was.
  const bool no_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr;
  if (no_bus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // Undone before the result is looked at, so a failed start restores the environment as well.
  if (no_bus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (started != 0) {
    sdl_failed = true;
    return false;
  }
  // SDL can begin with text input switched on; this layer works from key events only and needs no
  // text events.
  SDL_StopTextInput();
  sdl_started = true;
  return true;
}

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by the signal resume where they can, instead of
  // failing with EINTR in unrelated code.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

SDL_Window* GetSdlWindow(HWND window) { return IsLive(window) ? window->sdl : nullptr; }

uint64_t WindowExposures(HWND window) { return IsLive(window) ? window->exposures : 0; }

// The oldest live window of this process receives all input; if it is destroyed, the next one in
// creation order takes over.
HWND GetInputWindow() {
  for (auto& p : windows) {
    if (!p->destroyed && !p->remote) return p.get();
  }
  return nullptr;
}

// One input event, from SDL or injected, becomes the window messages of the input window.
void TranslateInput(const InputEvent& e) {
  // Without a live window the event is dropped, not kept for a later one.
  HWND w = GetInputWindow();
  if (w == nullptr) return;
  switch (e.kind) {
    case InputKind::Move:
      mouse_x = static_cast<int>(e.a);
      mouse_y = static_cast<int>(e.b);
      Post(w, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(mouse_x, mouse_y));
      break;
    case InputKind::ButtonDown:
    case InputKind::ButtonUp: {
      bool down = e.kind == InputKind::ButtonDown;
      static constexpr int vks[5] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
      static constexpr UINT downs[5] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN};
      static constexpr UINT ups[5] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_XBUTTONUP, WM_XBUTTONUP};
      // The value is the button index, 0 to 4, into the three tables above.
      if (e.a < 0 || e.a > 4) break;
      int b = static_cast<int>(e.a);
      UINT message = down ? downs[b] : ups[b];
      if (down && (active_window != w || activation_in_batch)) {
        // A click on an inactive window activates it first; the window is told so.
        Post(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, static_cast<int>(message)));
        // Set before ChangeActivation so that WM_ACTIVATE carries WA_CLICKACTIVE.
        activation_in_batch = true;
        // Calls the procedure directly, so WM_ACTIVATE is handled before the posted
        // WM_MOUSEACTIVATE and the button message are fetched.
        ChangeActivation(w, true, false);
      }
      // Done before MouseKeys, so a press includes its own button in the flags and a release no
      // longer does.
      SetKey(vks[b], down);
      WPARAM wparam = MouseKeys();
      // Both X buttons share one message, and the high word tells them apart: button 3 adds
      // 0x10000, button 4 adds 0x20000.
      if (b >= 3) wparam |= static_cast<WPARAM>(b == 3 ? XBUTTON1 : XBUTTON2) << 16;
      Post(w, message, wparam, MAKELPARAM(mouse_x, mouse_y));
      break;
    }
    case InputKind::Wheel: {
      int x, y;
      ClientOrigin(w, x, y);
      // The signed distance goes into the high word: -120 becomes 0xFF88, so wParam is 0xFF880000
      // plus the key flags. The uint16_t step stops the sign from filling the bits above it.
      WPARAM wparam = (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(e.a))) << 16) | MouseKeys();
      // Wheel messages carry screen coordinates, unlike the other mouse messages here, so the
      // client origin is added.
      Post(w, WM_MOUSEWHEEL, wparam, MAKELPARAM(mouse_x + x, mouse_y + y));
      break;
    }
    case InputKind::KeyDown:
    case InputKind::KeyUp: {
      int vk = static_cast<int>(e.a);
      if (vk <= 0 || vk > 255) break;
      bool down = e.kind == InputKind::KeyDown;
      // Read before SetKey overwrites it; the repeat bit below depends on it.
      bool was_down = (key_state[vk] & 0x8000) != 0;
      SetKey(vk, down);
      // Windows reports the side-less modifier codes in key messages.
      int reported = vk;
      if (vk == VK_LSHIFT || vk == VK_RSHIFT) reported = VK_SHIFT;
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) reported = VK_CONTROL;
      if (vk == VK_LMENU || vk == VK_RMENU) reported = VK_MENU;
      bool alt = (key_state[VK_MENU] & 0x8000) != 0;
      // Alt is tested after the state change, so on its own release it already reads as up; the
      // comparison with VK_MENU keeps that release a WM_SYSKEYUP.
      bool system = alt || reported == VK_MENU || reported == 0x79 /* F10 */;
      // The low bits hold a repeat count of 1. Bit 29 says Alt is down, bit 30 that the key was
      // down before, and a release sets bits 30 and 31. Scan codes are not filled in.
      LPARAM lparam = 1;
      if (alt) lparam |= 1 << 29;
      if (down && (e.b != 0 || was_down)) lparam |= 1 << 30;
      if (!down) lparam |= static_cast<LPARAM>(static_cast<int32_t>(0xC0000000u));
      UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
      Post(w, message, static_cast<WPARAM>(reported), lparam);
      break;
    }
    case InputKind::Activate:
      ChangeActivation(w, e.a != 0, false);
      break;
    case InputKind::Minimize:
      // Set first, so the procedure finds IsIconic true while it handles the deactivation.
      w->iconic = true;
      ChangeActivation(w, false, true);
      break;
    case InputKind::Close:
      // Posted as a system command, so the procedure can step in here or at the WM_CLOSE that
      // DefWindowProc makes of it.
      Post(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case InputKind::Post:
      Post(w, static_cast<UINT>(e.a), static_cast<WPARAM>(e.b), static_cast<LPARAM>(e.c));
      break;
  }
}

}  // namespace internal

namespace {

// Turns an SDL event into an InputEvent, so real and injected input share TranslateInput from
// there on. Restore, expose and move events change the window's state here and return early.
void TranslateSdlEvent(const SDL_Event& ev) {
  HWND w = internal::GetInputWindow();
  if (w == nullptr) return;
  InputEvent e;
  e.time = timeGetTime();
  switch (ev.type) {
    case SDL_MOUSEMOTION:
      e.kind = InputKind::Move;
      e.a = ev.motion.x;
      e.b = ev.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // TranslateInput takes a click's position from these globals, so they are updated even if no
      // motion event came before the button.
      mouse_x = ev.button.x;
      mouse_y = ev.button.y;
      e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputKind::ButtonDown : InputKind::ButtonUp;
      switch (ev.button.button) {
        case SDL_BUTTON_LEFT: e.a = 0; break;
        case SDL_BUTTON_RIGHT: e.a = 1; break;
        case SDL_BUTTON_MIDDLE: e.a = 2; break;
        case SDL_BUTTON_X1: e.a = 3; break;
        case SDL_BUTTON_X2: e.a = 4; break;
        default: return;
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      float y = ev.wheel.preciseY;
      // With flipped (natural) scrolling SDL reports the opposite sign; turning it back keeps the
      // message the same for both settings.
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      e.kind = InputKind::Wheel;
      // One notch gives 120 and half a notch 60. Steps that round to 0, such as 0.004 * 120 =
      // 0.48, are dropped.
      e.a = static_cast<int64_t>(std::lround(y * 120.0f));
      if (e.a == 0) return;
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int vk = internal::VirtualKeyFromSdl(ev.key.keysym.sym, ev.key.keysym.scancode);
      if (vk == 0) return;
      e.kind = ev.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
      e.a = vk;
      e.b = ev.key.repeat ? 1 : 0;
      break;
    }
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Set before the activation is translated, so that WM_ACTIVATE reports a click and a
          // button event later in this batch still posts WM_MOUSEACTIVATE.
          activation_in_batch = true;
          e.kind = InputKind::Activate;
          e.a = 1;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          e.kind = InputKind::Activate;
          e.a = 0;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          e.kind = InputKind::Minimize;
          break;
        case SDL_WINDOWEVENT_RESTORED:
          w->iconic = false;
          Invalidate(w);
          return;
        case SDL_WINDOWEVENT_EXPOSED:
          Invalidate(w);
          return;
        case SDL_WINDOWEVENT_LEAVE:
          // Leaving the window is reported as a move to -1, -1, a point outside the client area.
          e.kind = InputKind::Move;
          e.a = -1;
          e.b = -1;
          break;
        case SDL_WINDOWEVENT_MOVED: {
          // In full screen SDL places the window; taking that position over would overwrite the
          // rectangle the program set.
          if (w->sdl_fullscreen) return;
          int l, t, r, b;
          FrameOf(w->style, l, t, r, b);
          // SDL gives the client origin, while outer includes the frame: a captioned window
          // reported at 100, 100 has its outer corner at 97, 74.
          LONG nx = ev.window.data1 - l, ny = ev.window.data2 - t;
          if (nx == w->outer.left && ny == w->outer.top) return;  // our own SetWindowPos
          LONG width = w->outer.right - w->outer.left, height = w->outer.bottom - w->outer.top;
          w->outer = RECT{nx, ny, nx + width, ny + height};
          Post(w, WM_MOVE, 0, MAKELPARAM(ev.window.data1, ev.window.data2));
          return;
        }
        case SDL_WINDOWEVENT_CLOSE:
          e.kind = InputKind::Close;
          break;
        default:
          return;
      }
      break;
    case SDL_QUIT:
      e.kind = InputKind::Close;
      break;
    default:
      return;
  }
  internal::TranslateInput(e);
}

bool OnSdlThread() { return sdl_started && SDL_ThreadID() == internal::SdlThreadId(); }

// The flag stays set while there is no window, so a signal that comes early is delivered once one
// exists. It is cleared when the message is posted, which gives one WM_ENDSESSION for several
// signals in between.
void DeliverTermination() {
  if (termination_requested == 0) return;
  HWND w = internal::GetInputWindow();
  if (w == nullptr) return;
  termination_requested = 0;
  Post(w, WM_ENDSESSION, TRUE, 0);
}

// Moves SDL events, due injected input and raise requests into the thread queue.
void Pump() {
  if (!sdl_started) {
    // Injected input and raise requests work without SDL too (the headless seam).
    DeliverTermination();
    internal::DeliverDueInput();
    return;
  }
  // SDL events must be polled on the thread that runs its video; other threads only read their own
  // queues.
  if (!OnSdlThread()) return;
  DeliverTermination();
  int raises = internal::PollRaiseRequests();
  for (int i = 0; i < raises; ++i) {
    ++raise_requests;
    RaiseWindow(internal::GetInputWindow());
  }
  // Cleared before the new batch so that an old activation does not turn an ordinary click into an
  // activating one, and again after it.
  activation_in_batch = false;
  internal::DeliverDueInput();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) TranslateSdlEvent(ev);
  activation_in_batch = false;
}

// Returns the oldest visible window of the calling thread that waits for a paint. A hidden window
// keeps its request until it is shown.
HWND PendingPaint(HWND filter) {
  for (auto& p : windows) {
    if (p->destroyed || !p->paint_pending || !p->visible) continue;
    if (filter != nullptr && p.get() != filter) continue;
    if (p->thread_id != GetCurrentThreadId()) continue;
    return p.get();
  }
  return nullptr;
}

}  // namespace

int16_t GetAsyncKeyState(int vk) { return (vk > 0 && vk < 256) ? key_state[vk] : 0; }
void SetKeyStateForTest(int vk, bool down) { SetKey(vk, down); }

// A name that is already registered is refused and the first registration stays. Windows copy the
// procedure when created, so removing a class does not affect those that exist.
bool RegisterClassEx(const WNDCLASSEX& wc) {
  if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr) return false;
  if (classes.count(wc.lpszClassName)) return false;
  classes[wc.lpszClassName] = wc;
  return true;
}

bool UnregisterClass(const char* class_name) {
  if (class_name == nullptr) return false;
  return classes.erase(class_name) > 0;
}

// The position and size are those of the outer rectangle; SDL gets the client area derived from
// them. Returns null for an unknown class, if SDL fails, or if the procedure refuses the window.
HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y, int width,
                    int height, HWND, void*, void*, void*) {
  if (class_name == nullptr) return nullptr;
  auto it = classes.find(class_name);
  if (it == classes.end()) return nullptr;
  if (!internal::EnsureSdlVideo()) return nullptr;
  internal::RecordSdlThread();
  auto owned = std::make_unique<Window>();
  HWND w = owned.get();
  w->class_name = class_name;
  w->proc = it->second.lpfnWndProc;
  w->title = title != nullptr ? title : "";
  w->style = style;
  w->ex_style = ex_style;
  w->topmost = (ex_style & WS_EX_TOPMOST) != 0;
  w->outer = RECT{x, y, x + width, y + height};
  w->thread_id = GetCurrentThreadId();
  int cw, ch, cx, cy;
  ClientSize(w, cw, ch);
  ClientOrigin(w, cx, cy);
  // Titles are kept in code page 932, while SDL expects UTF-8.
  std::string caption = Cp932ToUtf8(w->title);
  Uint32 flags = SDL_WINDOW_HIDDEN | (HasCaption(style) ? 0 : SDL_WINDOW_BORDERLESS);
  w->sdl = SDL_CreateWindow(caption.c_str(), cx, cy, std::max(1, cw), std::max(1, ch), flags);
  if (w->sdl == nullptr) return nullptr;
  // Listed before WM_CREATE, because the procedure may already use the handle and IsLive would
  // refuse one that is not in the list.
  windows.push_back(std::move(owned));
  internal::StartRaiseListener(w->class_name);
  // An answer of -1 cancels the creation. The procedure may also have destroyed the window itself,
  // so that is checked first and DestroyWindow does not run twice.
  if (w->proc(w, WM_CREATE, 0, 0) == -1 && !w->destroyed) DestroyWindow(w);
  if (w->destroyed) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(w, SW_SHOW);
  return w;
}

BOOL DestroyWindow(HWND window) {
  if (!IsLive(window)) return FALSE;
  // Mark first so that anything the procedure does while being destroyed finds the
  // window gone, then tell it.
  window->destroyed = true;
  // Called directly, since SendMessage would refuse a window already marked as destroyed.
  window->proc(window, WM_DESTROY, 0, 0);
  // Comes after WM_DESTROY, so it also removes what was queued up to then. No new message can be
  // added, as PostMessage refuses the window.
  internal::DropMessagesFor(window);
  if (active_window == window) active_window = nullptr;
  if (focus_window == window) focus_window = nullptr;
  if (capture_window == window) capture_window = nullptr;
  if (window->sdl != nullptr) {
    SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
  }
  // The listener belongs to the class, not to one window, so it is stopped only when the last live
  // window of that class has gone.
  bool class_left = std::any_of(windows.begin(), windows.end(), [&](const std::unique_ptr<Window>& p) {
    return !p->destroyed && p->class_name == window->class_name;
  });
  if (!class_left) internal::StopRaiseListener(window->class_name);
  return TRUE;
}

BOOL IsWindow(HWND window) { return IsLive(window) ? TRUE : FALSE; }

// Returns whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND window, int command) {
  if (!IsLive(window)) return FALSE;
  BOOL was_visible = window->visible ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      window->visible = false;
      window->style &= ~WS_VISIBLE;
      if (window->sdl) SDL_HideWindow(window->sdl);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      window->visible = true;
      window->iconic = true;
      if (window->sdl) SDL_MinimizeWindow(window->sdl);
      ChangeActivation(window, false, true);
      break;
    // SW_SHOW, SW_SHOWNORMAL and SW_RESTORE end up here, as does a command without a case of its
    // own; only SW_RESTORE also asks SDL to undo a minimized state.
    default:
      window->visible = true;
      window->iconic = false;
      window->style |= WS_VISIBLE;
      if (window->sdl) {
        SDL_ShowWindow(window->sdl);
        if (command == SW_RESTORE) SDL_RestoreWindow(window->sdl);
      }
      Invalidate(window);
      break;
  }
  return was_visible;
}

// Paints at once without going through the queue, and does nothing if no paint is due. The flag is
// cleared afterwards in case the procedure did not validate the window.
BOOL UpdateWindow(HWND window) {
  if (!IsLive(window)) return FALSE;
  if (window->paint_pending && window->visible) {
    SendMessage(window, WM_PAINT, 0, 0);
    window->paint_pending = false;
  }
  return TRUE;
}

// Only records the focus; no focus messages are sent. Null clears it.
HWND SetFocus(HWND window) {
  HWND old = focus_window;
  if (window == nullptr) {
    focus_window = nullptr;
    return old;
  }
  if (!IsLive(window)) return nullptr;
  focus_window = window;
  return old;
}

HWND GetFocus() { return focus_window; }

BOOL SetForegroundWindow(HWND window) {
  // Has to come before the IsLive test, which refuses remote entries because they are marked
  // destroyed.
  if (window != nullptr && window->remote) {
    bool ok = internal::SendRaise(window->remote_fd);
    // One connection serves one request; a caller that wants to raise the window again must call
    // FindWindow again.
    window->remote_fd = -1;
    return ok ? TRUE : FALSE;
  }
  if (!IsLive(window)) return FALSE;
  if (window->sdl != nullptr) SDL_RaiseWindow(window->sdl);
  ChangeActivation(window, true, false);
  return TRUE;
}

HWND GetForegroundWindow() { return active_window; }

BOOL IsIconic(HWND window) { return IsLive(window) && window->iconic ? TRUE : FALSE; }

BOOL SetWindowText(HWND window, const char* title) {
  if (!IsLive(window)) return FALSE;
  window->title = title != nullptr ? title : "";
  if (window->sdl) SDL_SetWindowTitle(window->sdl, Cp932ToUtf8(window->title).c_str());
  return TRUE;
}

// Looks among this process's windows first and then for another instance by class name. The title
// is compared only for local windows, and without a class name no other instance is looked for.
HWND FindWindow(const char* class_name, const char* title) {
  for (auto& p : windows) {
    if (p->destroyed || p->remote) continue;
    if (class_name != nullptr && p->class_name != class_name) continue;
    if (title != nullptr && p->title != title) continue;
    return p.get();
  }
  if (class_name == nullptr) return nullptr;
  int fd = internal::ConnectRaiseSocket(class_name);
  if (fd < 0) return nullptr;
  // The first instance's window lives in another process; all it can be asked is to come
  // to the front.
  auto remote = std::make_unique<Window>();
  remote->remote = true;
  remote->remote_fd = fd;
  remote->class_name = class_name;
  remote->destroyed = true;  // never a window of this process
  HWND w = remote.get();
  windows.push_back(std::move(remote));
  return w;
}

HWND GetDesktopWindow() {
  // Read again on each call, so a changed display mode is noticed.
  ReadDesktop();
  return &desktop_window;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (window == &desktop_window) {
    ReadDesktop();
    *rect = desktop_window.outer;
    return TRUE;
  }
  if (!IsLive(window)) return FALSE;
  *rect = window->outer;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (window == &desktop_window) return GetWindowRect(window, rect);
  if (!IsLive(window)) return FALSE;
  int cw, ch;
  ClientSize(window, cw, ch);
  *rect = RECT{0, 0, cw, ch};
  return TRUE;
}

// The reverse of ClientSize: with a caption, a client rectangle 0, 0, 1024, 640 grows to -3, -26,
// 1027, 643.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (rect == nullptr) return FALSE;
  int l, t, r, b;
  FrameOf(style, l, t, r, b);
  rect->left -= l;
  rect->top -= t;
  rect->right += r;
  rect->bottom += b;
  return TRUE;
}

LONG GetWindowLong(HWND window, int index) {
  if (!IsLive(window)) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(window->style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(window->ex_style);
  return 0;
}

// Changes only the stored style. The SDL window's border and full-screen state follow at the next
// SetWindowPos, which calls ApplySdlGeometry.
LONG SetWindowLong(HWND window, int index, LONG value) {
  if (!IsLive(window)) return 0;
  LONG old = GetWindowLong(window, index);
  if (index == GWL_STYLE) {
    window->style = static_cast<DWORD>(value);
    window->visible = (window->style & WS_VISIBLE) != 0;
  } else if (index == GWL_EXSTYLE) {
    window->ex_style = static_cast<DWORD>(value);
    window->topmost = (window->ex_style & WS_EX_TOPMOST) != 0;
  }
  return old;
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  if (!IsLive(window)) return FALSE;
  RECT old = window->outer;
  // Only the two topmost markers have an effect; HWND_TOP leaves the state as it is. The extended
  // style is kept in step, so GetWindowLong agrees.
  if (!(flags & SWP_NOZORDER)) {
    if (insert_after == HWND_TOPMOST) window->topmost = true;
    if (insert_after == HWND_NOTOPMOST) window->topmost = false;
    if (window->topmost) window->ex_style |= WS_EX_TOPMOST; else window->ex_style &= ~WS_EX_TOPMOST;
  }
  LONG width = old.right - old.left, height = old.bottom - old.top;
  LONG left = old.left, top = old.top;
  if (!(flags & SWP_NOMOVE)) {
    left = x;
    top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    width = cx;
    height = cy;
  }
  window->outer = RECT{left, top, left + width, top + height};
  // Must follow the updates of outer and topmost, from which it works out the SDL state.
  ApplySdlGeometry(window);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  // WM_MOVE goes out only if the outer corner really changed, and it carries the new client origin
  // rather than that corner.
  if (left != old.left || top != old.top) {
    int ox, oy;
    ClientOrigin(window, ox, oy);
    SendMessage(window, WM_MOVE, 0, MAKELPARAM(ox, oy));
  }
  if (width != old.right - old.left || height != old.bottom - old.top) Invalidate(window);
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!IsLive(window) || point == nullptr) return FALSE;
  int x, y;
  ClientOrigin(window, x, y);
  point->x += x;
  point->y += y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!IsLive(window) || point == nullptr) return FALSE;
  int x, y;
  ClientOrigin(window, x, y);
  point->x -= x;
  point->y -= y;
  return TRUE;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG m;
  m.hwnd = window;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = timeGetTime();
  // GetCurrentThreadId creates the calling thread's queue if needed, so this post finds one even
  // on a thread's first use.
  if (window == nullptr) return internal::PostToThread(GetCurrentThreadId(), m) ? TRUE : FALSE;
  if (!IsLive(window)) return FALSE;
  return internal::PostToThread(window->thread_id, m) ? TRUE : FALSE;
}

// Runs the procedure on the calling thread, whichever thread created the window, and returns its
// answer.
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!IsLive(window)) return 0;
  return window->proc(window, message, wparam, lparam);
}

BOOL PeekMessage(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
  if (msg == nullptr) return FALSE;
  Pump();
  if (internal::TakeThreadMessage(msg, window, filter_min, filter_max, (remove & PM_REMOVE) != 0)) return TRUE;
  // The filter 0, 0 lets everything through; otherwise WM_QUIT, 0x0012, must lie within the range.
  bool wants_quit = (filter_min == 0 && filter_max == 0) || (filter_min <= WM_QUIT && WM_QUIT <= filter_max);
  // A quit belongs to the thread, so a caller that asks for one window's messages does not get it
  // and the flag stays set.
  if (quit_pending && window == nullptr && wants_quit) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(quit_code);
    if (remove & PM_REMOVE) quit_pending = false;
    return TRUE;
  }
  bool wants_paint = (filter_min == 0 && filter_max == 0) || (filter_min <= WM_PAINT && WM_PAINT <= filter_max);
  // The paint flag is not cleared here, even with PM_REMOVE. BeginPaint, ValidateRect or the
  // dispatch clears it; a loop that does none of these gets WM_PAINT again.
  if (HWND p = wants_paint ? PendingPaint(window) : nullptr) {
    *msg = MSG{};
    msg->hwnd = p;
    msg->message = WM_PAINT;
    msg->time = timeGetTime();
    return TRUE;
  }
  return FALSE;
}

// Returns 0 for WM_QUIT, 1 for another message and -1 for a null msg, so a loop that tests only
// for nonzero would go on after the error.
int GetMessage(MSG* msg, HWND window, UINT filter_min, UINT filter_max) {
  if (msg == nullptr) return -1;
  for (;;) {
    if (PeekMessage(msg, window, filter_min, filter_max, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    DWORD next = 0;
    if (IsVirtualClock() && internal::NextInputTime(next)) {
      // Nothing else can happen before the next scripted event: let the clock jump to it.
      DWORD now = timeGetTime();
      // With the clock at 200 and the next event due at 500 this sleeps 300, and the next round
      // delivers the event.
      if (next > now) Sleep(next - now);
      continue;
    }
    // Both waits are short because signals, raise requests and injected input are noticed only
    // when Pump runs again. Passing null to SDL leaves the event in its queue for Pump.
    if (sdl_started && OnSdlThread()) {
      SDL_WaitEventTimeout(nullptr, 10);
    } else {
      internal::WaitForThreadMessage(10);
    }
  }
}

BOOL WaitMessageTimeout(DWORD timeout) {
  MSG msg;
  if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  if (IsVirtualClock()) {
    DWORD step = timeout;
    DWORD next = 0;
    DWORD now = timeGetTime();
    if (internal::NextInputTime(next)) {
      // The signed difference still works when the millisecond counter wraps: next 0x10 and now
      // 0xFFFFFFF0 give 32. If the event is due in 20 and the timeout is 50, the step is 20; an
      // overdue event makes it 0.
      int32_t until = static_cast<int32_t>(next - now);
      if (until < static_cast<int32_t>(step)) step = until > 0 ? static_cast<DWORD>(until) : 0;
    }
    if (step > 0) Sleep(step);
  } else if (sdl_started && OnSdlThread()) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout));
  } else {
    internal::WaitForThreadMessage(timeout);
  }
  // Looks again after the wait without removing anything, so the caller still has to fetch the
  // message.
  return PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

// No WM_CHAR is made from key messages; FALSE tells the caller so.
BOOL TranslateMessage(const MSG*) { return FALSE; }

// A message without a live window is dropped, which includes those from PostThreadMessage.
LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr || !IsLive(msg->hwnd)) return 0;
  HWND w = msg->hwnd;
  LRESULT r = w->proc(w, msg->message, msg->wParam, msg->lParam);
  // A procedure that does not validate its window must not be asked to paint forever.
  if (msg->message == WM_PAINT && IsLive(w)) w->paint_pending = false;
  return r;
}

void PostQuitMessage(int exit_code) {
  // Calling it again before the quit is fetched only replaces the exit code.
  quit_pending = true;
  quit_code = exit_code;
  internal::NotifyWaiters();
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so 0xF063 still counts as SC_CLOSE.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(window, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(window, SW_MINIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(window, SW_RESTORE);
          return 0;
        default:
          return 0;
      }
    case WM_SYSKEYDOWN:
      // F4 arrives as a system key only with Alt held, so this is Alt+F4. It takes the same path
      // as the close button.
      if (wparam == 0x73 /* F4 */) PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_PAINT:
      if (IsLive(window)) window->paint_pending = false;
      return 0;
    default:
      return 0;
  }
}

// The rectangle is copied out before it is cleared. The window itself is returned as the drawing
// context, so null means it is gone.
void* BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!IsLive(window)) return nullptr;
  if (paint != nullptr) paint->rcPaint = window->invalid;
  window->paint_pending = false;
  window->invalid = RECT{};
  return window;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) { return IsLive(window) ? TRUE : FALSE; }

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  if (!IsLive(window)) return FALSE;
  // The first request replaces the rectangle and later ones widen it to the box around both: 0, 0,
  // 10, 10 and 20, 20, 30, 30 become 0, 0, 30, 30.
  if (rect == nullptr || !window->paint_pending) {
    Invalidate(window);
    if (rect != nullptr) window->invalid = *rect;
    return TRUE;
  }
  ++window->exposures;
  window->invalid.left = std::min(window->invalid.left, rect->left);
  window->invalid.top = std::min(window->invalid.top, rect->top);
  window->invalid.right = std::max(window->invalid.right, rect->right);
  window->invalid.bottom = std::max(window->invalid.bottom, rect->bottom);
  return TRUE;
}

// Validates the whole window, whatever rectangle is passed.
BOOL ValidateRect(HWND window, const RECT*) {
  if (!IsLive(window)) return FALSE;
  window->paint_pending = false;
  return TRUE;
}

HWND SetCapture(HWND window) {
  HWND old = capture_window;
  // A null or dead window ends the capture instead of failing, and SDL is told the same.
  capture_window = IsLive(window) ? window : nullptr;
  if (sdl_started) SDL_CaptureMouse(capture_window != nullptr ? SDL_TRUE : SDL_FALSE);
  return old;
}

BOOL ReleaseCapture() {
  capture_window = nullptr;
  if (sdl_started) SDL_CaptureMouse(SDL_FALSE);
  return TRUE;
}

HWND GetCapture() { return capture_window; }

// Counts calls: after two hides the counter is -2, and two shows are needed before the cursor is
// visible again at 0.
int ShowCursor(BOOL show) {
  cursor_counter += show ? 1 : -1;
  if (sdl_started) SDL_ShowCursor(cursor_counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return cursor_counter;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  HWND w = internal::GetInputWindow();
  point->x = mouse_x;
  point->y = mouse_y;
  if (w != nullptr) ClientToScreen(w, point);
  return TRUE;
}

// Feeds the move through TranslateInput itself, so GetCursorPos is right at once without waiting
// for SDL to report the warp.
BOOL SetCursorPos(int x, int y) {
  HWND w = internal::GetInputWindow();
  if (w == nullptr) return FALSE;
  POINT p{x, y};
  ScreenToClient(w, &p);
  if (w->sdl != nullptr) SDL_WarpMouseInWindow(w->sdl, p.x, p.y);
  InputEvent e;
  e.kind = InputKind::Move;
  e.a = p.x;
  e.b = p.y;
  internal::TranslateInput(e);
  return TRUE;
}

// Only null or not null matters: the pointer is held to the whole window, not to the given
// rectangle.
BOOL ClipCursor(const RECT* rect) {
  HWND w = internal::GetInputWindow();
  if (w != nullptr && w->sdl != nullptr) SDL_SetWindowMouseGrab(w->sdl, rect != nullptr ? SDL_TRUE : SDL_FALSE);
  return TRUE;
}

HWND ImmGetDefaultIMEWnd(HWND) { return nullptr; }

DWORD GetWindowThreadId(HWND window) { return IsLive(window) ? window->thread_id : 0; }

// Counts the requests that Pump has handled, including those that came while no window was live.
int GetRaiseRequestCount() { return raise_requests; }

}  // namespace kirto::platform
