// The cursor controller: the one object that follows the system pointer for the game,
// made by the scenario; until then none exists.
#pragma once

#include <cstdint>

namespace kirto {

bool CursorControllerExists();
void CursorPointerMoved(int32_t x, int32_t y);
void CursorLeftButtonDown(int32_t level);
// True when a left press was under way.
bool CursorLeftButtonUp();
void CursorRightButtonDown();
bool CursorRightButtonUp();
// Once per drawn frame.
void UpdateCursor();
// The idle graphic, as the last thing of a frame.
void DrawCursorGraphics();

}  // namespace kirto
