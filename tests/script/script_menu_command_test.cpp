// The script-menu commands (family 0x0106) without graphics: menus made by key, key-only
// items, the result register, and the keys they bind.
#include <gtest/gtest.h>

#include <initializer_list>

#include "script/commands.h"
#include "script/operands.h"
#include "ui/hit_regions.h"
#include "ui/script_menu.h"
#include "ui/shortcuts.h"

namespace kirto {
namespace {

class ScriptMenuCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHitRegionList();
    InitShortcuts();
    ResetScriptMenuList();
    ResultRegister = 55;
  }
  void TearDown() override {
    DeleteAllScriptMenus();
    ClearShortcuts();
    DeleteAllHitRegions();
    SetHitOwnerHooks(HitOwnerHooks{});
    ResultRegister = 0;
  }
  static uint32_t Run(uint32_t opcode, std::initializer_list<int32_t> args) {
    Command c;
    c.opcode = opcode;
    c.next = 4321;
    int i = 0;
    for (int32_t a : args) c.args[i++] = a;
    return ScriptMenuCommand(c);
  }
};

TEST_F(ScriptMenuCommands, KeyOnlyItemsBindTheirKeysOnceTheMenuOpens) {
  EXPECT_EQ(Run(kOpNewScriptMenu, {4}), 4321u);
  ASSERT_NE(FindScriptMenu(4), nullptr);
  // key, slot, x, y, w, h, mask, graphic (none), key code, value
  Run(kOpAddScriptMenuItem, {4, 12, 0, 0, 10, 10, 3, 0, 'M', 900});
  EXPECT_EQ(ResultRegister, 12);
  ResultRegister = 55;
  Run(kOpAddScriptMenuItem, {4, 300, 0, 0, 10, 10, 3, 0, 'N', 1});  // no such slot
  Run(kOpAddScriptMenuItem, {8, 1, 0, 0, 10, 10, 3, 0, 'N', 1});    // no such menu
  EXPECT_EQ(ResultRegister, 55);
  Run(kOpAddScriptMenuToggle, {8, 1, 0, 0, 10, 10, 3, 0, 'N', 1, 2});
  EXPECT_EQ(ResultRegister, -1);

  EXPECT_EQ(DispatchShortcutKey('M', 0), -1);  // not open yet
  Run(kOpOpenScriptMenu, {4});
  EXPECT_TRUE(FindScriptMenu(4)->shown);
  EXPECT_EQ(DispatchShortcutKey('M', 0), 900);
  Run(kOpOpenScriptMenu, {4});
  Run(kOpSetScriptMenuItemEnabled, {4, 12, 0});
  EXPECT_EQ(DispatchShortcutKey('M', 0), -1);
  Run(kOpSetScriptMenuItemEnabled, {4, 12, 1});
  Run(kOpSuspendScriptMenu, {4, 1});
  EXPECT_EQ(DispatchShortcutKey('M', 0), -1);
  Run(kOpSuspendScriptMenu, {4, 0});
  EXPECT_EQ(DispatchShortcutKey('M', 0), 900);
  Run(kOpCloseScriptMenu, {4});
  EXPECT_EQ(DispatchShortcutKey('M', 0), -1);

  // A new menu of the key replaces the old one; -1 deletes them all.
  Run(kOpNewScriptMenu, {4});
  EXPECT_NE(FindScriptMenu(4), nullptr);
  EXPECT_EQ(FindScriptMenu(4)->items[12].enabled, 0);
  Run(kOpSetScriptMenuBase, {6, 0, 1, 0, 0, 0});
  EXPECT_NE(FindScriptMenu(6), nullptr);
  Run(kOpNewScriptMenu, {-1});
  EXPECT_EQ(FirstScriptMenu(), nullptr);
}

}  // namespace
}  // namespace kirto
