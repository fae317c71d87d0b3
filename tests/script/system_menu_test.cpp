// The system menu on a real call stack and interpreter, with a stand-in for the backlog
// screen (which reports the height of its column): opening a level up behind the marker
// frame, the idle stream, the ways it closes, and the opens it refuses.
#include "script/system_menu.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/startup.h"
#include "platform/clock.h"
#include "script/frame_step.h"
#include "script/script_harness.h"
#include "ui/backlog_screen.h"
#include "ui/button_set.h"
#include "ui/message_window.h"
#include "ui/slider.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;

constexpr const char* kScenario = R"(
    0x80030101
    set v1[0] 1
    quit
  back:
    ret
  close:
    0x80030501
    ret
)";

struct Screen {
  int32_t height = 0;
  int32_t openedAt = -1;
  CButton* owner = nullptr;
  int closes = 0;
  CScrollBar slider;
};
Screen* screen = nullptr;

class SystemMenuTest : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    platform::UseVirtualClock(true, 1000);
    screen = &screen_;
    BacklogScreenCalls calls;
    calls.open = [](CButton* owner, int32_t level) {
      screen->owner = owner;
      screen->openedAt = level;
      return screen->height;
    };
    calls.close = [] { ++screen->closes; };
    calls.slider = [] { return &screen->slider; };
    SetBacklogScreenCalls(calls);
  }
  void TearDown() override {
    ResetSystemMenu();
    SetBacklogScreenCalls({});
    screen = nullptr;
    platform::UseVirtualClock(false);
    ScriptTest::TearDown();
  }
  // A fresh game on the scenario, its message window shown.
  void Load() {
    assembler_ = std::make_unique<fixture::ScenarioAssembler>();
    ASSERT_TRUE(LoadSource(kScenario, assembler_.get()));
    ShowMessageLayer(1, 0, 0);
  }
  // Loads the scenario and runs it into the menu.
  void Open(int32_t height) {
    screen_.height = height;
    Load();
    EXPECT_FALSE(RunToWait());
  }
  uint32_t Label(const char* name) const { return assembler_->LabelOffset(name); }
  // The offset of the instruction after the opening one.
  static uint32_t AfterOpen() { return GetScriptStart() + 4; }

  Screen screen_;
  std::unique_ptr<fixture::ScenarioAssembler> assembler_;
};

TEST_F(SystemMenuTest, ASliderDeletedWhileTheMenuIsOpenIsForgotten) {
  BacklogScreenCalls calls;
  calls.open = [](CButton*, int32_t) { return 700; };
  SetBacklogScreenCalls(calls);
  Load();
  SetBacklogSetup(BacklogSetup{1, 0, 50, 3, -1, -1});
  ASSERT_NE(CreateScrollBar(3, 0), nullptr);
  EXPECT_FALSE(RunToWait());
  ASSERT_TRUE(IsSystemMenuOpen());
  EXPECT_EQ(GetBacklogSlider(), GetScrollBar(3));
  DeleteScrollBar(3);
  EXPECT_EQ(GetBacklogSlider(), nullptr);
  CloseSystemMenu();  // hides no freed slider
  EXPECT_FALSE(IsSystemMenuOpen());
  SetBacklogSetup(BacklogSetup{});
}

TEST_F(SystemMenuTest, RunsALevelUpBehindTheMarkerAndResumesAfterTheOpening) {
  for (int32_t height : {700, 640}) {
    Open(height);
    ASSERT_TRUE(IsSystemMenuOpen()) << height;
    EXPECT_EQ(UiLevel, 1);
    EXPECT_EQ(GetSystemMenuLevel(), 1);
    EXPECT_EQ(screen_.openedAt, 1);
    ASSERT_NE(GetSystemMenuButtonSet(), nullptr);
    EXPECT_EQ(screen_.owner, GetSystemMenuButtonSet());
    EXPECT_EQ(GetSystemMenuButtonSet()->GetLevel(), 1);
    EXPECT_EQ(ShowMessageLayer(0, 0, 1), 0) << "the window hides for the menu";
    // Only a column taller than the screen scrolls.
    EXPECT_EQ(GetBacklogSlider(), height > 640 ? &screen_.slider : nullptr) << height;

    ASSERT_EQ(GetCallStackDepth(), 2);
    EXPECT_EQ(GetCallFrame(0)->returnOffset, static_cast<int32_t>(AfterOpen()));
    EXPECT_EQ(GetCallFrame(0)->level, 0);
    const CallFrame* marker = GetCallFrame(1);
    EXPECT_EQ(marker->returnOffset, kMarkerReturnOffset);
    EXPECT_EQ(marker->waitState, kWaitSystemMenuClose);
    EXPECT_EQ(marker->buttonSetWord, 0);
    EXPECT_EQ(marker->level, 0);

    // The idle stream keeps drawing frames and never reaches the scenario.
    for (int32_t t = 1000; t < 1200; t += 17) {
      StepFrame(t, 0);
      EXPECT_FALSE(RunToWait());
      EXPECT_GE(ProgramCounter, GetIdleStreamStart());
    }
    EXPECT_EQ(Game(0), 0);

    CloseSystemMenu();
    EXPECT_FALSE(IsSystemMenuOpen());
    EXPECT_EQ(UiLevel, 0);
    EXPECT_EQ(GetCallStackDepth(), 0);
    EXPECT_EQ(ProgramCounter, AfterOpen());
    EXPECT_EQ(GetSystemMenuButtonSet(), nullptr);
    EXPECT_EQ(GetBacklogSlider(), nullptr);
    EXPECT_EQ(screen_.closes, 1);
    EXPECT_EQ(ShowMessageLayer(0, 0, 1), 1) << "and shows again";
    RunToWait();
    EXPECT_EQ(Game(0), 1);
    screen_.closes = 0;
  }
}

