// Windows and input translation: what the player's window procedure is handed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace kirto::platform {
namespace {

// One message as the procedure got it. The handle is left out, so tests with a single window tell
// messages apart by number and parameters alone.
struct Seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
// Global because a window procedure is a plain function and cannot reach the fixture. SetUp and
// Pump both clear it.
std::vector<Seen> seen;
// What RecordingProc returns for WM_CREATE; -1 refuses the window, so CreateWindowEx gives null.
LRESULT create_result = 0;
bool destroy_in_create = false;

// Records first and acts second, so a message sent from inside the handling lands after the one
// that caused it. WM_PAINT is handled but not recorded, so repaints do not disturb the message
// counts.
LRESULT RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_PAINT) seen.push_back({m, wp, lp});
  if (m == WM_CREATE) {
    if (destroy_in_create) DestroyWindow(w);
    return create_result;
  }
  // The default handling must run: the close test relies on it to turn SC_CLOSE into WM_CLOSE and
  // that into WM_DESTROY.
  return DefWindowProc(w, m, wp, lp);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    create_result = 0;
    destroy_in_create = false;
    WNDCLASSEX wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "TEST";
    RegisterClassEx(wc);
    // Virtual time starts at 1000 and moves when a test sleeps, so the script times 1010 and 1030
    // below mean 10 and 30 ms after the start.
    UseVirtualClock(true, 1000);
    // Key state outlives a test. The key test ends with Alt still held, which would otherwise
    // carry over into the next one.
    for (int vk = 1; vk < 256; ++vk) SetKeyStateForTest(vk, false);
  }
  void TearDown() override {
    ClearInjectedInput();
    UseVirtualClock(false);
  }
  HWND Create() {
    return CreateWindowEx(0, "TEST", "t", 0x90CB0000, 10, 20, 1030, 669, nullptr, nullptr, nullptr, nullptr);
  }
  // Dispatches everything waiting; returns the messages the procedure saw meanwhile.
  std::vector<Seen> Pump() {
    // Messages sent while the window was being created are dropped here, so the result holds what
    // this pump dispatched and nothing older.
    seen.clear();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      DispatchMessage(&msg);
    }
    return seen;
  }
  // Stamps the event with the current virtual time, so it is due at the next pump. Scripted events
  // go to InjectInput directly because they carry times of their own.
  static void Inject(InputKind kind, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
    InputEvent e;
    e.time = timeGetTime();
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.c = c;
    InjectInput(e);
  }
  // Keeps the order of arrival, not the order of the list, so callers can check which message came
  // first.
  static std::vector<Seen> Only(const std::vector<Seen>& all, std::initializer_list<UINT> messages) {
    std::vector<Seen> out;
    for (const auto& s : all) {
      for (UINT m : messages) {
        if (s.message == m) out.push_back(s);
      }
    }
    return out;
  }
};

TEST_F(WindowTest, CreationFailsWhenCreateRefusesOrDestroys) {
  create_result = -1;
  EXPECT_EQ(Create(), nullptr);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back().message, WM_DESTROY);
  create_result = 0;
  destroy_in_create = true;
  seen.clear();
  EXPECT_EQ(Create(), nullptr);
  // Exactly one: the failed creation must not destroy again a window that its own WM_CREATE
  // handler already destroyed.
  EXPECT_EQ(Only(seen, {WM_DESTROY}).size(), 1u);
}

TEST_F(WindowTest, OuterRectangleOfACaptionedWindowHoldsTheClientArea) {
  RECT r{0, 0, 1024, 640};
  AdjustWindowRectEx(&r, 0x90CB0000, FALSE, 0);
  HWND w = CreateWindowEx(0, "TEST", "t", 0x90CB0000, 10, 20, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                          nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 1024);
  EXPECT_EQ(client.bottom, 640);
  POINT p{0, 0};
  ClientToScreen(w, &p);
  // The adjusted rectangle grows outwards from 0, so its left and top are the negated border
  // sizes. With r.left at -3, the client area of a window placed at x = 10 would start at 13.
  EXPECT_EQ(p.x, 10 - r.left);
  EXPECT_EQ(p.y, 20 - r.top);
  DestroyWindow(w);
}

