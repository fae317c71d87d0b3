// A placeholder until the cursor controller is built: none ever exists.
#include "ui/cursor.h"

namespace kirto {

bool CursorControllerExists() { return false; }
void CursorPointerMoved(int32_t, int32_t) {}
void CursorLeftButtonDown(int32_t) {}
bool CursorLeftButtonUp() { return false; }
void CursorRightButtonDown() {}
bool CursorRightButtonUp() { return false; }
void UpdateCursor() {}
void DrawCursorGraphics() {}

}  // namespace kirto