// A return inside the menu pops the marker: its wait closes the menu at the next frame.
// The close commands run from the menu's own code (a hook, say) do the same at once.
TEST_F(SystemMenuTest, AReturnIntoTheMarkerAndTheCloseCommandsResumeAfterTheOpening) {
  Open(700);
  ProgramCounter = Label("back");
  WaitState = kWaitNone;
  EXPECT_FALSE(RunToWait());
  EXPECT_EQ(WaitState, kWaitSystemMenuClose);
  EXPECT_EQ(UiLevel, 0);
  StepFrame(1000, 0);
  EXPECT_FALSE(IsSystemMenuOpen());
  EXPECT_EQ(ProgramCounter, AfterOpen());
  EXPECT_EQ(WaitState, kWaitNone);
  EXPECT_EQ(GetCallStackDepth(), 0);
  RunToWait();
  EXPECT_EQ(Game(0), 1);

  Open(700);
  // A hook called in the idle stream: its frame above the marker goes too.
  ASSERT_TRUE(PushCallFrame(static_cast<int32_t>(GetIdleStreamStart()), kWaitRedrawThenRun, 0, 1));
  ProgramCounter = Label("close");
  WaitState = kWaitNone;
  RunToWait();
  EXPECT_FALSE(IsSystemMenuOpen());
  EXPECT_EQ(Game(0), 1) << "the scenario went on after the opening";
  EXPECT_EQ(GetCallStackDepth(), 0);
  EXPECT_EQ(UiLevel, 0);

  // With the menu shut the close commands do nothing.
  ProgramCounter = Label("close");
  WaitState = kWaitNone;
  Game(0) = 0;
  RunToWait();
  EXPECT_EQ(GetCallStackDepth(), 0) << "the ret after it found nothing to pop";
  EXPECT_EQ(Game(0), 0);
}

// An emptied stack has no frame to go back to: the scenario starts over rather than the
// idle stream running for ever.
TEST_F(SystemMenuTest, ClosingWithoutTheMarkerStartsTheScenarioOver) {
  Open(700);
  ResetCallStack();
  CloseSystemMenu();
  EXPECT_FALSE(IsSystemMenuOpen());
  EXPECT_EQ(ProgramCounter, GetScriptStart());
  EXPECT_EQ(WaitState, kWaitNone);
  EXPECT_EQ(UiLevel, 0);

  // The marker without the frame below it.
  Open(700);
  ASSERT_EQ(GetCallStackDepth(), 2);
  int32_t wait = 0, level = 0, buttons = 0;
  PopCallFrame(&wait, &level, &buttons);
  PopCallFrame(&wait, &level, &buttons);
  ASSERT_TRUE(PushCallFrame(kMarkerReturnOffset, kWaitSystemMenuClose, 0, 0));
  CloseSystemMenu();
  EXPECT_EQ(ProgramCounter, GetScriptStart());
  EXPECT_EQ(GetCallStackDepth(), 0);
}

TEST_F(SystemMenuTest, AMenuThatCannotOpenLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    int32_t height;
    int32_t level;
    int32_t frames;  // pushed before
    int closes;
  } cases[] = {
      {"no backlog", 0, 0, 0, 0},
      {"the top level", 700, 4, 0, 0},
      {"no room for either frame", 700, 0, kMaxCallFrames, 1},
      {"no room for the marker", 700, 0, kMaxCallFrames - 1, 1},
      {"a level below the top", 700, 3, 0, -1},
  };
  for (const Case& c : cases) {
    screen_.height = c.height;
    screen_.closes = 0;
    Load();
    UiLevel = c.level;
    for (int32_t i = 0; i < c.frames; ++i) ASSERT_TRUE(PushCallFrame(static_cast<int32_t>(AfterOpen()), 0, 0, 0));
    RunToWait();
    if (c.closes < 0) {
      EXPECT_TRUE(IsSystemMenuOpen()) << c.what;
      EXPECT_EQ(GetSystemMenuLevel(), 4) << c.what;
      CloseSystemMenu();
      EXPECT_EQ(UiLevel, 3) << c.what;
      continue;
    }
    EXPECT_FALSE(IsSystemMenuOpen()) << c.what;
    EXPECT_EQ(Game(0), 1) << c.what << ": the scenario went on after the opening";
    EXPECT_EQ(UiLevel, c.level) << c.what;
    EXPECT_EQ(GetCallStackDepth(), c.frames) << c.what;
    EXPECT_EQ(GetSystemMenuButtonSet(), nullptr) << c.what;
    EXPECT_EQ(screen_.closes, c.closes) << c.what;
    EXPECT_EQ(ShowMessageLayer(0, 0, 1), 1) << c.what << ": the window is shown as before";
    Game(0) = 0;
  }
}

TEST_F(SystemMenuTest, TheInterpretersResetForgetsTheMenu) {
  Open(700);
  ASSERT_TRUE(IsSystemMenuOpen());
  ResetInterpreter();
  EXPECT_FALSE(IsSystemMenuOpen());
  EXPECT_EQ(GetSystemMenuButtonSet(), nullptr);
  EXPECT_EQ(GetBacklogSlider(), nullptr);
}

}  // namespace
}  // namespace kirto
