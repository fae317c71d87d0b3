// Keyboard shortcuts: the keys script menus bind to their items.
#pragma once

#include <cstdint>

namespace kirto {

// The result of activating the first bound item, -1 when no node binds the key.
int32_t DispatchShortcutKey(int32_t key, int32_t level);
// The result of activating the first focused target's item, -1 when none has focus.
int32_t ConfirmFocusedShortcutTarget();

}  // namespace kirto
