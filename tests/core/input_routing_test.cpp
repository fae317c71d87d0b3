// The real window procedure and main loop on assembled scenarios, driven by injected input
// under the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/messages.h"
#include "core/startup.h"
#include "core/window_proc.h"
#include "fixture/game_folder.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/event_hooks.h"
#include "script/script_harness.h"

namespace kirto {
namespace {

using platform::InputEvent;
using platform::InputKind;

// The virtual clock starts here, and the times given to At are offsets from it.
constexpr platform::DWORD kStart = 100000;
// Nothing a test does lasts this long; a scenario still waiting then is closed.
constexpr platform::DWORD kGiveUp = 60000;

// The meaning of a, b and c depends on the kind: x and y for a move, the button number for a
// button, the key and a repeat mark of 1 for a key press, the signed distance for the wheel, and
// the message with its first parameter for a post.
InputEvent At(platform::DWORD ms, InputKind kind, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
  InputEvent e;
  e.time = kStart + ms;
  e.kind = kind;
  e.a = a;
  e.b = b;
  e.c = c;
  return e;
}
// The three events share one time and rely on their order. Button 0 is the left one and 1 the
// right.
std::vector<InputEvent> Click(platform::DWORD ms, int button = 0) {
  return {At(ms, InputKind::Move, 200, 100), At(ms, InputKind::ButtonDown, button), At(ms, InputKind::ButtonUp, button)};
}
std::vector<InputEvent> Key(platform::DWORD ms, int vk) { return {At(ms, InputKind::KeyDown, vk), At(ms, InputKind::KeyUp, vk)}; }
std::vector<InputEvent> operator+(std::vector<InputEvent> a, const std::vector<InputEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class InputRouting : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    old_folder_ = std::filesystem::current_path();
    // Shutdown writes into the working folder's save folder: keep it in a folder of our own.
    std::filesystem::current_path(game_.path());
    platform::UseVirtualClock(true, kStart);
    platform::ClearInjectedInput();
    // A key left down by an earlier test, such as Ctrl, would otherwise act in this one.
    for (int vk = 1; vk < 256; ++vk) platform::SetKeyStateForTest(vk, false);
    GetSystemSettings() = SystemSettings{};
    ApplyDefaultSettings(1024, 768);
    // Cleared after the defaults are applied, so that a test starts with no message option unless
    // it sets one itself.
    GetSystemSettings().messageOptionFlags = 0;
    AdvanceModeFlags = 0;
  }
  // The working folder is restored here, while game_ still exists; members are destroyed only
  // after TearDown.
  void TearDown() override {
    platform::ClearInjectedInput();
    platform::UseVirtualClock(false);
    std::filesystem::current_path(old_folder_);
    AdvanceModeFlags = 0;
    ScriptTest::TearDown();
  }

  // Creates the main window on the scenario, as start-up does, and runs the main loop
  // with the events until the window is destroyed. False when the scenario had to be
  // closed because it was still waiting after kGiveUp ms.
  bool Run(std::string_view source, const std::vector<InputEvent>& events) {
    if (!testing::LoadSource(source, &assembler_)) {
      // ADD_FAILURE with a return is used because the ASSERT macros work only in functions that
      // return void.
      ADD_FAILURE() << "the scenario did not assemble: " << assembler_.error();
      return false;
    }
    platform::WNDCLASSEX wc;
    wc.lpfnWndProc = MainWindowProc;
    wc.lpszClassName = kWindowClassName;
    platform::RegisterClassEx(wc);
    platform::HWND window = platform::CreateWindowEx(0, kWindowClassName, "", kMainWindowStyle, 0, 0, 1030, 666,
                                                     nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
      ADD_FAILURE() << "no window";
      return false;
    }
    // The frames are counted from the window's creation.
    for (InputEvent e : events) {
      // A test may call Run twice, and by then the clock has moved on. If it stands at 100400, an
      // event given as 300 ms becomes due at 100700 instead of lying in the past.
      e.time += platform::timeGetTime() - kStart;
      platform::InjectInput(e);
    }
    // The safety net: a close message due kGiveUp ms from now ends a scenario that would wait
    // forever. At adds kStart itself, so it is taken off the current time first.
    platform::InjectInput(At(platform::timeGetTime() - kStart + kGiveUp, InputKind::Post,
                             static_cast<int64_t>(kWindowMessageCloseNow)));
    started_ = platform::timeGetTime();
    RunMainLoop(window);
    // From here on ended_ holds the length of the run in milliseconds, not a point in time.
    ended_ = platform::timeGetTime() - started_;
    // The class is registered anew by the next Run, so it is removed here.
    platform::UnregisterClass(kWindowClassName);
    return ended_ < kGiveUp;
  }

