// Menus keep their item rectangles in screen pixels, moved with the menu; the hit regions
// hold copies, so every move that outlives a frame re-registers the regions.
#include "ui/script_menu.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "graphics/scene/anm_player.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_properties.h"
#include "ui/hit_regions.h"
#include "ui/shortcuts.h"

namespace kirto {

namespace {

// The show bit a menu clears to hide its graphics.
constexpr uint32_t kShowBit = 0x4;
// A slide takes five StepSlide calls: four of equal length, then one that covers whatever distance
// is left.
constexpr int32_t kSlideFrames = 5;

ScriptMenu* list_head = nullptr;
// The bar whose sub-menu item was activated last. CancelUnfocusedScriptMenu closes it, and
// FreeMenu clears it so that it cannot dangle.
ScriptMenu* active_bar = nullptr;
// How many menus have slide.stepsLeft above 0. It must change together with stepsLeft, because
// StepScriptMenuSlides does nothing while it is 0.
int32_t sliding_count = 0;

// Only the low 16 bits of kind name the edge; the mask keeps flags above them out of the switches.
int32_t Edge(const ScriptMenu* m) { return m->kind & 0xFFFF; }
bool IsSlideMenu(const ScriptMenu* m) { return (m->kind & kMenuSlides) != 0; }
// Such a bar rests outside the screen and offers only its trigger strip, region set 1, until it
// slides in.
bool WaitsAtEdge(const ScriptMenu* m) { return m->edgeMode && m->mode == kMenuModeBar && IsSlideMenu(m); }

// Null for a slot out of range, so callers can pass a focus of -1 directly and test the result.
ScriptMenuItem* Item(ScriptMenu* m, int32_t slot) {
  if (m == nullptr || slot < 0 || slot >= kScriptMenuItemCount) return nullptr;
  return &m->items[static_cast<size_t>(slot)];
}

void Show(GraphicObject* o, bool on) {
  if (o != nullptr) SetObjectShowBits(o, on ? 1 : 0, kShowBit);
}

// A stateKind of 0 plays the animation alone, with no state animation after it.
void Animate(GraphicObject* o, int32_t type, int32_t stateKind) {
  if (o == nullptr) return;
  PlayObjectAnimByType(o, type);
  // The menus' state kinds never report back, so no control is named.
  if (stateKind != 0) StartObjectStateAnim(o, stateKind, nullptr, 0);
}

// The graphic starts hidden. OpenScriptMenu shows a background, and RegisterScriptMenuRegions
// shows the items that apply in the current mode.
GraphicObject* MakeGraphic(const char* name) {
  GraphicObject* o = CreateObjectFromName(name, -1, nullptr, 0, 1, nullptr);
  if (o == nullptr) return nullptr;
  o->flags |= kObjectMenuGraphic;
  Show(o, false);
  return o;
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
void Destroy(GraphicObject*& o) {
  if (o != nullptr) DestroyObject(o, 1);
  o = nullptr;
}

// Without a graphic the position is 0,0, so the items of a menu that has no background are placed
// in plain screen coordinates.
void Position(const GraphicObject* o, int32_t* x, int32_t* y) {
  *x = *y = 0;
  if (o != nullptr) GetObjectPositionInt(o, x, y);
}

void Size(const GraphicObject* o, int32_t* w, int32_t* h) {
  *w = *h = 0;
  if (o != nullptr) GetObjectSize(o, w, h);
}

// Moves the background, the items' graphics and rectangles, and the sub-menus of kind-2
// items. depth guards against menus that name each other as sub-menus.
void MoveMenu(ScriptMenu* m, int32_t dx, int32_t dy, int depth = 0) {
  if (m == nullptr || depth > 8 || (dx == 0 && dy == 0)) return;
  if (m->background != nullptr) OffsetObjectPosition(m->background, static_cast<float>(dx), static_cast<float>(dy), 0);
  for (ScriptMenuItem& it : m->items) {
    if (it.graphic != nullptr) OffsetObjectPosition(it.graphic, static_cast<float>(dx), static_cast<float>(dy), 0);
    it.rect.left += dx;
    it.rect.right += dx;
    it.rect.top += dy;
    it.rect.bottom += dy;
  }
  // Sub-menus shift by the same distance, open or not, which keeps a pop-up beside its item while
  // the bar slides. An item without a graphic has no place to stand beside and is skipped.
  for (const ScriptMenuItem& it : m->items) {
    if (it.kind != kMenuItemSubMenu || it.graphic == nullptr) continue;
    ScriptMenu* sub = FindScriptMenu(it.value);
    if (sub != nullptr && sub != m) MoveMenu(sub, dx, dy, depth + 1);
  }
}

// Ends a slide where it stands, without moving anything. The count drops only for a running slide,
// so calling it on a resting menu is harmless.
void DropSlide(ScriptMenu* m) {
  if (m->slide.stepsLeft > 0) sliding_count--;
  m->slide.stepsLeft = 0;
}

// The rest of a running slide at once.
void FinishSlide(ScriptMenu* m) {
  if (m->slide.stepsLeft == 0) return;
  // Only the missing part is moved: with a total of 48 and 20 already done, the menu moves 28.
  MoveMenu(m, m->slide.totalX - m->slide.movedX, m->slide.totalY - m->slide.movedY);
  m->slide.movedX = m->slide.totalX;
  m->slide.movedY = m->slide.totalY;
  DropSlide(m);
  // The regions were copied from rectangles that have since moved, so they are made anew. A
  // suspended menu gets its regions when it is resumed.
  if (!m->suspended) RegisterScriptMenuRegions(m, 2);
}

void StepSlide(ScriptMenu* m) {
  ScriptMenuSlide& s = m->slide;
  int32_t dx = 0, dy = 0;
  // The last step takes the remainder, so rounding in the step length never shifts the resting
  // place. A bar 48 high has a step of 48 / 5 + 1 = 10: four steps of 10, then one of 8.
  if (s.stepsLeft > 1) {
    dx = s.totalX == 0 ? 0 : (s.totalX > 0 ? s.step : -s.step);
    dy = s.totalY == 0 ? 0 : (s.totalY > 0 ? s.step : -s.step);
  } else {
    dx = s.totalX - s.movedX;
    dy = s.totalY - s.movedY;
  }
  MoveMenu(m, dx, dy);
  s.movedX += dx;
  s.movedY += dy;
  // At rest the bar swaps its slide-in strip for the item regions and the slide-out area.
  if (--s.stepsLeft == 0) {
    sliding_count--;
    if (!m->suspended) RegisterScriptMenuRegions(m, 2);
  }
}

// CloseScriptMenu calls back into this for the sub-menu's own sub-menu, so the whole open chain
// closes. The slide-out area that OpenSubMenu disabled works again afterwards.
void CloseSubMenu(ScriptMenu* m) {
  if (m->openSub != nullptr) CloseScriptMenu(m->openSub);
  m->openSub = nullptr;
  m->openItem = -1;
  SetHitRegionsDisabled(m, kHitOwnerMenuSlideOut, 0);
}

void OpenSubMenu(ScriptMenu* m, int32_t slot) {
  ScriptMenuItem* it = Item(m, slot);
  if (it == nullptr || it->kind != kMenuItemSubMenu) return;
  ScriptMenu* sub = FindScriptMenu(it->value);
  if (sub == nullptr || sub == m) return;
  // A sub-menu open elsewhere belongs to one opener at a time.
  if (sub->shown) CloseScriptMenu(sub);
  // The sub-menu inherits the edge mode, so its items are filtered by the same mask bit as the
  // opener's.
  OpenScriptMenu(sub, m->edgeMode, m);
  m->openSub = sub;
  m->openItem = slot;
  // With the slide-out area disabled, moving the pointer off the bar into the sub-menu does not
  // send the bar back.
  SetHitRegionsDisabled(m, kHitOwnerMenuSlideOut, 1);
}

// The pop-up sub-menus stand at their items again, wherever they were left.
void PlaceSubMenus(ScriptMenu* m) {
  for (const ScriptMenuItem& it : m->items) {
    if (it.kind != kMenuItemSubMenu || it.graphic == nullptr) continue;
    ScriptMenu* sub = FindScriptMenu(it.value);
    // Bars keep their place at the screen edge, and a menu without a background has no position or
    // size to work from.
    if (sub == nullptr || sub == m || sub->mode == kMenuModeBar || sub->background == nullptr) continue;
    int32_t ix = 0, iy = 0, iw = 0, ih = 0, w = 0, h = 0, x = 0, y = 0;
    Position(it.graphic, &ix, &iy);
    Size(it.graphic, &iw, &ih);
    Size(sub->background, &w, &h);
    Position(sub->background, &x, &y);
    int32_t tx = x, ty = y;
    // Here the edge names the side of the item the pop-up stands on. For an item at y 600 and a
    // pop-up 80 high, the top edge gives y 520. An unknown edge leaves the target at the current
    // position, so nothing moves.
    switch (Edge(sub)) {
      case kMenuEdgeTop: tx = ix, ty = iy - h; break;
      case kMenuEdgeBottom: tx = ix, ty = iy + ih; break;
      case kMenuEdgeLeft: tx = ix - w, ty = iy; break;
      case kMenuEdgeRight: tx = ix + iw, ty = iy; break;
      default: break;
    }
    // Moving by the difference, rather than setting the background's position, carries the item
    // graphics, rectangles and nested sub-menus along.
    MoveMenu(sub, tx - x, ty - y);
  }
}

void Unlink(ScriptMenu* m) {
  if (m->prev != nullptr) m->prev->next = m->next;
  else list_head = m->next;
  if (m->next != nullptr) m->next->prev = m->prev;
  m->prev = m->next = nullptr;
}

// Closing comes first, while the menu is still whole, so that its open sub-menus close with it.
// Hit regions and shortcut nodes hold the bare pointer and must be gone before the delete.
void FreeMenu(ScriptMenu* m) {
  CloseScriptMenu(m);
  // No menu may keep pointing at one that is gone.
  for (ScriptMenu* o = list_head; o != nullptr; o = o->next) {
    if (o->openSub == m) {
      o->openSub = nullptr;
      o->openItem = -1;
    }
    if (o->opener == m) o->opener = nullptr;
  }
  if (active_bar == m) active_bar = nullptr;
  Unlink(m);
  Destroy(m->background);
  for (ScriptMenuItem& it : m->items) Destroy(it.graphic);
  // A menu deleted in mid-slide would otherwise stay in sliding_count for good.
  DropSlide(m);
  RemoveHitRegionsOf(m, -1);
  RemoveShortcutNode(m);
  delete m;
}

// The hit-region owner hooks of menus; the other owners' hooks are kept.
void InstallHitHooks() {
  // Starts from the hooks already installed and writes the whole set back, replacing only the menu
  // members.
  HitOwnerHooks h = GetHitOwnerHooks();
  h.menuHasFocus = [](void* m) { return ScriptMenuHasFocus(static_cast<ScriptMenu*>(m)); };
  h.menuFocusItem = [](void* m, int32_t i) { FocusScriptMenuItem(static_cast<ScriptMenu*>(m), i); };
  h.menuActivateItem = [](void* m, int32_t i) { return ActivateScriptMenuItem(static_cast<ScriptMenu*>(m), i); };
  h.menuFocusedItem = [](void* m) { return static_cast<ScriptMenu*>(m)->focused; };
  h.menuId = [](void* m) { return static_cast<ScriptMenu*>(m)->key; };
  // Does nothing when no root is found, as for a chain that contains a fixed pop-up.
  h.menuCancelRoot = [](void* m) {
    if (ScriptMenu* root = FindScriptMenuRoot(static_cast<ScriptMenu*>(m))) CancelScriptMenu(root);
  };
  h.slideMenu = [](void* m, int32_t in) { SlideScriptMenu(static_cast<ScriptMenu*>(m), in); };
  SetHitOwnerHooks(h);
}

}  // namespace

// Only forgets the pointers; DeleteAllScriptMenus is what frees the menus. The hit-region hooks
// are installed here, so this has to run before regions are expected to reach a menu.
void ResetScriptMenuList() {
  list_head = nullptr;
  active_bar = nullptr;
  sliding_count = 0;
  InstallHitHooks();
}

// New menus go to the end of the list, so creation order is also the order of lookup, stepping and
// drawing. A key already in use is not refused. Null when memory runs out.
ScriptMenu* CreateScriptMenu(int32_t key) {
  auto* m = new (std::nothrow) ScriptMenu;
  if (m == nullptr) return nullptr;
  m->key = key;
  // tail points at the link to be filled, which is list_head itself for an empty list, so that
  // case needs no branch.
  ScriptMenu** tail = &list_head;
  ScriptMenu* last = nullptr;
  while (*tail != nullptr) {
    last = *tail;
    tail = &(*tail)->next;
  }
  m->prev = last;
  *tail = m;
  return m;
}

// With duplicate keys the oldest menu is found.
ScriptMenu* FindScriptMenu(int32_t key) {
  for (ScriptMenu* m = list_head; m != nullptr; m = m->next) {
    if (m->key == key) return m;
  }
  return nullptr;
}

ScriptMenu* FirstScriptMenu() { return list_head; }

void DeleteScriptMenu(int32_t key) {
  if (ScriptMenu* m = FindScriptMenu(key)) FreeMenu(m);
}

// FreeMenu unlinks the head each time, which is what moves the loop forward.
void DeleteAllScriptMenus() {
  while (list_head != nullptr) FreeMenu(list_head);
  active_bar = nullptr;
  sliding_count = 0;
}

// An empty name is valid and gives a menu without a background. When a named graphic fails to
// load, the old background is already gone but mode, kind and offsets keep their former values.
// Items already present are not moved, so the base belongs before the items.
bool SetScriptMenuBase(ScriptMenu* m, const char* name, int32_t mode, int32_t kind, int32_t offset1,
                       int32_t offset2) {
  if (m == nullptr) return false;
  Destroy(m->background);
  if (name != nullptr && name[0] != '\0') {
    m->background = MakeGraphic(name);
    if (m->background == nullptr) return false;
  }
  m->mode = mode;
  m->kind = kind;
  m->offset1 = offset1;
  m->offset2 = offset2;
  if (m->background == nullptr) return true;
  if (mode == kMenuModeBar && kind != 0) {
    int32_t w = 0, h = 0;
    Size(m->background, &w, &h);
    const bool slides = IsSlideMenu(m);
    int32_t x = 0, y = 0;
    // A sliding bar starts just outside the 1024 by 640 screen, a fixed one just inside it. A
    // bottom bar 48 high stands at y 640 when it slides and at 592 when it does not.
    switch (Edge(m)) {
      case kMenuEdgeTop: y = slides ? -h : 0; break;
      case kMenuEdgeBottom: y = slides ? 640 : 640 - h; break;
      case kMenuEdgeLeft: x = slides ? -w : 0; break;
      case kMenuEdgeRight: x = slides ? 1024 : 1024 - w; break;
      default: break;
    }
    SetObjectPosition(m->background, static_cast<float>(x), static_cast<float>(y), 0);
  }
  // In these modes the kind word also serves as option bits; bit 0 lets only one toggle item be on
  // at a time.
  if (mode == 0 || mode == 1) m->options = kind;
  return true;
}

int32_t AddScriptMenuItem(ScriptMenu* m, int32_t slot, const char* name, int32_t x, int32_t y, int32_t width,
                          int32_t height) {
  if (m == nullptr || slot < -1 || slot >= kScriptMenuItemCount) return -1;
  if (slot == -1) {
    for (int32_t i = 0; i < kScriptMenuItemCount && slot == -1; ++i) {
      const ScriptMenuItem& it = m->items[static_cast<size_t>(i)];
      // A key-only item has no graphic but is enabled, so both tests are needed to keep it from
      // being overwritten.
      if (it.graphic == nullptr && it.enabled == 0) slot = i;
    }
    if (slot == -1) return -1;
  }
  // The new graphic is made before the old one is destroyed, so a failed load leaves the slot as
  // it was.
  GraphicObject* g = MakeGraphic(name);
  if (g == nullptr) return -1;
  ScriptMenuItem& it = m->items[static_cast<size_t>(slot)];
  Destroy(it.graphic);
  // Resets the slot's action too, so SetScriptMenuItemAction has to come after this call.
  it = ScriptMenuItem{};
  it.graphic = g;
  int32_t bx = 0, by = 0;
  Position(m->background, &bx, &by);
  OffsetObjectPosition(g, static_cast<float>(bx), static_cast<float>(by), 0);
  // x and y count from the background's corner. With a background at 0,592, an item at 10,8 sized
  // 100 by 32 gets the rectangle 10,600 to 110,632.
  it.rect = Rect{bx + x, by + y, bx + x + width, by + y + height};
  m->hasItems = 1;
  return slot;
}

// What value means depends on kind: the result of an activation, or the key of the sub-menu to
// open. value2 is the result when a toggle goes off. An open menu picks up the change at its next
// registration.
bool SetScriptMenuItemAction(ScriptMenu* m, int32_t slot, int32_t kind, int32_t mask, int32_t value, int32_t value2,
                             int32_t key) {
  ScriptMenuItem* it = Item(m, slot);
  if (it == nullptr) return false;
  if (it->graphic == nullptr && kind != kMenuItemKeyOnly) return false;
  it->kind = kind;
  it->mask = mask;
  it->value = value;
  it->value2 = value2;
  it->key = key;
  it->enabled = 1;
  // A menu of key-only items answers its keys too: activation asks for items.
  m->hasItems = 1;
  return true;
}

// r selects the set: 0 the items, 1 the strip that slides a bar in, 2 the items plus the area that
// slides it out. The old regions go first, so repeated calls do not pile up. Sets 0 and 2 also
// show or hide the item graphics.
void RegisterScriptMenuRegions(ScriptMenu* m, int32_t r) {
  if (m == nullptr) return;
  RemoveHitRegionsOf(m, -1);
  const Rect screen{0, 0, 1024, 640};
  if (r == 0 || r == 2) {
    HitRegion* region = CreateHitRegion(kHitPriorityMenuItem, -1);
    if (region != nullptr) {
      SetHitRegionOwner(region, kHitOwnerScriptMenu, m);
      SetHitRegionKind(region, 0, nullptr);
    }
    // Each item's mask says in which of the two modes it appears; an item without the current bit
    // is hidden and gets no rectangle.
    const int32_t bit = m->edgeMode ? kMenuItemInEdgeMode : kMenuItemInWindow;
    for (int32_t i = 0; i < kScriptMenuItemCount; ++i) {
      const ScriptMenuItem& it = m->items[static_cast<size_t>(i)];
      if (it.graphic == nullptr) continue;
      const bool on = it.enabled && (it.mask & bit) != 0;
      Show(it.graphic, on);
      if (on && region != nullptr) SetHitRegionRect(region, it.rect, i);
    }
  }
  if (r == 1 || r == 2) {
    Rect trigger = screen;
    const int32_t at = r == 1 ? m->offset1 : m->offset2;
    // One side of the full screen is cut at the offset. For a top bar, offset1 of 8 makes a
    // slide-in strip from y 0 to 8, and offset2 of 60 makes a slide-out area from y 60 to 640.
    switch (Edge(m)) {
      case kMenuEdgeTop: (r == 1 ? trigger.bottom : trigger.top) = at; break;
      case kMenuEdgeBottom: (r == 1 ? trigger.top : trigger.bottom) = at; break;
      case kMenuEdgeLeft: (r == 1 ? trigger.right : trigger.left) = at; break;
      case kMenuEdgeRight: (r == 1 ? trigger.left : trigger.right) = at; break;
      default: break;
    }
    HitRegion* region = CreateHitRegion(kHitPriorityMenuSlide, -1);
    if (region != nullptr) {
      SetHitRegionOwner(region, r == 1 ? kHitOwnerMenuSlideIn : kHitOwnerMenuSlideOut, m);
      SetHitRegionKind(region, 0, nullptr);
      SetHitRegionRect(region, trigger, 0);
      // The new region starts without the mark OpenSubMenu set on the old one, so it is disabled
      // again while a sub-menu is open.
      if (r == 2 && m->openSub != nullptr) region->disabled = 1;
    }
  }
}

// The old node is removed first, so this also refreshes the keys. Enabled items are entered with
// or without a graphic, under their slot number.
void RegisterScriptMenuShortcuts(ScriptMenu* m, int on) {
  if (m == nullptr) return;
  RemoveShortcutNode(m);
  m->shortcutsRegistered = 0;
  if (!on) return;
  ShortcutNode* node = AddShortcutNode(0, -1);
  if (node == nullptr) return;
  for (int32_t i = 0; i < kScriptMenuItemCount; ++i) {
    const ScriptMenuItem& it = m->items[static_cast<size_t>(i)];
    if (it.enabled) SetShortcutKey(node, it.key, i);
  }
  SetShortcutTarget(node, kHitOwnerScriptMenu, m);
  m->shortcutsRegistered = 1;
}

void OpenScriptMenu(ScriptMenu* m, int edgeMode, ScriptMenu* opener) {
  if (m == nullptr) return;
  // Opening a shown menu changes only its mode; its regions, opener and suspension stay as they
  // are.
  if (m->shown) {
    m->edgeMode = edgeMode ? 1 : 0;
    return;
  }
  m->edgeMode = edgeMode ? 1 : 0;
  // A fixed pop-up leaves its sub-menus where they stand.
  if (m->mode != kMenuModeFixedPopup) PlaceSubMenus(m);
  RegisterScriptMenuShortcuts(m, 1);
  RegisterScriptMenuRegions(m, WaitsAtEdge(m) ? 1 : 0);
  Show(m->background, true);
  m->opener = opener;
  m->suspended = 0;
  m->shown = 1;
}

void CloseScriptMenu(ScriptMenu* m) {
  if (m == nullptr || !m->shown) return;
  CloseSubMenu(m);
  RegisterScriptMenuShortcuts(m, 0);
  RemoveHitRegionsOf(m, -1);
  Show(m->background, false);
  for (ScriptMenuItem& it : m->items) Show(it.graphic, false);
  m->opener = nullptr;
  m->shown = 0;
}

// Suspending takes away keys and regions but leaves the graphics on screen. Resuming registers
// both again; a sub-menu that was open is not reopened.
void SuspendScriptMenu(ScriptMenu* m, int on) {
  if (m == nullptr || !m->shown) return;
  if (on) {
    if (m->suspended) return;
    CloseSubMenu(m);
    RegisterScriptMenuShortcuts(m, 0);
    RemoveHitRegionsOf(m, -1);
    m->suspended = 1;
    return;
  }
  if (!m->suspended) return;
  RegisterScriptMenuShortcuts(m, 1);
  int32_t r = 0;
  // Only a bar that has come to rest gets set 2. One still sliding gets the strip, and StepSlide
  // registers set 2 when it arrives.
  if (WaitsAtEdge(m)) r = m->slidIn && m->slide.stepsLeft == 0 ? 2 : 1;
  RegisterScriptMenuRegions(m, r);
  m->suspended = 0;
}

void SetScriptMenuItemEnabled(ScriptMenu* m, int32_t slot, int on) {
  ScriptMenuItem* it = Item(m, slot);
  if (it == nullptr) return;
  // The suspend and resume pair rebuilds keys and regions around the change, and closes an open
  // sub-menu. On a closed menu both calls return at once, and the flag takes effect at the next
  // opening.
  SuspendScriptMenu(m, 1);
  it->enabled = on ? 1 : 0;
  SuspendScriptMenu(m, 0);
}

// A menu in mid-slide counts as unfocused even when an item is marked.
bool ScriptMenuHasFocus(const ScriptMenu* m) { return m != nullptr && m->focused >= 0 && m->slide.stepsLeft == 0; }

void FocusScriptMenuItem(ScriptMenu* m, int32_t slot) {
  if (m == nullptr) return;
  // -2 asks for the first item with a graphic and becomes -1, no focus, when there is none.
  if (slot == -2) {
    slot = -1;
    for (int32_t i = 0; i < kScriptMenuItemCount && slot == -1; ++i) {
      if (m->items[static_cast<size_t>(i)].graphic != nullptr) slot = i;
    }
  }
  // Focusing the same slot again stops here, so its animation does not restart.
  if (slot < -1 || slot >= kScriptMenuItemCount || slot == m->focused) return;
  if (ScriptMenuItem* old = Item(m, m->focused)) {
    if (old->toggled) Animate(old->graphic, 9, 5);
    else Animate(old->graphic, 4, 4);
  }
  if (ScriptMenuItem* it = Item(m, slot)) {
    Animate(it->graphic, it->toggled ? 8 : 3, 0);
    // With a sub-menu open, moving the focus switches to the new item's sub-menu. If that item has
    // none, OpenSubMenu returns and the old one is simply closed.
    if (m->openSub != nullptr && slot != m->openItem) {
      CloseSubMenu(m);
      OpenSubMenu(m, slot);
    }
  }
  m->focused = slot;
}

// Slot -1 means no item and -2 the focused one. The result is the item's value, -2 when the menu
// dealt with the activation itself, or -1 when there is nothing to report.
int32_t ActivateScriptMenuItem(ScriptMenu* m, int32_t slot) {
  if (m == nullptr || !m->hasItems || !m->shown) return -1;
  if (slot == -1) {
    if (m->mode == 1 || m->mode == 2) {
      CloseScriptMenu(m);
      return -2;
    }
    if (m->mode == kMenuModeFixedPopup) return -1;
    FocusScriptMenuItem(m, -1);
    if (m->slidIn || m->openSub != nullptr) {
      SlideScriptMenu(m, 0);
      return -2;
    }
    return -1;
  }
  if (slot == -2) slot = m->focused;
  ScriptMenuItem* it = Item(m, slot);
  if (it == nullptr || !it->enabled) return -1;
  if (slot != m->focused) {
    if (ScriptMenuItem* old = Item(m, m->focused)) Animate(old->graphic, 2, 0);
    m->focused = slot;
  }
  // A running slide is completed first, so the action works on a bar at rest.
  FinishSlide(m);
  switch (it->kind) {
    case kMenuItemValue: Animate(it->graphic, 5, 4); return it->value;
    case kMenuItemToggle:
      // Switching a toggle on under option bit 0 switches the previous one off. The search stops
      // at the first one found, since each switch-on already cleared its predecessor.
      if (!it->toggled && (m->options & 1) != 0) {
        for (int32_t i = 0; i < kScriptMenuItemCount; ++i) {
          ScriptMenuItem& other = m->items[static_cast<size_t>(i)];
          if (i == slot || other.kind != kMenuItemToggle || !other.toggled) continue;
          other.toggled = 0;
          Animate(other.graphic, 10, 4);
          break;
        }
      }
      // With value 5 and value2 6, the first activation returns 5 and the next one 6.
      it->toggled = it->toggled ? 0 : 1;
      if (it->toggled) {
        Animate(it->graphic, 6, 5);
        return it->value;
      }
      Animate(it->graphic, 10, 4);
      return it->value2;
    case kMenuItemSubMenu:
      if (m->openSub == nullptr) {
        // The slide has to be started before the sub-menu opens, because SlideScriptMenu closes
        // any open sub-menu. The steps that follow carry the sub-menu along.
        SlideScriptMenu(m, 1);
        Animate(it->graphic, 5, 0);
        OpenSubMenu(m, slot);
      } else if (m->openItem == slot) {
        Animate(it->graphic, 3, 0);
        CloseSubMenu(m);
      } else {
        CloseSubMenu(m);
        OpenSubMenu(m, slot);
      }
      // Only one bar is active at a time: the former one loses its sub-menu and focus and slides
      // back.
      if (m->mode == kMenuModeBar && active_bar != m) {
        if (active_bar != nullptr) CancelScriptMenu(active_bar);
        active_bar = m;
      }
      return -2;
    case kMenuItemKeyOnly: FocusScriptMenuItem(m, -1); return it->value;
    default: return -1;
  }
}

void CancelScriptMenu(ScriptMenu* m) {
  if (m == nullptr) return;
  CloseSubMenu(m);
  switch (m->mode) {
    case kMenuModeBar:
      if (ScriptMenuItem* it = Item(m, m->focused)) Animate(it->graphic, 2, 0);
      // Set directly, because FocusScriptMenuItem would play the ordinary unfocus animation over
      // the one just started.
      m->focused = -1;
      SlideScriptMenu(m, 0);
      if (active_bar == m) active_bar = nullptr;
      break;
    case 1:
    case 2: CloseScriptMenu(m); break;
    default: break;
  }
}

void CancelUnfocusedScriptMenu() {
  if (active_bar == nullptr) return;
  int depth = 0;
  // Focus anywhere along the open chain keeps the bar. The depth limit ends the walk if menus
  // point at each other in a ring.
  for (const ScriptMenu* m = active_bar; m != nullptr && depth < kScriptMenuItemCount; m = m->openSub, ++depth) {
    if (ScriptMenuHasFocus(m)) return;
  }
  CancelScriptMenu(active_bar);
}

// Follows the openers up to the menu that has none. Null when a fixed pop-up is on the way or the
// chain exceeds the depth limit.
ScriptMenu* FindScriptMenuRoot(ScriptMenu* m) {
  for (int depth = 0; m != nullptr && depth < kScriptMenuItemCount; ++depth) {
    if (m->mode == kMenuModeFixedPopup) return nullptr;
    if (m->opener == nullptr) return m;
    m = m->opener;
  }
  return nullptr;
}

ScriptMenu* GetActiveScriptMenuBar() { return active_bar; }
bool IsScriptMenuSliding(const ScriptMenu* m) { return m != nullptr && m->slide.stepsLeft > 0; }
int32_t CountSlidingScriptMenus() { return sliding_count; }

// Sliding in only sets up the movement, which StepScriptMenuSlides then carries out; sliding out
// is a single jump. Either request closes an open sub-menu first, even if no slide follows.
void SlideScriptMenu(ScriptMenu* m, int in) {
  if (m == nullptr || !m->shown) return;
  CloseSubMenu(m);
  if (in) {
    if (m->mode != kMenuModeBar || m->slidIn || !WaitsAtEdge(m)) return;
    int32_t w = 0, h = 0;
    Size(m->background, &w, &h);
    ScriptMenuSlide& s = m->slide;
    s = ScriptMenuSlide{};
    switch (Edge(m)) {
      case kMenuEdgeTop: s.totalY = h; break;
      case kMenuEdgeBottom: s.totalY = -h; break;
      case kMenuEdgeLeft: s.totalX = w; break;
      case kMenuEdgeRight: s.totalX = -w; break;
      default: return;
    }
    s.step = std::max(std::abs(s.totalX), std::abs(s.totalY)) / kSlideFrames + 1;
    s.stepsLeft = kSlideFrames;
    sliding_count++;
    // Set at the start of the slide, so a second request during it is ignored.
    m->slidIn = 1;
    return;
  }
  if (!m->slidIn || m->mode != kMenuModeBar) return;
  // Back by what the slide moved so far: one cut short is not pushed past its edge.
  MoveMenu(m, -m->slide.movedX, -m->slide.movedY);
  DropSlide(m);
  // Clears the moved distance, so it cannot be taken back a second time.
  m->slide = ScriptMenuSlide{};
  if (!m->suspended) RegisterScriptMenuRegions(m, WaitsAtEdge(m) ? 1 : 0);
  m->slidIn = 0;
}

// Each call moves every sliding menu one step, so a slide lasts five calls.
void StepScriptMenuSlides() {
  if (sliding_count <= 0) return;
  for (ScriptMenu* m = list_head; m != nullptr; m = m->next) {
    if (m->slide.stepsLeft > 0) StepSlide(m);
  }
}

void SetAllScriptMenusExpanded(int expanded) {
  for (ScriptMenu* m = list_head; m != nullptr; m = m->next) {
    if (m->mode != kMenuModeBar || !IsSlideMenu(m)) continue;
    // The new mode must be stored first: the slide-out below and the region setup both read it.
    m->edgeMode = expanded ? 1 : 0;
    if (!m->shown) continue;
    if (m->slidIn) {
      // The slide-out jump registers the regions of the new mode itself.
      SlideScriptMenu(m, 0);
      continue;
    }
    if (!m->suspended) RegisterScriptMenuRegions(m, expanded ? 1 : 0);
  }
}

// Backgrounds go before their items, and later menus over earlier ones. The show bit is not
// checked here, so item graphics hidden by their mask are passed to draw as well.
void DrawScriptMenus(void (*draw)(GraphicObject* object)) {
  if (draw == nullptr) return;
  for (ScriptMenu* m = list_head; m != nullptr; m = m->next) {
    if (!m->shown) continue;
    if (m->background != nullptr) draw(m->background);
    for (ScriptMenuItem& it : m->items) {
      if (it.graphic != nullptr) draw(it.graphic);
    }
  }
}

}  // namespace kirto
