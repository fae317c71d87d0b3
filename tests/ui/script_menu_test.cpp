/*
 * Takes script menus from creation to closing, with input arriving as it does in play: pointer
 * moves through the hit regions, keys through the shortcut list. A menu is created under a key,
 * given a base image, then items, then an action for an item, and is opened last. Slides advance
 * one frame for each StepScriptMenuSlides call, so a test decides how far a menu has come. The
 * region, shortcut and menu lists are shared by the whole program, which is why the fixture resets
 * them before a test and empties them after it.
 */
#include "ui/script_menu.h"

#include <gtest/gtest.h>

#include "graphics/render/device.h"
#include "graphics/scene/objects_harness.h"
#include "graphics/scene/object_properties.h"
#include "ui/hit_regions.h"
#include "ui/shortcuts.h"

namespace kirto {
namespace {

class ScriptMenus : public graphics_testing::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    GraphicsInitFlag = 1;
    ResetHitRegionList();
    InitShortcuts();
    ResetScriptMenuList();
    // The expected positions follow from these sizes. The bar is 120 high, so it waits at -120
    // above the screen or at 640 below it and comes to rest at 0 or at 640 - 120 = 520. The side
    // menu is 100 wide and waits at -100.
    WriteImage("bar.epa", 1024, 120);
    WriteImage("side.epa", 100, 300);
    WriteImage("pop.epa", 80, 60);
    WriteImage("item.epa", 40, 30);
  }
  void TearDown() override {
    // Menus go first, while the shortcut and region lists they register with are still there.
    DeleteAllScriptMenus();
    ClearShortcuts();
    DeleteAllHitRegions();
    SetHitOwnerHooks(HitOwnerHooks{});
    GraphicsInitFlag = 0;
    ObjectsTest::TearDown();
  }
  // A menu with a background and one value item at (10, 10) of 40 x 30.
  static ScriptMenu* Menu(int32_t key, const char* base, int32_t mode, int32_t kind, int32_t value = 7,
                          int32_t keyCode = 'A') {
    ScriptMenu* m = CreateScriptMenu(key);
    // 8 and 200 are the two offsets. At the top edge a slide starts when the pointer comes within
    // 8 of the edge, and the menu goes back out when the pointer is past 200.
    EXPECT_TRUE(SetScriptMenuBase(m, base, mode, kind, 8, 200));
    // Slot -1 lets the menu choose one. On a new menu that is slot 0, which the tests rely on when
    // they read items[0].
    const int32_t slot = AddScriptMenuItem(m, -1, "item", 10, 10, 40, 30);
    EXPECT_TRUE(SetScriptMenuItemAction(m, slot, kMenuItemValue, 3, value, 0, keyCode));
    return m;
  }
  static int32_t X(const GraphicObject* o) {
    int32_t x = 0, y = 0;
    GetObjectPositionInt(o, &x, &y);
    return x;
  }
  static int32_t Y(const GraphicObject* o) {
    int32_t x = 0, y = 0;
    GetObjectPositionInt(o, &x, &y);
    return y;
  }
};