TEST_F(WindowTest, DestroyDropsQueuedMessagesAndStaleHandlesAreSafe) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  Pump();
  PostMessage(w, WM_USER + 1, 0, 0);
  // Cleared after the post, so the single WM_DESTROY expected below comes from DestroyWindow
  // itself and the queued message has not been delivered.
  seen.clear();
  EXPECT_TRUE(DestroyWindow(w));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_DESTROY);
  EXPECT_TRUE(Only(Pump(), {WM_USER + 1}).empty());
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
}

TEST_F(WindowTest, PostedMessagesComeBeforeInputOfTheSamePump) {
  HWND w = Create();
  Pump();
  // Injected before the post on purpose: the posted message must still overtake it.
  Inject(InputKind::Move, 5, 6);
  PostMessage(w, WM_USER + 5, 1, 2);
  auto got = Only(Pump(), {WM_USER + 5, WM_MOUSEMOVE});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_USER + 5u);
  EXPECT_EQ(got[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[1].lparam, MAKELPARAM(5, 6));
  DestroyWindow(w);
}

TEST_F(WindowTest, ClickOnAnInactiveWindowIsAnnouncedAsActivation) {
  HWND w = Create();
  Pump();
  // An argument of 0 deactivates the window, which makes the click below an activating one.
  Inject(InputKind::Activate, 0);
  Pump();
  Inject(InputKind::Move, 100, 50);
  Inject(InputKind::ButtonDown, 0);
  Inject(InputKind::ButtonUp, 0);
  auto got = Only(Pump(), {WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].message, WM_ACTIVATE);
  EXPECT_EQ(LOWORD(got[0].wparam), WA_CLICKACTIVE);
  EXPECT_EQ(got[1].message, WM_MOUSEACTIVATE);
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(got[1].lparam)), HTCLIENT);
  EXPECT_EQ(got[2].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[2].wparam, MK_LBUTTON);
  // The button events carry no position; it comes from the last Move.
  EXPECT_EQ(got[2].lparam, MAKELPARAM(100, 50));
  EXPECT_EQ(got[3].message, WM_LBUTTONUP);
  EXPECT_EQ(got[3].wparam, 0u);
  // The window is active now: the next click is a plain click.
  Inject(InputKind::ButtonDown, 0);
  EXPECT_TRUE(Only(Pump(), {WM_MOUSEACTIVATE}).empty());
  DestroyWindow(w);
}

TEST_F(WindowTest, WheelXButtonsAndLeaving) {
  HWND w = Create();
  SetForegroundWindow(w);
  Pump();
  Inject(InputKind::Wheel, 60);
  Inject(InputKind::Wheel, -240);
  Inject(InputKind::ButtonUp, 3);
  Inject(InputKind::ButtonUp, 4);
  Inject(InputKind::Move, -1, -1);
  auto got = Only(Pump(), {WM_MOUSEWHEEL, WM_XBUTTONUP, WM_MOUSEMOVE});
  ASSERT_EQ(got.size(), 5u);
  // HIWORD is unsigned, so the cast restores the sign: -240 would otherwise read as 65296.
  EXPECT_EQ(static_cast<int16_t>(HIWORD(got[0].wparam)), 60);
  EXPECT_EQ(static_cast<int16_t>(HIWORD(got[1].wparam)), -240);
  EXPECT_EQ(got[2].wparam, 0x10000u);
  EXPECT_EQ(got[3].wparam, 0x20000u);
  EXPECT_EQ(GET_X_LPARAM(got[4].lparam), -1);
  EXPECT_EQ(GET_Y_LPARAM(got[4].lparam), -1);
  DestroyWindow(w);
}

