// The cursor controller: the one object that follows the system pointer for the game,
// made by the scenario; until then none exists.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto {

struct GraphicObject;

bool CursorControllerExists();
// Replaces the controller with a new one for the window (0x01050001).
void CreateCursorController(platform::HWND window);
// Destroys the controller and its idle graphic; none exists afterwards.
void DestroyCursorController();
// Start-up: no controller, without touching what a former one held.
void ClearCursorControllerHandle();

void SetCursorAutoHideFrames(int32_t frames);
// 0 disables gliding; above 5000 the glide takes one step.
void SetCursorGlideSpeed(int32_t speed);
// Glides the system pointer to the logical point.
void StartCursorGlide(int32_t x, int32_t y);
void SetCursorIdleGraphic(const char* name, int32_t frames, int32_t placement);
void SetCursorNoAutoHide(int v);
void SetCursorGraphicSuppressed(int v);
// Shape 0 the system arrow, 1 the player's own pointer image; false for other shapes.
bool SetSystemCursorShape(void* instance, int32_t shape);

void CursorPointerMoved(int32_t x, int32_t y);
void CursorLeftButtonDown(int32_t level);
// True when a left press was under way.
bool CursorLeftButtonUp();
void CursorRightButtonDown();
bool CursorRightButtonUp();
// Once per drawn frame.
void UpdateCursor();
// The idle graphic, drawn with `draw`, as the last thing of a frame.
void DrawCursorGraphics(void (*draw)(GraphicObject* object));

// For tests: the controller's view of the system pointer and of the idle graphic.
bool IsCursorSystemPointerShown();
bool IsCursorGliding();
GraphicObject* GetCursorIdleGraphic();

}  // namespace kirto