TEST_F(ScriptMenus, ASlideMenuWaitsAtItsEdgeAndSlidesInOverFiveFrames) {
  struct Case {
    const char* base;
    int32_t edge;
    int32_t startX, startY;
    int32_t pointerX, pointerY;  // inside the slide-in trigger
    bool vertical;
    // A step is a fifth of the menu's size plus 1: 120 / 5 + 1 = 25 for the bar, 100 / 5 + 1 = 21
    // for the side menu. Four steps take the top bar from -120 to -20; the fifth would overshoot
    // to 5 and is held at 0.
    int32_t steps[5];
  } cases[] = {
      {"bar", kMenuEdgeTop, 0, -120, 500, 4, true, {-95, -70, -45, -20, 0}},
      {"bar", kMenuEdgeBottom, 0, 640, 500, 600, true, {615, 590, 565, 540, 520}},
      {"side", kMenuEdgeLeft, -100, 0, 3, 300, false, {-79, -58, -37, -16, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    ScriptMenu* m = Menu(1, c.base, 0, kMenuSlides | c.edge);
    // At the bottom the offset is a screen line, not a distance from the edge, so the 8 from Menu
    // would not do here.
    if (c.edge == kMenuEdgeBottom) m->offset1 = 600;
    OpenScriptMenu(m, 1, nullptr);
    EXPECT_EQ(X(m->background), c.startX);
    EXPECT_EQ(Y(m->background), c.startY);
    const int32_t itemStartY = Y(m->items[0].graphic);
    DispatchPointerMove(c.pointerX, c.pointerY, 0);
    EXPECT_TRUE(IsScriptMenuSliding(m));
    DispatchPointerMove(c.pointerX, c.pointerY, 0);  // a second touch does not restart it
    for (int32_t want : c.steps) {
      StepScriptMenuSlides();
      EXPECT_EQ(c.vertical ? Y(m->background) : X(m->background), want);
    }
    EXPECT_FALSE(IsScriptMenuSliding(m));
    EXPECT_EQ(CountSlidingScriptMenus(), 0);
    if (c.vertical) {
      // The item's graphic has to travel exactly as far as the background.
      EXPECT_EQ(Y(m->items[0].graphic) - itemStartY, c.steps[4] - c.startY);
    }
    // The hit rectangle is the background's final top plus the item's own 10, so 530 for the
    // bottom bar. A sideways slide leaves it at 10.
    EXPECT_EQ(m->items[0].rect.top, (c.vertical ? c.steps[4] : 0) + 10);
    DeleteAllScriptMenus();
  }
}

TEST_F(ScriptMenus, HoverAndConfirmThroughTheHitRegionsCloseTheBarAgain) {
  ScriptMenu* m = Menu(1, "bar", 0, kMenuSlides | kMenuEdgeTop, 42);
  OpenScriptMenu(m, 1, nullptr);
  // While it waits at the edge, its item is no region.
  DispatchPointerMove(20, 20, 0);
  EXPECT_EQ(m->focused, -1);
  DispatchPointerMove(20, 2, 0);
  for (int i = 0; i < 5; ++i) StepScriptMenuSlides();
  DispatchPointerMove(20, 20, 0);
  EXPECT_EQ(m->focused, 0);
  EXPECT_TRUE(ScriptMenuHasFocus(m));
  int32_t out[4] = {};
  // The result is the menu's key, the item's slot and the item's value, in that order.
  EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedMenuItem);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 42);
  // The confirmed bar is cancelled from its root: it jumps back out at once.
  EXPECT_EQ(Y(m->background), -120);
  EXPECT_EQ(m->focused, -1);
  EXPECT_FALSE(m->slidIn);

  // Slid in again, the pointer leaving past offset 2 jumps it out.
  DispatchPointerMove(20, 2, 0);
  for (int i = 0; i < 5; ++i) StepScriptMenuSlides();
  DispatchPointerMove(20, 300, 0);
  EXPECT_EQ(Y(m->background), -120);
}

