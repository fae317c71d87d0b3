/*
 * Keeps the registered key bindings in one linked list and turns a key press into the activation
 * of a menu item. AddShortcutNode places a node by priority, SetShortcutKey and SetShortcutTarget
 * fill it, and both dispatchers walk from the head and stop at the first match, so lower priority
 * numbers are asked first. The list owns its nodes, while the targets are only pointed at.
 */
#include "ui/shortcuts.h"

#include <cstddef>
#include <new>

#include "ui/hit_regions.h"
#include "ui/script_menu.h"

namespace kirto {

namespace {

ShortcutNode* head = nullptr;

void Unlink(ShortcutNode* n) {
  if (n->prev != nullptr) n->prev->next = n->next;
  else head = n->next;
  if (n->next != nullptr) n->next->prev = n->prev;
  n->prev = n->next = nullptr;
}

// Activates the bound item of the node's control; an item that gave a value closes the
// menu it belongs to from its root down.
int32_t Activate(const ShortcutNode* n, int32_t item) {
  if (n->targetKind != kHitOwnerScriptMenu || n->target == nullptr) return -1;
  // The activation may close the menu and so free this node: only the menu is used after it.
  auto* menu = static_cast<ScriptMenu*>(n->target);
  const int32_t v = ActivateScriptMenuItem(menu, item);
  // A result of -2 was handled without a value and leaves the menus open. So does a fixed pop-up
  // among the openers, which gives no root to cancel.
  if (v >= 0) {
    if (ScriptMenu* root = FindScriptMenuRoot(menu)) CancelScriptMenu(root);
  }
  return v;
}

}  // namespace

// Drops the list without freeing it, so no node may be linked at this point; ClearShortcuts
// releases them.
void InitShortcuts() { head = nullptr; }

void ClearShortcuts() {
  while (head != nullptr) {
    ShortcutNode* n = head;
    Unlink(n);
    delete n;
  }
}

ShortcutNode* AddShortcutNode(int32_t priority, int32_t level) {
  auto* node = new (std::nothrow) ShortcutNode;
  if (node == nullptr) return nullptr;
  node->priority = priority;
  node->level = level;
  ShortcutNode* after = nullptr;
  for (ShortcutNode* n = head; n != nullptr; n = n->next) {
    // Finds the last node of lower priority: with 10, 20, 20 listed, a new 20 goes right after the
    // 10. When there is none, the new node becomes the head.
    if (n->priority < priority && (n->next == nullptr || n->next->priority >= priority)) {
      after = n;
      break;
    }
  }
  if (after == nullptr) {
    node->next = head;
    if (head != nullptr) head->prev = node;
    head = node;
  } else {
    node->prev = after;
    node->next = after->next;
    if (after->next != nullptr) after->next->prev = node;
    after->next = node;
  }
  return node;
}

int SetShortcutKey(ShortcutNode* node, int32_t key, int32_t value) {
  if (node == nullptr || key < 0 || key >= kShortcutKeyCount) return 0;
  node->bindings[static_cast<size_t>(key)] = ShortcutBinding{value, 1};
  return 1;
}

void SetShortcutTarget(ShortcutNode* node, int32_t kind, void* target) {
  if (node == nullptr) return;
  node->targetKind = kind;
  node->target = target;
}

void RemoveShortcutNode(const void* target) {
  for (ShortcutNode* n = head; n != nullptr; n = n->next) {
    if (n->target == target) {
      // Only the first node with this target goes. The walk must end here, as n is freed and has
      // no next to follow.
      Unlink(n);
      delete n;
      return;
    }
  }
}

bool LookupShortcutKey(const ShortcutNode* node, int32_t key, int32_t level, int32_t* value) {
  if (node == nullptr || key < 0 || key >= kShortcutKeyCount) return false;
  if (node->level >= 0 && node->level != level) return false;
  const ShortcutBinding& b = node->bindings[static_cast<size_t>(key)];
  if (b.set == 0) return false;
  if (value != nullptr) *value = b.value;
  return true;
}

bool ShortcutTargetHasFocus(const ShortcutNode* node) {
  if (node == nullptr || node->targetKind != kHitOwnerScriptMenu || node->target == nullptr) return false;
  return ScriptMenuHasFocus(static_cast<const ScriptMenu*>(node->target));
}

ShortcutNode* FirstShortcutNode() { return head; }

int32_t DispatchShortcutKey(int32_t key, int32_t level) {
  for (ShortcutNode* n = head; n != nullptr; n = n->next) {
    int32_t value = 0;
    // The first binding decides, even when its activation gives -1: later nodes with the same key
    // are not tried.
    if (LookupShortcutKey(n, key, level, &value)) return Activate(n, value);
  }
  return -1;
}

int32_t ConfirmFocusedShortcutTarget() {
  for (ShortcutNode* n = head; n != nullptr; n = n->next) {
    if (ShortcutTargetHasFocus(n)) return Activate(n, -2);
  }
  return -1;
}

}  // namespace kirto