  fixture::GameFolder game_;
  std::filesystem::path old_folder_;
  fixture::ScenarioAssembler assembler_;
  platform::DWORD started_ = 0;
  platform::DWORD ended_ = 0;
};

// Each scenario notes the real time its wait took in v1[0].
constexpr const char* kClickWait = R"(
    stamp
    clickwait 0
    elapsed 0
    set v1[0] res
    quit
)";

TEST_F(InputRouting, AClickEndsAClickWait) {
  ASSERT_TRUE(Run(kClickWait, Click(500)));
  // Game(0) reads v1[0], the time from stamp to the end of the wait. The bounds allow 20 ms either
  // side of the click at 500.
  EXPECT_GE(Game(0), 480);
  EXPECT_LE(Game(0), 520);
}

// If A or Tab advanced, the wait would end near 200 or 300 ms and miss the lower bound of 380.
TEST_F(InputRouting, EnterAndSpaceAdvanceAndOtherKeysDoNot) {
  ASSERT_TRUE(Run(kClickWait, Key(200, 'A') + Key(300, platform::VK_TAB) + Key(400, platform::VK_RETURN)));
  EXPECT_GE(Game(0), 380);
  EXPECT_LE(Game(0), 420);
  ASSERT_TRUE(Run(kClickWait, Key(300, platform::VK_SPACE)));
  EXPECT_GE(Game(0), 280);
  EXPECT_LE(Game(0), 320);
}

// One press and two repeats must serve three waits. If repeats did not count, the second wait
// would last until the give-up message and Run would return false.
TEST_F(InputRouting, HeldEnterRepeatsTheAdvance) {
  ASSERT_TRUE(Run(R"(
      clickwait 0
      inc v1[1]
      clickwait 0
      inc v1[1]
      clickwait 0
      inc v1[1]
      quit
  )", {At(100, InputKind::KeyDown, platform::VK_RETURN), At(200, InputKind::KeyDown, platform::VK_RETURN, 1),
       At(300, InputKind::KeyDown, platform::VK_RETURN, 1)}));
  EXPECT_EQ(Game(1), 3);
}

TEST_F(InputRouting, TheActivationClickDoesNotAdvance) {
  // The window is made inactive at 100 ms, so the click at 200 activates it and the one at 600
  // ends the wait. The vector type is spelled out because a braced list cannot be an operand of +.
  ASSERT_TRUE(Run(kClickWait, std::vector<InputEvent>{At(100, InputKind::Activate, 0)} + Click(200) + Click(600)));
  EXPECT_GE(Game(0), 580) << "the click that activated the window did not count";
  EXPECT_LE(Game(0), 620);
}