TEST_F(WindowTest, KeysCarryTheRepeatBitAndAltMakesSystemKeys) {
  HWND w = Create();
  SetForegroundWindow(w);
  Pump();
  Inject(InputKind::KeyDown, VK_RETURN);
  Inject(InputKind::KeyDown, VK_RETURN, 1);
  Inject(InputKind::KeyUp, VK_RETURN);
  Inject(InputKind::KeyDown, VK_LMENU);
  Inject(InputKind::KeyDown, VK_F4);
  auto got = Pump();
  auto keys = Only(got, {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN});
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].message, WM_KEYDOWN);
  // Bit 30 says whether the key was already down. The second Return was injected with its repeat
  // argument at 1, so there it is set.
  EXPECT_EQ(keys[0].lparam & (1 << 30), 0);
  EXPECT_NE(keys[1].lparam & (1 << 30), 0);
  EXPECT_EQ(keys[2].message, WM_KEYUP);
  EXPECT_EQ(keys[3].message, WM_SYSKEYDOWN);
  EXPECT_EQ(keys[3].wparam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(keys[4].message, WM_SYSKEYDOWN);
  EXPECT_EQ(keys[4].wparam, static_cast<WPARAM>(VK_F4));
  // Alt was never released, so it still reads as down under the general code, although the left
  // Alt key was injected.
  EXPECT_NE(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 0x8000, 0);
  DestroyWindow(w);
}

TEST_F(WindowTest, CloseButtonGoesThroughTheSystemCommandToDestroy) {
  HWND w = Create();
  Pump();
  Inject(InputKind::Close);
  auto got = Only(Pump(), {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].wparam, SC_CLOSE);
  EXPECT_EQ(got[1].message, WM_CLOSE);
  EXPECT_EQ(got[2].message, WM_DESTROY);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, ScriptedInputArrivesByLogicalTime) {
  HWND w = Create();
  SetForegroundWindow(w);
  Pump();
  std::vector<InputEvent> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript("# comment\n1010 click 3 4\n1030 post 0x500\n", events, &error)) << error;
  for (auto e : events) InjectInput(e);
  // The clock still stands at 1000, so neither event is due. Sleeping 10 and then 20 ms reaches
  // 1010 and 1030.
  EXPECT_TRUE(Only(Pump(), {WM_LBUTTONUP, 0x500}).empty());
  Sleep(10);
  EXPECT_EQ(Only(Pump(), {WM_LBUTTONUP, 0x500}).size(), 1u);
  Sleep(20);
  EXPECT_EQ(Only(Pump(), {0x500}).size(), 1u);
  EXPECT_FALSE(ParseInputScript("10 jump 1 2\n", events, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
  DestroyWindow(w);
}

TEST_F(WindowTest, CursorDisplayCounter) {
  // ShowCursor returns the new count, so one less is the count before the call. The four calls add
  // up to zero and leave the counter as it was.
  int start = ShowCursor(TRUE) - 1;
  EXPECT_EQ(ShowCursor(FALSE), start);
  EXPECT_EQ(ShowCursor(FALSE), start - 1);
  EXPECT_EQ(ShowCursor(TRUE), start);
}

TEST(MessageBox, HeadlessAnswersFromTheScriptInOrder) {
  setenv("KIRTO_TEST_MSGBOX", "2,1", 1);
  EXPECT_EQ(MessageBox(nullptr, "a", "KIRTO", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "b", "KIRTO", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "c", "KIRTO", MB_OKCANCEL), IDOK);  // past the list: the last answer
  unsetenv("KIRTO_TEST_MSGBOX");
}

}  // namespace
}  // namespace kirto::platform

namespace kirto::platform {
namespace {

TEST_F(WindowTest, PaintAndQuitRespectTheMessageFilter) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  InvalidateRect(w, nullptr, FALSE);
  PostQuitMessage(3);
  MSG msg;
  // Neither pending message lies in this range, so the call finds nothing and must also leave both
  // in place for the filtered calls below.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, w);
  DestroyWindow(w);
}

}  // namespace
}  // namespace kirto::platform
