// Script menus: menu bars and pop-ups the scenario builds from graphics, found by a key
// and kept in a list. A slide menu waits beyond a screen edge and slides in when the
// pointer reaches that edge. Menus answer the hit regions as owner type 5, bind their
// items' key codes as shortcuts, and are drawn after the scene, outside the object list.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "common/geometry.h"

namespace kirto {

struct GraphicObject;

constexpr int32_t kScriptMenuItemCount = 256;

// Item actions.
constexpr int32_t kMenuItemValue = 0;
constexpr int32_t kMenuItemToggle = 1;
constexpr int32_t kMenuItemSubMenu = 2;
constexpr int32_t kMenuItemKeyOnly = 3;  // a value, and the focus cleared

// Visibility masks of items.
constexpr int32_t kMenuItemInEdgeMode = 0x1;
constexpr int32_t kMenuItemInWindow = 0x2;

// Kind word: bits 0-15 the edge, bit 16 a slide menu.
constexpr int32_t kMenuEdgeTop = 1;
constexpr int32_t kMenuEdgeBottom = 2;
constexpr int32_t kMenuEdgeLeft = 3;
constexpr int32_t kMenuEdgeRight = 4;
constexpr int32_t kMenuSlides = 0x10000;

// Modes: 0 a bar that stays; 1 and 2 pop-ups that close on cancel; 3 a pop-up that
// neither closes on cancel nor lets an activation close its root.
constexpr int32_t kMenuModeBar = 0;
constexpr int32_t kMenuModeFixedPopup = 3;

// The object flag menu graphics carry.
constexpr uint32_t kObjectMenuGraphic = 0x10000;

struct ScriptMenuItem {
  GraphicObject* graphic = nullptr;  // none: an empty slot (or a key-only item)
  Rect rect{};
  int32_t kind = 0;
  int32_t value = 0;   // the on-value of a toggle, the sub-menu key of kind 2
  int32_t value2 = 0;  // the off-value of a toggle
  int32_t mask = 0;
  int32_t key = 0;
  uint8_t toggled = 0;
  uint8_t enabled = 0;
};

struct ScriptMenuSlide {
  int32_t stepsLeft = 0;
  int32_t totalX = 0, totalY = 0;
  int32_t movedX = 0, movedY = 0;
  int32_t step = 0;
};

struct ScriptMenu {
  GraphicObject* background = nullptr;
  std::array<ScriptMenuItem, kScriptMenuItemCount> items{};
  uint8_t shown = 0, hasItems = 0, slidIn = 0, shortcutsRegistered = 0, suspended = 0;
  int32_t focused = -1;
  int32_t openItem = -1;  // the item whose sub-menu is open
  int32_t mode = 0;
  int32_t kind = 0;
  int32_t offset1 = 0, offset2 = 0;
  ScriptMenu* prev = nullptr;
  ScriptMenu* next = nullptr;
  ScriptMenu* openSub = nullptr;
  ScriptMenu* opener = nullptr;
  int32_t key = 0;
  int32_t options = 0;  // bit 0: the toggles are a radio group
  uint8_t edgeMode = 0;
  ScriptMenuSlide slide;
};

// Start-up: no menu, no active bar, nothing sliding; the hit regions learn to ask menus.
void ResetScriptMenuList();
ScriptMenu* CreateScriptMenu(int32_t key);
ScriptMenu* FindScriptMenu(int32_t key);
ScriptMenu* FirstScriptMenu();
void DeleteScriptMenu(int32_t key);
void DeleteAllScriptMenus();

// False when the name gives no graphic. Without a name the menu has no background.
bool SetScriptMenuBase(ScriptMenu* menu, const char* name, int32_t mode, int32_t kind, int32_t offset1,
                       int32_t offset2);
// slot -1: the first free one. The slot, or -1.
int32_t AddScriptMenuItem(ScriptMenu* menu, int32_t slot, const char* name, int32_t x, int32_t y, int32_t width,
                          int32_t height);
// An empty slot only takes kind 3 (a key-only item). False when refused.
bool SetScriptMenuItemAction(ScriptMenu* menu, int32_t slot, int32_t kind, int32_t mask, int32_t value,
                             int32_t value2, int32_t key);
void OpenScriptMenu(ScriptMenu* menu, int edgeMode, ScriptMenu* opener);
void CloseScriptMenu(ScriptMenu* menu);
void SuspendScriptMenu(ScriptMenu* menu, int on);
void SetScriptMenuItemEnabled(ScriptMenu* menu, int32_t slot, int on);
void RegisterScriptMenuShortcuts(ScriptMenu* menu, int on);
// r 0: the items; 1: the slide-in trigger at the edge; 2: the items and the slide-out trigger.
void RegisterScriptMenuRegions(ScriptMenu* menu, int32_t r);

// The questions of the hit regions and the shortcuts.
bool ScriptMenuHasFocus(const ScriptMenu* menu);
// slot -2: the first slot with a graphic; -1: none.
void FocusScriptMenuItem(ScriptMenu* menu, int32_t slot);
// slot -2: the focused item; -1: cancel. The value, -2 (handled, no value) or -1 (nothing).
int32_t ActivateScriptMenuItem(ScriptMenu* menu, int32_t slot);
void CancelScriptMenu(ScriptMenu* menu);
// The top of the openers' chain; null when a menu on the way is a fixed pop-up (mode 3).
ScriptMenu* FindScriptMenuRoot(ScriptMenu* menu);
ScriptMenu* GetActiveScriptMenuBar();
bool IsScriptMenuSliding(const ScriptMenu* menu);
int32_t CountSlidingScriptMenus();

void SlideScriptMenu(ScriptMenu* menu, int in);

// Mouse presses: the active menu bar is cancelled when none of its open menus has focus.
void CancelUnfocusedScriptMenu();
// Each frame: the sliding menus take one step.
void StepScriptMenuSlides();
// Slide-in menus expand (1) in full screen and collapse (0) in the window.
void SetAllScriptMenusExpanded(int expanded);
// Each frame: the background and item graphics of every menu, through the frame's draw.
void DrawScriptMenus(void (*draw)(GraphicObject* object));

}  // namespace kirto
