// Window state: the pauses of a dialog and of a deactivated window and how they nest, and
// the placement of the window on the way back from full screen.
#include "core/display_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frame_clock.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/window_proc.h"
#include "core/window_state.h"
#include "graphics/render/render_fixture.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "sound/sound_thread.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using namespace platform;
using Log = std::vector<std::string>;

Log request_log;

void Note(const char* what, int on) { request_log.push_back(std::string(what) + (on ? " on" : " off")); }

constexpr WindowPauseRequests kLoggedRequests{
    [](int32_t mode, int32_t on) { Note(mode == 1 ? "music" : "music?", on); },
    [](int32_t on) { Note("effects", on); },
    [](int32_t on) -> int32_t {
      Note("all sound", on);
      return 1;
    },
    [](int32_t on) -> int32_t {
      Note("mute", on);
      return 1;
    },
    [](int on) { Note("movies", on); },
    [](int on) { Note("cursor", on); },
    [](bool on) { Note("clock", on); },
};

// The log since the last call.
Log Take() {
  Log taken;
  taken.swap(request_log);
  return taken;
}

class WindowPauses : public ::testing::Test {
 protected:
  void SetUp() override {
    GetSystemSettings() = SystemSettings{};
    support::ResetPlayerState();
    request_log.clear();
    SetWindowPauseRequests(&kLoggedRequests);
  }
  void TearDown() override {
    SetWindowPauseRequests(nullptr);
    ResetWindowPauseState();
    GetSystemSettings() = SystemSettings{};
    PauseFlag = 0;
    WindowActiveFlag = 1;
  }
  static void SetOptions(uint32_t options, bool full_screen = false) {
    GetSystemSettings().activityOptions = options;
    if (full_screen) GetSystemSettings().configFlags |= kConfigFullScreen;
  }
};

