// Keyboard shortcuts: the keys script menus bind to their items, kept as one node per
// registered control in a list ordered by priority, which the window's key handlers ask
// before the keys' own uses.
#pragma once

#include <array>
#include <cstdint>

namespace kirto {

constexpr int32_t kShortcutKeyCount = 256;

struct ShortcutBinding {
  int32_t value = 0;
  int32_t set = 0;
};

struct ShortcutNode {
  ShortcutNode* prev = nullptr;
  ShortcutNode* next = nullptr;
  std::array<ShortcutBinding, kShortcutKeyCount> bindings{};
  int32_t priority = 0;
  int32_t level = -1;       // negative: every UiLevel
  int32_t targetKind = 0;   // HitOwnerType; 5 a script menu
  void* target = nullptr;
};

// Window creation: an empty registry.
void InitShortcuts();
// Shutdown: every node freed.
void ClearShortcuts();
// A new node without bindings, placed after the nodes of lower priority (so the newest of
// equals comes first); null when memory runs out.
ShortcutNode* AddShortcutNode(int32_t priority, int32_t level);
// 0 for a key code outside 0 to 255 (not bound), else 1.
int SetShortcutKey(ShortcutNode* node, int32_t key, int32_t value);
void SetShortcutTarget(ShortcutNode* node, int32_t kind, void* target);
// The node of that control is unlinked and freed.
void RemoveShortcutNode(const void* target);
// True, with the bound value, when the node's level filter matches and the key is set.
bool LookupShortcutKey(const ShortcutNode* node, int32_t key, int32_t level, int32_t* value);
// Whether the node's control has a focused item.
bool ShortcutTargetHasFocus(const ShortcutNode* node);
// The first list node, for walks in lookup order.
ShortcutNode* FirstShortcutNode();

// The result of activating the first bound item, -1 when no node binds the key.
int32_t DispatchShortcutKey(int32_t key, int32_t level);
// The result of activating the first focused target's item, -1 when none has focus.
int32_t ConfirmFocusedShortcutTarget();

}  // namespace kirto
