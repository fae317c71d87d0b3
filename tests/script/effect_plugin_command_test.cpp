// The effect plug-in command 0x80010D04 over the slot, the flags, the effects setting and the
// skip state: the wait it sets, whether the plug-in runs, and the replace flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture/game_folder.h"
#include "graphics/effects/effect_plugins.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/transition.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "support/player_state.h"

namespace kirto {
namespace {

class EffectPluginCommandTest : public testscene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::copy_file(std::string(KIRTO_SAMPLE_PLUGINS) + "recorder.so", game_.path() / "recorder.so");
    std::filesystem::current_path(game_.path());
    support::ResetGameFolderState();
  }
  void TearDown() override {
    if (GetTransitionState().kind != 0) EndTransition();
    AdvanceModeFlags = 0;
    WaitState = 0;
    ClickSkipsWait = 0;
    for (int i = 0; i < 5; ++i) ReplaceBackgroundFlags[i] = ReplaceCharacterFlags[i] = 0;
    SceneTest::TearDown();
    std::filesystem::current_path(previous_);
  }
  fixture::GameFolder game_;
  std::filesystem::path previous_;
};

TEST_F(EffectPluginCommandTest, SlotFlagsAndSettingsTable) {
  ASSERT_TRUE(RegisterEffectPlugin(2, "recorder.dll"));
  struct Case {
    int32_t slot, flags;
    bool effects, skipping;
    int32_t wait;  // -1: unchanged
    bool runs;
    int32_t replace, clickSkips;
  } cases[] = {
      {2, 0, true, false, kWaitTransition, true, 1, 1},
      {2, 4, true, false, kWaitTransition, true, 0, 1},      // bit 2 keeps the layers
      {2, 0, false, false, kWaitRedrawThenRun, false, 1, 1}, // effects off
      {2, 0, true, true, kWaitRedrawThenRun, false, 1, 1},   // skipping cuts what a click may cut
      {2, 1, true, true, kWaitTransition, true, 1, 0},       // bit 0: runs in skip mode
      {5, 0, true, false, -1, false, 1, 1},                  // an empty slot: the start fails
      {16, 0, true, false, -1, false, 1, 1},                 // outside the slots
  };
  for (const Case& c : cases) {
    GetSystemSettings().configFlags = c.effects ? kConfigEffectsOn : 0;
    AdvanceModeFlags = c.skipping ? 1 : 0;
    ReplaceBackgroundFlags[0] = ReplaceCharacterFlags[0] = 0;
    WaitState = -1;
    Command cmd;
    cmd.opcode = kOpEffectPlugin;
    cmd.next = 1234;
    cmd.args[0] = c.slot;
    cmd.args[1] = 300;
    cmd.args[2] = c.flags;
    EXPECT_EQ(EffectPluginCommand(cmd), 1234u);
    EXPECT_EQ(WaitState, c.wait) << "slot " << c.slot << " flags " << c.flags;
    EXPECT_EQ(CurrentEffectPlugin() == c.slot, c.runs) << "slot " << c.slot << " flags " << c.flags;
    EXPECT_EQ(GetTransitionState().kind, c.runs ? kTransitionPlugin : 0u);
    EXPECT_EQ(ReplaceBackgroundFlags[0], c.replace);
    EXPECT_EQ(ReplaceCharacterFlags[0], c.replace);
    EXPECT_EQ(ClickSkipsWait, c.clickSkips);
    if (GetTransitionState().kind != 0) EndTransition();
  }
}

}  // namespace
}  // namespace kirto
