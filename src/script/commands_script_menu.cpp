// The script-menu commands (family 0x0106): menus are made on first use of their key, and
// graphics are file-name indexes whose 0 means none.
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/operands.h"
#include "script/scenario.h"
#include "ui/script_menu.h"

namespace kirto {

namespace {

// Builds and controls menus that scripts address by key. ScriptMenuCommand looks the menu up by
// its first operand for each command on a single menu, and the three commands that add items feed
// their differing operand layouts into AddItem, which places the graphic and then attaches the
// action. Slots go back to the script through ResultRegister, and the next instruction follows in
// every case.
const char* GraphicName(uint32_t index) {
  return index != 0 ? GetFileNameEntry(static_cast<int32_t>(index)) : nullptr;
}

int FullScreenFlag() { return (GetSystemSettings().configFlags & kConfigFullScreen) != 0 ? 1 : 0; }

// An item with a graphic, or with none a key-only item in the slot. The slot, or -1.
int32_t AddItem(ScriptMenu* menu, const Command& c, uint32_t graphic, int32_t kind, int32_t mask, int32_t key,
                int32_t value, int32_t value2) {
  const int32_t* a = c.args;
  const char* name = GraphicName(graphic);
  int32_t slot = a[1];
  if (name != nullptr) {
    slot = AddScriptMenuItem(menu, slot, name, a[2], a[3], a[4], a[5]);
    if (slot < 0) return -1;
  } else {
    // Without a graphic the requested kind is dropped, and the slot operand is used as given
    // because no item was placed to supply one.
    kind = kMenuItemKeyOnly;
  }
  return SetScriptMenuItemAction(menu, slot, kind, mask, value, value2, key) ? slot : -1;
}

}  // namespace

uint32_t ScriptMenuCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpNewScriptMenu:
      // Key -1 clears all menus and creates none. Another key deletes its old menu first, so the
      // new one starts without earlier items.
      if (a[0] == -1) {
        DeleteAllScriptMenus();
      } else {
        DeleteScriptMenu(a[0]);
        CreateScriptMenu(a[0]);
      }
      break;
    case kOpSetScriptMenuBase: {
      ScriptMenu* menu = FindScriptMenu(a[0]);
      if (menu == nullptr) menu = CreateScriptMenu(a[0]);
      SetScriptMenuBase(menu, GraphicName(c.Raw(1)), a[2], a[3], a[4], a[5]);
      break;
    }
    case kOpAddScriptMenuItem: {
      const int32_t slot = AddItem(FindScriptMenu(a[0]), c, c.Raw(7), kMenuItemValue, a[6], a[8], a[9], 0);
      // A failed add leaves ResultRegister at its old value, so the script cannot read the failure
      // from it.
      if (slot >= 0) ResultRegister = slot;
      break;
    }
    case kOpAddScriptMenuToggle: {
      ScriptMenu* menu = FindScriptMenu(a[0]);
      if (menu == nullptr) {
        // Only a missing menu gives -1 here; an item that fails in an existing menu leaves the
        // register unchanged.
        ResultRegister = -1;
        break;
      }
      const int32_t slot = AddItem(menu, c, c.Raw(7), kMenuItemToggle, a[6], a[8], a[9], a[10]);
      if (slot >= 0) ResultRegister = slot;
      break;
    }
    case kOpAddScriptSubMenu: {
      // This form has no mask operand, so the graphic, key and value each sit one place earlier
      // than in the other two, and a fixed mask allows both display modes.
      const int32_t slot = AddItem(FindScriptMenu(a[0]), c, c.Raw(6), kMenuItemSubMenu,
                                   kMenuItemInEdgeMode | kMenuItemInWindow, a[7], a[8], 0);
      if (slot >= 0) ResultRegister = slot;
      break;
    }
    case kOpOpenScriptMenu: {
      const int full = FullScreenFlag();
      if (ScriptMenu* menu = FindScriptMenu(a[0])) OpenScriptMenu(menu, full, nullptr);
      // Runs even when the key has no menu, so the setting reaches all menus either way.
      SetAllScriptMenusExpanded(full);
      break;
    }
    case kOpCloseScriptMenu: CloseScriptMenu(FindScriptMenu(a[0])); break;
    case kOpSuspendScriptMenu: SuspendScriptMenu(FindScriptMenu(a[0]), a[1]); break;
    case kOpSetScriptMenuItemEnabled: SetScriptMenuItemEnabled(FindScriptMenu(a[0]), a[1], a[2]); break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