TEST_F(ScriptMenus, InTheWindowASlideMenuRegistersItsItemsWhereTheyStandAndCollapsesAndExpands) {
  ScriptMenu* m = Menu(1, "bar", 0, kMenuSlides | kMenuEdgeBottom);
  m->offset1 = 600;
  // Opened with 0 the menu gets no slide-in trigger, so a pointer beyond the line at 600 starts
  // nothing until the menus are expanded.
  OpenScriptMenu(m, 0, nullptr);
  ASSERT_NE(FirstHitRegion(), nullptr);
  EXPECT_EQ(FirstHitRegion()->ownerType, kHitOwnerScriptMenu);
  EXPECT_EQ(FirstHitRegion()->next, nullptr);  // no slide trigger
  DispatchPointerMove(500, 620, 0);
  EXPECT_FALSE(IsScriptMenuSliding(m));

  SetAllScriptMenusExpanded(1);
  EXPECT_EQ(FirstHitRegion()->ownerType, kHitOwnerMenuSlideIn);
  DispatchPointerMove(500, 620, 0);
  for (int i = 0; i < 5; ++i) StepScriptMenuSlides();
  EXPECT_EQ(Y(m->background), 520);
  // Collapsing does not slide: the bar is back at 640 at once, and the item's region takes the
  // place of the trigger.
  SetAllScriptMenusExpanded(0);
  EXPECT_EQ(Y(m->background), 640);
  EXPECT_FALSE(m->slidIn);
  EXPECT_EQ(FirstHitRegion()->ownerType, kHitOwnerScriptMenu);
  EXPECT_EQ(FirstHitRegion()->next, nullptr);
}

TEST_F(ScriptMenus, TogglesOfARadioMenuTurnEachOtherOff) {
  ScriptMenu* m = CreateScriptMenu(3);
  ASSERT_TRUE(SetScriptMenuBase(m, "pop", 1, 1, 0, 0));  // option bit 0
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(AddScriptMenuItem(m, i, "item", 0, 30 * i, 40, 30), i);
    // A toggle returns its first value when it goes on and its second when it goes off: 10 and 20
    // for slot 0, 11 and 21 for slot 1.
    ASSERT_TRUE(SetScriptMenuItemAction(m, i, kMenuItemToggle, 3, 10 + i, 20 + i, 0));
  }
  OpenScriptMenu(m, 0, nullptr);
  EXPECT_EQ(ActivateScriptMenuItem(m, 0), 10);
  EXPECT_EQ(ActivateScriptMenuItem(m, 1), 11);
  EXPECT_EQ(m->items[0].toggled, 0);
  EXPECT_EQ(m->items[1].toggled, 1);
  EXPECT_EQ(ActivateScriptMenuItem(m, 1), 21);
  // Without the option the toggles are independent.
  m->options = 0;
  // Both toggles are off at this point, the second since it returned 21, so a sum of 2 means
  // neither turned the other off.
  ActivateScriptMenuItem(m, 0);
  ActivateScriptMenuItem(m, 1);
  EXPECT_EQ(m->items[0].toggled + m->items[1].toggled, 2);
}

TEST_F(ScriptMenus, SubMenusOpenAtTheirItemsAndCancelCloses) {
  ScriptMenu* pop = CreateScriptMenu(9);
  ASSERT_TRUE(SetScriptMenuBase(pop, "pop", 1, kMenuEdgeBottom, 0, 0));  // placed below its item
  ASSERT_EQ(AddScriptMenuItem(pop, 0, "item", 5, 5, 40, 30), 0);
  SetScriptMenuItemAction(pop, 0, kMenuItemValue, 3, 77, 0, 'P');
  ScriptMenu* bar = Menu(1, "bar", 0, kMenuEdgeTop);
  ASSERT_EQ(AddScriptMenuItem(bar, 5, "item", 100, 0, 40, 30), 5);
  // The item's value 9 is the key of the pop-up, and that is how the bar finds the menu to open.
  SetScriptMenuItemAction(bar, 5, kMenuItemSubMenu, 3, 9, 0, 'S');
  const GraphicObject* host = bar->items[5].graphic;

  // The second round shows that cancelling and closing leave nothing behind that changes the next
  // opening.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    OpenScriptMenu(bar, 0, nullptr);
    EXPECT_EQ(X(pop->background), X(host));
    EXPECT_EQ(Y(pop->background), Y(host) + 30);
    EXPECT_EQ(pop->items[0].rect.left, X(host) + 5);
    // -2 is no item's value: it tells that a sub-menu was opened and nothing has been chosen yet.
    EXPECT_EQ(ActivateScriptMenuItem(bar, 5), -2);
    EXPECT_TRUE(pop->shown);
    EXPECT_EQ(pop->opener, bar);
    EXPECT_EQ(GetActiveScriptMenuBar(), bar);
    EXPECT_EQ(FindScriptMenuRoot(pop), bar);
    // A release over nothing cancels the open menus.
    int32_t out[4] = {};
    EXPECT_EQ(ConfirmFocusedControl(out), kConfirmedMenuCancelled);
    EXPECT_FALSE(pop->shown);
    CloseScriptMenu(bar);
  }

  // The pop-up's key goes through its root: the bar is cancelled and the pop-up closed.
  OpenScriptMenu(bar, 0, nullptr);
  ActivateScriptMenuItem(bar, 5);
  EXPECT_EQ(DispatchShortcutKey('P', 0), 77);
  EXPECT_FALSE(pop->shown);
  EXPECT_EQ(GetActiveScriptMenuBar(), nullptr);

  // Mode 3 keeps its root open and never closes on cancel.
  pop->mode = kMenuModeFixedPopup;
  EXPECT_EQ(FindScriptMenuRoot(pop), nullptr);
  OpenScriptMenu(pop, 0, nullptr);
  CancelScriptMenu(pop);
  EXPECT_TRUE(pop->shown);
}

