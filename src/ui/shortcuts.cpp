// A placeholder until the keyboard shortcuts are built: no key is bound.
#include "ui/shortcuts.h"

namespace kirto {

int32_t DispatchShortcutKey(int32_t, int32_t) { return -1; }
int32_t ConfirmFocusedShortcutTarget() { return -1; }

}  // namespace kirto