TEST_F(WindowPauses, ASecondDeactivationPausesNothingMoreAndOneActivationResumesOnce) {
  struct Case {
    bool full_screen;
    Log resume;
  } cases[] = {
      {false, {"mute off", "movies off", "all sound off", "clock off"}},
      {true, {"mute off", "clock off", "all sound off", "movies off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full_screen ? "full screen" : "window");
    SetUp();
    SetOptions(kActivityPauseInactive | kActivityMuteInactive, c.full_screen);
    OnActivate(0);
    EXPECT_EQ(Take(), (Log{"mute on", "movies on", "all sound on", "clock on"}));
    EXPECT_EQ(WindowActiveFlag, 0);
    OnActivate(0);
    // Even with the window marked active again by someone else, what is held is not
    // requested a second time.
    WindowActiveFlag = 1;
    OnActivate(0x10000);  // only the low half counts: a deactivation
    EXPECT_EQ(Take(), Log{});
    OnActivate(1);
    EXPECT_EQ(Take(), c.resume);
    EXPECT_EQ(WindowActiveFlag, 1);
    OnActivate(1);
    WindowActiveFlag = 0;
    OnActivate(1);
    EXPECT_EQ(Take(), Log{}) << "nothing left to resume";
    TearDown();
  }
}

TEST_F(WindowPauses, ADialogAndADeactivationNestEitherWayWithoutDoubleResumes) {
  SetOptions(kActivityPauseInactive);
  // The dialog first, the deactivation inside it, the dialog ends first.
  PauseForDialog(1);
  EXPECT_EQ(Take(), (Log{"cursor on", "music on", "effects on", "movies on", "clock on"}));
  EXPECT_EQ(PauseFlag, 1);
  PauseForDialog(1);
  OnActivate(0);
  EXPECT_EQ(Take(), Log{"all sound on"}) << "the voices are the one thing not yet paused";
  PauseForDialog(0);
  EXPECT_EQ(Take(), Log{"cursor off"}) << "the window is still inactive";
  EXPECT_EQ(PauseFlag, 0);
  PauseForDialog(0);
  OnActivate(1);
  EXPECT_EQ(Take(), (Log{"movies off", "all sound off", "music off", "effects off", "clock off"}));

  // The deactivation first, the dialog inside it, the activation comes first.
  OnActivate(0);
  EXPECT_EQ(Take(), (Log{"movies on", "all sound on", "clock on"}));
  PauseForDialog(1);
  EXPECT_EQ(Take(), Log{"cursor on"});
  OnActivate(1);
  EXPECT_EQ(Take(), Log{}) << "the dialog still holds everything";
  EXPECT_EQ(WindowActiveFlag, 1);
  PauseForDialog(0);
  EXPECT_EQ(Take(), (Log{"cursor off", "all sound off", "movies off", "clock off"}));
}

TEST_F(WindowPauses, ClearOptionsChangeOnlyTheActiveFlag) {
  SetOptions(0);
  OnActivate(0);
  EXPECT_EQ(WindowActiveFlag, 0);
  OnActivate(1);
  EXPECT_EQ(Take(), Log{});
  EXPECT_EQ(WindowActiveFlag, 1);
}

// With the real requests: the sound thread's requests arrive in this thread's queue, and
// the loop's idle test and the frame clock show whether frames keep stepping.
TEST_F(WindowPauses, MutedInactiveWindowKeepsSteppingAndPausedOneIdles) {
  SetWindowPauseRequests(nullptr);
  AttachSoundThreadToCaller();
  auto posted = [] {
    Log log;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      log.push_back(std::to_string(msg.message) + ":" + std::to_string(static_cast<uint32_t>(msg.lParam)));
    return log;
  };
  posted();
  const std::string mute_on = std::to_string(kSoundMuteAll) + ":1", mute_off = std::to_string(kSoundMuteAll) + ":0";
  const std::string pause_on = std::to_string(kSoundPauseAll) + ":1", pause_off = std::to_string(kSoundPauseAll) + ":0";

  SetOptions(kActivityMuteInactive);
  OnActivate(0);
  OnActivate(0);
  EXPECT_EQ(posted(), Log{mute_on});
  EXPECT_EQ(IsLoopIdle(nullptr), 0) << "frames keep stepping, silently";
  EXPECT_EQ(GetFrameClock().paused, 0);
  OnActivate(1);
  EXPECT_EQ(posted(), Log{mute_off});

  SetOptions(kActivityPauseInactive);
  OnActivate(0);
  OnActivate(0);
  EXPECT_EQ(posted(), Log{pause_on});
  EXPECT_EQ(IsLoopIdle(nullptr), 2);
  EXPECT_EQ(GetFrameClock().paused, 1);
  OnActivate(1);
  EXPECT_EQ(posted(), Log{pause_off});
  EXPECT_EQ(GetFrameClock().paused, 0);
  DetachSoundThreadFromCaller();
}

int32_t Pack(int32_t x, int32_t y) { return static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (y & 0xFFFF)); }

// The window's moves go to the player's window procedure, as in the player, so that its
// handling of the switch's own moves takes part.
LRESULT ForwardingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_MOVE || m == kWindowMessageToggleFullScreen) return MainWindowProc(w, m, wp, lp);
  return DefWindowProc(w, m, wp, lp);
}