TEST_F(InputRouting, AHookAtTheCurrentLevelIsCalledAndReturnsIntoTheWait) {
  // The hook counts itself and, the third time, takes itself away; the fourth click then
  // ends the click wait.
  ASSERT_TRUE(Run(R"(
      hook 0 onclick
      clickwait 0
      set v1[2] v1[1]
      quit
    onclick:
      inc v1[1]
      set res v1[1]
      lt res 3
      jz res unhook
      ret
    unhook:
      hook 0 0
      ret
  )", Click(100) + Click(200) + Click(300) + Click(400)));
  EXPECT_EQ(Game(1), 3);
  // v1[2] is copied from v1[1] once the wait is over. Had the first hooked click also ended the
  // wait, it would hold 1.
  EXPECT_EQ(Game(2), 3) << "the click wait outlived three hook calls";
}

// The hook is set at level 0 and levelcall moves the wait to level 1. The right click at 100 ms
// therefore finds no hook, and the left click at 200 ends the wait.
TEST_F(InputRouting, HooksBelongToTheirLevel) {
  // At level 1 the level-0 hook is not called: the right click has no hook there.
  ASSERT_TRUE(Run(R"(
      hook 1 onright
      levelcall inner
      quit
    inner:
      clickwait 0
      set v1[3] 1
      retlevel
    onright:
      inc v1[1]
      ret
  )", Click(100, 1) + Click(200)));
  EXPECT_EQ(Game(1), 0);
  EXPECT_EQ(Game(3), 1);
}

// One wheel event makes one call, whatever its distance: 120 and 240 call away twice in all. 60 is
// short of a notch of 120 and goes to toward, which with -120 makes two calls there as well.
// Buttons 3 and 4 reach hooks 10 and 11, and Escape ends the halt through hook 7.
TEST_F(InputRouting, TheWheelHooksByDirectionAndXButtonsByNumber) {
  ASSERT_TRUE(Run(R"(
      hook 8 away
      hook 9 toward
      hook 10 x1
      hook 11 x2
      hook 7 esc
      halt
    away:
      inc v1[1]
      ret
    toward:
      inc v1[2]
      ret
    x1:
      inc v1[3]
      ret
    x2:
      inc v1[4]
      ret
    esc:
      quit
  )", {At(100, InputKind::Wheel, 120), At(110, InputKind::Wheel, 240), At(120, InputKind::Wheel, 60),
       At(130, InputKind::Wheel, -120), At(140, InputKind::ButtonDown, 3), At(141, InputKind::ButtonUp, 3),
       At(150, InputKind::ButtonDown, 4), At(151, InputKind::ButtonUp, 4), At(160, InputKind::KeyDown, platform::VK_ESCAPE)}));
  EXPECT_EQ(Game(1), 2);
  EXPECT_EQ(Game(2), 2) << "60 is no whole notch away";
  EXPECT_EQ(Game(3), 1);
  EXPECT_EQ(Game(4), 1);
}

TEST_F(InputRouting, PagingKeysAreRecordedAndHandledOncePerPass) {
  // Held Home is taken once; held Page Down repeats.
  ASSERT_TRUE(Run(R"(
      hook 17 home
      hook 16 pagedown
      hook 14 space
      halt
    home:
      inc v1[1]
      ret
    pagedown:
      inc v1[2]
      ret
    space:
      quit
  )", {At(100, InputKind::KeyDown, platform::VK_HOME), At(200, InputKind::KeyDown, platform::VK_HOME, 1),
       At(300, InputKind::KeyDown, platform::VK_HOME, 1), At(400, InputKind::KeyUp, platform::VK_HOME),
       At(500, InputKind::KeyDown, platform::VK_NEXT), At(600, InputKind::KeyDown, platform::VK_NEXT, 1),
       At(700, InputKind::KeyDown, platform::VK_NEXT, 1), At(800, InputKind::KeyDown, platform::VK_SPACE)}));
  // Home was down from 100 to 400 ms with two repeats, yet counts once, while the same pattern of
  // Page Down counts three times.
  EXPECT_EQ(Game(1), 1);
  EXPECT_EQ(Game(2), 3);
}

// Ctrl goes down at 300 ms and ends the first wait. The timer then runs to about 600, past the
// release at 400, so the second wait starts with Ctrl up and lasts until the click at 1000, about
// 400 ms.
TEST_F(InputRouting, TheSkipKeyEndsClickWaits) {
  ASSERT_TRUE(Run(R"(
      stamp
      clickwait 0
      elapsed 0
      set v1[0] res
      stamp
      timer 300             ; the real clock: Ctrl is let go meanwhile
      stamp
      clickwait 0
      elapsed 0
      set v1[1] res
      quit
  )", std::vector<InputEvent>{At(300, InputKind::KeyDown, platform::VK_LCONTROL),
                              At(400, InputKind::KeyUp, platform::VK_LCONTROL)} +
          Click(1000)));
  EXPECT_GE(Game(0), 280) << "held Ctrl ended the first wait";
  EXPECT_LE(Game(0), 340);
  EXPECT_GE(Game(1), 350) << "the second waited for the click";
  EXPECT_LE(Game(1), 420);
}