TEST_F(ScriptMenus, CancelUnfocusedClosesTheActiveBarOnlyWithoutFocus) {
  ScriptMenu* pop = CreateScriptMenu(9);
  SetScriptMenuBase(pop, "pop", 2, 0, 0, 0);
  AddScriptMenuItem(pop, 0, "item", 0, 0, 40, 30);
  SetScriptMenuItemAction(pop, 0, kMenuItemValue, 3, 1, 0, 0);
  ScriptMenu* bar = Menu(1, "bar", 0, kMenuEdgeTop);
  AddScriptMenuItem(bar, 1, "item", 100, 0, 40, 30);
  SetScriptMenuItemAction(bar, 1, kMenuItemSubMenu, 3, 9, 0, 0);
  OpenScriptMenu(bar, 0, nullptr);
  ActivateScriptMenuItem(bar, 1);
  ASSERT_TRUE(pop->shown);
  FocusScriptMenuItem(pop, 0);
  // The bar's own focus is cleared by hand, so that the focus left in the chain is the pop-up's.
  bar->focused = -1;
  CancelUnfocusedScriptMenu();
  EXPECT_TRUE(pop->shown);  // the pop-up in the chain has focus
  FocusScriptMenuItem(pop, -1);
  CancelUnfocusedScriptMenu();
  EXPECT_FALSE(pop->shown);
  EXPECT_EQ(GetActiveScriptMenuBar(), nullptr);
}