class WindowPlacement : public testrender::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    support::ResetPlayerState();
    SetDesktop(1920, 1080);
    static bool registered = [] {
      WNDCLASSEX wc;
      wc.lpfnWndProc = ForwardingProc;
      wc.lpszClassName = "KIRTODISPLAYMODETEST";
      return RegisterClassEx(wc);
    }();
    ASSERT_TRUE(registered);
  }
  void TearDown() override {
    // The switch leaves the procedure ignoring the next windowed move; a move uses that up,
    // so that later tests start without it.
    GetSystemSettings().configFlags &= ~kConfigFullScreen;
    MainWindowProc(nullptr, WM_MOVE, 0, 0);
    RenderTest::TearDown();
  }
  // The main window as window creation leaves it, at the outer corner (x, y) or in full
  // screen over the desktop.
  HWND MakeMainWindow(bool full_screen, int x = 0, int y = 0) {
    SystemSettings& s = GetSystemSettings();
    s.fullScreenMode = 1;
    RECT outer{0, 0, kScreenWidth, kScreenHeight};
    AdjustWindowRectEx(&outer, kMainWindowStyle, FALSE, 0);
    window_ = CreateWindowEx(0, "KIRTODISPLAYMODETEST", "", kMainWindowStyle, x, y, outer.right - outer.left,
                             outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
    if (full_screen && window_ != nullptr) {
      s.configFlags |= kConfigFullScreen;
      SetWindowLong(window_, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
      SetWindowPos(window_, HWND_TOPMOST, 0, 0, 1920, 1080, SWP_SHOWWINDOW);
    }
    return window_;
  }
  void Toggle() { SendMessage(window_, kWindowMessageToggleFullScreen, 0, 0); }
  static RECT Outer(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
};

TEST_F(WindowPlacement, BackToTheWindowKeepsAStoredPlaceUnlessItIsOffTheDesktop) {
  const int32_t centred = Pack((1920 - 1024) / 2, (1080 - 640) / 2);
  struct Case {
    int x, y;
    int32_t expected;
  } cases[] = {
      {-500, 100, Pack(-500, 100)},  // partly off to the left: kept
      {-1024, 0, Pack(-1024, 0)},
      {-1025, 0, centred},
      {-1100, 100, centred},
      {100, -1, centred},
      {1919, 1079, Pack(1919, 1079)},
      {1920, 10, centred},
      {10, 1080, centred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    ASSERT_NE(MakeMainWindow(true), nullptr);
    GetSystemSettings().windowPosition = Pack(c.x, c.y);
    Toggle();
    EXPECT_EQ(GetSystemSettings().windowPosition, c.expected);
    RECT r = Outer(window_);
    EXPECT_EQ(Pack(r.left, r.top), c.expected);
    EXPECT_EQ(GetWindowLong(window_, GWL_STYLE), static_cast<LONG>(kMainWindowStyle));
    EXPECT_EQ(GetSystemSettings().configFlags & kConfigFullScreen, 0u);
    DestroyWindow(window_);
    window_ = nullptr;
  }
}

TEST_F(WindowPlacement, WindowToFullScreenAndBackLeavesTheStoredPlaceAlone) {
  ASSERT_NE(MakeMainWindow(false, 300, 200), nullptr);
  GetSystemSettings().windowPosition = Pack(300, 200);
  const RECT before = Outer(window_);
  Toggle();
  RECT full = Outer(window_);
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.right - full.left, 1920);
  EXPECT_EQ(full.bottom - full.top, 1080);
  EXPECT_NE(GetSystemSettings().configFlags & kConfigFullScreen, 0u);
  EXPECT_EQ(GetSystemSettings().windowPosition, Pack(300, 200));
  Toggle();
  RECT after = Outer(window_);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(GetSystemSettings().windowPosition, Pack(300, 200));
  EXPECT_FALSE(IsIconic(window_));
}

TEST_F(WindowPlacement, AFailedResetOnTheWayBackMinimisesTheWindow) {
  ASSERT_NE(MakeMainWindow(true), nullptr);
  GetSystemSettings().windowPosition = Pack(300, 200);
  ASSERT_EQ(StartupGraphics(window_, "probe", kRenderModeFullScreen), 1);
  gfxtest::Knobs().failing_device_calls = {2};  // the creation was the first
  Toggle();
  EXPECT_TRUE(IsIconic(window_));
  EXPECT_EQ(GetSystemSettings().windowPosition, Pack(300, 200));
}

}  // namespace
}  // namespace kirto