// The first click cuts the 5000 ms wait at 300. The timer starts there and the click at 600 falls
// inside it, but it still lasts its full 2000 ms.
TEST_F(InputRouting, AClickShortensATimedWaitButNotTheTimer) {
  ASSERT_TRUE(Run(R"(
      stamp
      wait 5000
      elapsed 0
      set v1[0] res
      stamp
      timer 2000
      elapsed 0
      set v1[1] res
      quit
  )", Click(300) + Click(600)));
  EXPECT_GE(Game(0), 280);
  EXPECT_LE(Game(0), 320);
  EXPECT_GE(Game(1), 2000) << "the real-clock timer lasts";
  EXPECT_LE(Game(1), 2040);
}

// The second raw command leaves the state of auto mode in res. With options 0 the click ends the
// wait and the mode stays on, giving 1; with option 2 the same click also stops the mode, giving
// 0.
TEST_F(InputRouting, AClickThatEndsAWaitStopsTheModesTheOptionsName) {
  constexpr const char* kAutoThenWait = R"(
      0x00300201            ; auto mode on
      wait 5000
      0x00300101
      set v1[0] res
      quit
  )";
  for (uint32_t options : {0u, 2u}) {
    GetSystemSettings().messageOptionFlags = options;
    ASSERT_TRUE(Run(kAutoThenWait, Click(300)));
    EXPECT_LT(ended_, 400u) << "the click ended the wait";
    EXPECT_EQ(Game(0), options == 2 ? 0 : 1) << options;
  }
}

// 0x111 is WM_COMMAND and 40004 its command number. The wait of 100000 ms is longer than kGiveUp,
// so v1[0] can become 1 in time only if skipping cuts it short.
TEST_F(InputRouting, TheSkipCommandAndTheCloseMessageComeFromInside) {
  // 40004 starts skipping read text: the long wait ends at once; 0x500 then closes
  // without asking.
  ASSERT_TRUE(Run(R"(
      wait 100000
      set v1[0] 1
      halt
  )", {At(100, InputKind::Post, 0x111, 40004), At(200, InputKind::Post, kWindowMessageCloseNow)}));
  EXPECT_EQ(Game(0), 1);
  EXPECT_LT(ended_, 300u);
}

TEST_F(InputRouting, AFullCallStackDropsTheClickAndSaysSoOnce) {
  ::testing::internal::CaptureStderr();
  // The result is kept and asserted after the captured text is fetched. A failing ASSERT_TRUE here
  // would leave the test with stderr still captured.
  bool ended = Run(R"(
      hook 0 onclick
    deeper:
      inc v1[0]
      set res v1[0]
      lt res 256
      jz res full
      call deeper          ; 255 frames
    full:
      clickwait 1000
      set v1[2] 1
      quit
    onclick:
      inc v1[1]
      ret
  )", Click(200) + Click(400));
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  // v1[0] reaches 256 after 255 calls, which leaves no room for the hook's frame. Both clicks meet
  // the full stack, so the single report checked below covers two failed calls.
  EXPECT_EQ(Game(1), 0) << "the hook could not be called";
  EXPECT_EQ(Game(2), 1) << "the click wait timed out";
  // The message in CP932 bytes. The last literal is split because a hex escape takes in every hex
  // digit that follows, and B is one.
  std::string text = platform::Cp932ToUtf8("SCRIPT : \x8AK\x91w\x82\xAA\x90[\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B");
  // Confirms the conversion first, so that a failed search below points at the report and not at
  // the byte string.
  EXPECT_EQ(text, "SCRIPT : 階層が深すぎます。");
  size_t first = err.find(text);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(text, first + 1), std::string::npos) << "reported once:\n" << err;
}

// The 255 calls succeed and levelcall would need one frame more. It fails and ends the scenario,
// so v1[1] stays 0 and the run finishes without input, well before the give-up message.
TEST_F(InputRouting, AFullStackFailsTheLevelCallAndTheReportComesFirst) {
  ::testing::internal::CaptureStderr();
  bool ended = Run(R"(
    deeper:
      inc v1[0]
      set res v1[0]
      lt res 256
      jz res full
      call deeper
    full:
      levelcall inner      ; the 256th frame: the scenario ends
      set v1[1] 1
      quit
    inner:
      retlevel
  )", {});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_EQ(Game(1), 0);
  EXPECT_NE(err.find(platform::Cp932ToUtf8("SCRIPT : \x8AK\x91w")), std::string::npos) << err;
}

}  // namespace
}  // namespace kirto
