/*
 * Follows the pointer and its buttons, hides the system pointer after a run of still frames, shows
 * a graphic when idle and glides the pointer to a point. The state sits in one optional controller
 * on the heap, and the functions that need it do nothing without it. Moves and button events
 * restart the idle counts through IdleTick. UpdateCursor, called once per frame, advances the
 * glide, counts a still frame and then asks the window to show or hide the pointer.
 */
#include "ui/cursor.h"

#include <memory>
#include <new>
#include <string>

#include "common/main_window.h"
#include "graphics/render/screen_coords.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_properties.h"
#include "platform/window.h"
#include "ui/hit_regions.h"

namespace kirto {

using namespace platform;

namespace {

struct CursorController {
  HWND window = nullptr;
  uint8_t idle = 0;
  uint8_t suppressed = 0;
  uint8_t noAutoHide = 0;
  uint8_t gliding = 0;
  // The state last requested from the window, not one read back from it; Believe compares against
  // it so that a message is posted on a change and not in each frame.
  uint8_t systemPointerShown = 1;
  int32_t idleCounter = 0;
  // In frames; 0 turns the idle count for hiding off, as idleFrames does for the graphic.
  int32_t autoHideFrames = 0;
  float glideSpeed = 0;
  float glideCounter = 0, glideFrames = 0;
  // The control and delta values are offsets from the start point, not screen positions.
  float controlX = 0, controlY = 0;
  float startX = 0, startY = 0;
  float deltaX = 0, deltaY = 0;
  int32_t leftState = 0;  // 0 up, 1 pressed, 2 pressed on a slider knob
  int32_t rightState = 0;
  int32_t lastX = 0, lastY = 0;
  std::string idleName;
  GraphicObject* idleGraphic = nullptr;
  int32_t idleFrames = 0;
  int32_t idleGraphicCounter = 0;
  uint8_t idleGraphicShown = 0;
  int32_t placement = 0;
};

CursorController* controller = nullptr;

void HideIdleGraphic(CursorController& c) {
  if (c.idleGraphic != nullptr) DestroyObject(c.idleGraphic, 1);
  c.idleGraphic = nullptr;
}

void ShowIdleGraphic(CursorController& c) {
  // Removing the old graphic first lets this also serve a change of name; an empty name then
  // leaves none.
  HideIdleGraphic(c);
  if (c.idleName.empty()) return;
  c.idleGraphic = CreateObjectFromName(c.idleName.c_str(), 0, nullptr, 0, 1, nullptr);
  // Placement bit 0: the graphic stands at the pointer.
  if (c.idleGraphic != nullptr && (c.placement & 1) != 0) {
    SetObjectPosition(c.idleGraphic, static_cast<float>(c.lastX), static_cast<float>(c.lastY), 0);
  }
}

void IdleTick(CursorController& c, bool moved) {
  // A held button freezes both counts. The button handlers therefore change their state before
  // calling here: a release clears it first, so that the release itself counts as activity.
  if (c.leftState != 0 || c.rightState != 0) return;
  if (c.autoHideFrames != 0) {
    if (moved) {
      c.idle = 0;
      c.idleCounter = 0;
    } else if (c.idle == 0 && ++c.idleCounter == c.autoHideFrames) {
      // With a limit of 60, the 60th still frame sets idle, and counting stops until the pointer
      // moves.
      c.idle = 1;
    }
  }
  if (c.idleFrames != 0) {
    if (moved) {
      HideIdleGraphic(c);
      c.idleGraphicCounter = 0;
      c.idleGraphicShown = 0;
    } else if (c.idleGraphicShown == 0 && ++c.idleGraphicCounter == c.idleFrames) {
      ShowIdleGraphic(c);
      c.idleGraphicShown = 1;
    }
  }
}

void Believe(CursorController& c, bool shown) {
  if ((c.systemPointerShown != 0) == shown) return;
  // The request goes through the window's message queue, so the pointer changes when the window
  // handles the message and not during this call.
  PostMessage(c.window, kWindowMessageShowCursor, shown ? 1 : 0, 0);
  c.systemPointerShown = shown ? 1 : 0;
}

}  // namespace

bool CursorControllerExists() { return controller != nullptr; }

void CreateCursorController(HWND window) {
  DestroyCursorController();
  // A new controller starts with glide speed 0 and no idle limits, so these features stay off
  // until set. A failed allocation leaves no controller.
  controller = new (std::nothrow) CursorController;
  if (controller != nullptr) controller->window = window;
}

void DestroyCursorController() {
  if (controller == nullptr) return;
  HideIdleGraphic(*controller);
  delete controller;
  controller = nullptr;
}

// Forgets the pointer without freeing, so it suits start-up; DestroyCursorController is the call
// for a live controller.
void ClearCursorControllerHandle() { controller = nullptr; }

void SetCursorAutoHideFrames(int32_t frames) {
  if (controller) controller->autoHideFrames = frames;
}

void SetCursorGlideSpeed(int32_t speed) {
  if (!controller) return;
  CursorController& c = *controller;
  c.glideSpeed = static_cast<float>(speed);
  // Returns before the division below; StartCursorGlide checks the zero speed and never begins a
  // glide.
  if (speed == 0) return;
  if (speed > 5000) {
    c.glideSpeed = 5000;
    c.glideFrames = 1;
  } else {
    // Speed 500 gives 10 frames. StartCursorGlide begins the counter at 6.67, so the fourth update
    // reaches 10.67 and ends the glide.
    c.glideFrames = 5000.0f / c.glideSpeed;
  }
}

void StartCursorGlide(int32_t x, int32_t y) {
  if (!controller || controller->glideSpeed == 0) return;
  CursorController& c = *controller;
  float tx = static_cast<float>(x), ty = static_cast<float>(y);
  MapLogicalPointToScreen(&tx, &ty);
  // The client area's origin is added because GetCursorPos and SetCursorPos work in desktop
  // coordinates.
  POINT origin{0, 0};
  ClientToScreen(c.window, &origin);
  tx += static_cast<float>(origin.x);
  ty += static_cast<float>(origin.y);
  c.gliding = 1;
  // The glide starts two thirds of the way along its curve.
  c.glideCounter = c.glideFrames * 2.0f / 3.0f;
  POINT now{0, 0};
  GetCursorPos(&now);
  c.startX = static_cast<float>(now.x);
  c.startY = static_cast<float>(now.y);
  c.deltaX = tx - c.startX;
  c.deltaY = ty - c.startY;
  // Both axes use the same 0.7, so the path is a straight line and the curve shapes just the pace.
  c.controlX = c.deltaX * 0.7f;
  c.controlY = c.deltaY * 0.7f;
}

void SetCursorIdleGraphic(const char* name, int32_t frames, int32_t placement) {
  if (!controller) return;
  CursorController& c = *controller;
  c.idleName = name != nullptr ? name : "";
  c.idleFrames = frames;
  c.placement = placement;
  // A graphic already on screen is replaced at once instead of after the next idle wait.
  if (c.idleGraphicShown) ShowIdleGraphic(c);
}

void SetCursorNoAutoHide(int v) {
  if (controller) controller->noAutoHide = v ? 1 : 0;
}

void SetCursorGraphicSuppressed(int v) {
  if (controller) controller->suppressed = v ? 1 : 0;
}

bool SetSystemCursorShape(void*, int32_t shape) {
  if (shape != 0 && shape != 1) return false;
  return SetPointerShape(shape) != FALSE;
}

void CursorPointerMoved(int32_t x, int32_t y) {
  if (!controller) return;
  CursorController& c = *controller;
  // Windows can send move messages without any motion; dropping them keeps the idle counts
  // running.
  if (x == c.lastX && y == c.lastY) return;
  c.lastX = x;
  c.lastY = y;
  IdleTick(c, true);
}

void CursorLeftButtonDown(int32_t level) {
  if (!controller) return;
  CursorController& c = *controller;
  if (c.leftState == 0) {
    // The press is tested at the last position given to CursorPointerMoved, so moves must be
    // reported before the press.
    HitRegion* r = FindRegionAtPoint(c.lastX, c.lastY, level);
    if (IsSliderKnobRegion(r)) {
      BeginRegionDrag(r, c.lastX, c.lastY);
      // State 2 tells CursorLeftButtonUp that a drag has to be ended.
      c.leftState = 2;
    } else {
      c.leftState = 1;
    }
  }
  IdleTick(c, true);
}

bool CursorLeftButtonUp() {
  if (!controller || controller->leftState == 0) return false;
  CursorController& c = *controller;
  if (c.leftState == 2) EndRegionDrag();
  c.leftState = 0;
  IdleTick(c, true);
  return true;
}

void CursorRightButtonDown() {
  if (!controller || controller->rightState != 0) return;
  controller->rightState = 1;
  IdleTick(*controller, true);
}

bool CursorRightButtonUp() {
  if (!controller || controller->rightState == 0) return false;
  controller->rightState = 0;
  IdleTick(*controller, true);
  return true;
}

void UpdateCursor() {
  if (!controller) return;
  CursorController& c = *controller;
  if (c.gliding) {
    c.glideCounter += 1.0f;
    float x = 0, y = 0;
    if (c.glideCounter >= c.glideFrames) {
      // The last step uses the full delta, so the pointer lands on the target however far the
      // counter overshot.
      c.gliding = 0;
      x = c.startX + c.deltaX;
      y = c.startY + c.deltaY;
    } else {
      const float t = c.glideCounter / c.glideFrames;
      // A quadratic Bezier curve; with the control at 0.7 the share covered is 1.4t - 0.4t². For
      // 10 frames the first update has t = 0.767, so a target 100 pixels away is already about 84
      // pixels nearer.
      x = c.startX + t * ((1 - t) * 2 * c.controlX + t * c.deltaX);
      y = c.startY + t * ((1 - t) * 2 * c.controlY + t * c.deltaY);
    }
    SetCursorPos(static_cast<int>(x), static_cast<int>(y));
  }
  IdleTick(c, false);
  // Suppression wins over idleness and shows the pointer. Otherwise it is hidden just when idle is
  // set and noAutoHide, which the choice holds while shown, is clear.
  if (c.suppressed) {
    Believe(c, true);
  } else if (!c.noAutoHide && c.idle) {
    Believe(c, false);
  } else {
    Believe(c, true);
  }
}

void DrawCursorGraphics(void (*draw)(GraphicObject* object)) {
  if (controller && controller->idleGraphic != nullptr && draw != nullptr) draw(controller->idleGraphic);
}

bool IsCursorSystemPointerShown() { return controller && controller->systemPointerShown; }
bool IsCursorGliding() { return controller && controller->gliding; }
GraphicObject* GetCursorIdleGraphic() { return controller ? controller->idleGraphic : nullptr; }

}  // namespace kirto