TEST_F(ScriptMenus, KeysRunTheirItemsAndEnablingTakesEffectAtOnce) {
  ScriptMenu* older = Menu(1, "pop", 1, 0, 100, 'K');
  ScriptMenu* newer = Menu(2, "pop", 1, 0, 200, 'K');
  // A key-only item: a key, no graphic and so no rectangle.
  ASSERT_TRUE(SetScriptMenuItemAction(newer, 9, kMenuItemKeyOnly, 3, 300, 0, 'Q'));
  EXPECT_FALSE(SetScriptMenuItemAction(newer, 10, kMenuItemValue, 3, 1, 0, 'Z'));  // empty slot
  // Slots end at 255, so 256 is refused for a key-only item as well as for one with a graphic.
  EXPECT_FALSE(SetScriptMenuItemAction(newer, 256, kMenuItemKeyOnly, 3, 1, 0, 'Z'));
  EXPECT_EQ(AddScriptMenuItem(newer, 256, "item", 0, 0, 1, 1), -1);
  EXPECT_TRUE(SetScriptMenuItemAction(newer, 11, kMenuItemKeyOnly, 3, 1, 0, 256));  // a key no node binds
  OpenScriptMenu(older, 0, nullptr);
  OpenScriptMenu(newer, 0, nullptr);

  EXPECT_EQ(DispatchShortcutKey('K', 0), 200);  // the newer menu wins
  EXPECT_FALSE(newer->shown);                   // and its pop-up closed
  // The same key now reaches the older menu, because the newer one is closed and no longer takes
  // it.
  EXPECT_EQ(DispatchShortcutKey('K', 0), 100);
  EXPECT_EQ(DispatchShortcutKey('X', 0), -1);
  EXPECT_EQ(DispatchShortcutKey(256, 0), -1);
  EXPECT_EQ(ConfirmFocusedShortcutTarget(), -1);

  OpenScriptMenu(newer, 0, nullptr);
  EXPECT_EQ(HitTestRegion(FirstHitRegion(), 0, 0, 0), -1);  // nothing of slot 9 on the screen
  // The menu is open while its item is switched off and on, so the change has to reach the
  // registered key without reopening.
  SetScriptMenuItemEnabled(newer, 9, 0);
  EXPECT_EQ(DispatchShortcutKey('Q', 0), -1);
  SetScriptMenuItemEnabled(newer, 9, 1);
  EXPECT_EQ(DispatchShortcutKey('Q', 0), 300);
  EXPECT_FALSE(newer->shown);

  // Running the key closed the pop-up, so it is opened again before its rectangle is used.
  OpenScriptMenu(newer, 0, nullptr);

  // A disabled item leaves the region at once; Enter confirms the focused item.
  const int32_t x = newer->items[0].rect.left + 1, y = newer->items[0].rect.top + 1;
  SetScriptMenuItemEnabled(newer, 0, 0);
  DispatchPointerMove(x, y, 0);
  EXPECT_EQ(newer->focused, -1);
  SetScriptMenuItemEnabled(newer, 0, 1);
  DispatchPointerMove(x, y, 0);
  EXPECT_EQ(newer->focused, 0);
  EXPECT_EQ(ConfirmFocusedShortcutTarget(), 200);
  EXPECT_FALSE(newer->shown);
}

TEST(Shortcuts, NodesGoInPriorityOrderNewestOfEqualsFirstAndFilterByLevel) {
  InitShortcuts();
  int targets[4] = {};
  const int32_t priorities[4] = {5, 0, 5, 9};
  for (int i = 0; i < 4; ++i) SetShortcutTarget(AddShortcutNode(priorities[i], i == 3 ? 2 : -1), 0, &targets[i]);
  std::vector<const void*> order;
  for (ShortcutNode* n = FirstShortcutNode(); n != nullptr; n = n->next) order.push_back(n->target);
  // Priorities 5, 0, 5, 9 sort to 0, 5, 5, 9. Of the two fives, targets[2] was added later and
  // comes before targets[0].
  EXPECT_EQ(order, (std::vector<const void*>{&targets[1], &targets[2], &targets[0], &targets[3]}));

  // The fourth node is the one added with level 2. Its key is found at level 2 but not at level 1,
  // and the key table ends at 255.
  ShortcutNode* leveled = FirstShortcutNode()->next->next->next;
  EXPECT_EQ(SetShortcutKey(leveled, 300, 1), 0);
  EXPECT_EQ(SetShortcutKey(leveled, -1, 1), 0);
  ASSERT_EQ(SetShortcutKey(leveled, 255, 4), 1);
  int32_t v = 0;
  EXPECT_FALSE(LookupShortcutKey(leveled, 255, 1, &v));
  EXPECT_TRUE(LookupShortcutKey(leveled, 255, 2, &v));
  EXPECT_EQ(v, 4);
  RemoveShortcutNode(&targets[2]);
  EXPECT_EQ(FirstShortcutNode()->next->target, &targets[0]);
  // The nodes hold pointers to the local array, so they are cleared before it goes out of scope.
  ClearShortcuts();
  EXPECT_EQ(FirstShortcutNode(), nullptr);
}

}  // namespace
}  // namespace kirto
