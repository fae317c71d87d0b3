/*
 * Keeps one overlay of up to four objects and switches it between shown and hidden.
 * SetFrameOverlayGraphics builds it already shown, and ShowFrameOverlay changes it at once.
 * AnimateFrameOverlay records the target state and starts a motion, which UpdateFrameOverlay has
 * to step until it returns 1. Ending a hiding motion also clears the show bits there, so a caller
 * that stops updating early leaves the objects drawable.
 */
#include "graphics/scene/frame_overlay.h"

#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_properties.h"

namespace kirto {
namespace {

FrameOverlayState state;
bool active = false;

// An empty slot keeps the height stored earlier, so a missing object never resets it to 0.
float HeightOf(const GraphicObject* o, float previous) {
  if (o == nullptr) return previous;
  int32_t h = 0;
  GetObjectSize(o, nullptr, &h);
  return static_cast<float>(h);
}

void SetShowBitOfAll(int on) {
  for (GraphicObject* o : state.objects)
    if (o != nullptr) SetObjectShowBits(o, on, kFrameOverlayShowBit);
}

void FreeMotion() {
  // The end values are applied, so an interrupted slide leaves its objects where it ends.
  FreeMotionController(state.motion);
  // A null motion is how UpdateFrameOverlay knows that nothing runs.
  state.motion = nullptr;
}

}  // namespace

const FrameOverlayState& GetFrameOverlayState() { return state; }
bool IsFrameOverlayActive() { return active; }

GraphicObject* FrameOverlayObject(int i) {
  if (!active || i < 0 || i >= kFrameOverlayObjects) return nullptr;
  return state.objects[i];
}

void SetFrameOverlayGraphics(const int32_t index[kFrameOverlayObjects], const char* const name[kFrameOverlayObjects]) {
  ClearFrameOverlay();
  state.mode = 0;
  state.motion = nullptr;
  // Index 0 decides for the whole overlay: when it is 0 the other three are ignored and the
  // overlay stays inactive.
  if (index[0] == 0) return;
  for (int i = 0; i < kFrameOverlayObjects; ++i) {
    state.objects[i] = nullptr;
    if (index[i] == 0 || name[i] == nullptr || name[i][0] == '\0') continue;
    state.objects[i] = CreateObjectFromName(name[i], -1, nullptr, 0, 1, nullptr);
  }
  state.height0 = HeightOf(state.objects[0], state.height0);
  state.height1 = HeightOf(state.objects[1], state.height1);
  for (int i = 0; i < kFrameOverlayObjects; ++i) state.fileIndex[i] = index[i];
  state.shown = 1;
  active = true;
}

void ClearFrameOverlay() {
  if (!active) return;
  FreeMotion();
  for (GraphicObject*& o : state.objects) {
    if (o != nullptr) DestroyObject(o, 1);
    o = nullptr;
  }
  for (int32_t& index : state.fileIndex) index = 0;
  active = false;
}

void ShowFrameOverlay(int on) {
  on = on ? 1 : 0;
  if (state.shown == on) return;
  if (state.mode == 0) {
    SetShowBitOfAll(on);
  } else if (state.mode == 1) {
    GraphicObject* top = state.objects[0];
    GraphicObject* bottom = state.objects[1];
    // Measured on showing only. The next hide moves by the same stored heights, so a show and hide
    // pair cancels out: with heights 80 and 60, showing moves object 0 by +80 and object 1 by -60,
    // and hiding moves them by -80 and +60.
    if (on) {
      state.height0 = HeightOf(top, state.height0);
      state.height1 = HeightOf(bottom, state.height1);
    }
    const float sign = on ? 1.0f : -1.0f;
    const int32_t alpha = on ? 255 : 0;
    if (top != nullptr) {
      OffsetObjectPosition(top, 0, sign * state.height0, 0);
      SetObjectAlpha(top, alpha, 0);
      SetObjectShowBits(top, on, kFrameOverlayShowBit);
    }
    if (bottom != nullptr) {
      OffsetObjectPosition(bottom, 0, -sign * state.height1, 0);
      SetObjectAlpha(bottom, alpha, 0);
      SetObjectShowBits(bottom, on, kFrameOverlayShowBit);
    }
  }
  state.shown = on;
}

int AnimateFrameOverlay(int on, int32_t start, int32_t duration) {
  on = on ? 1 : 0;
  if (state.shown == on) return 0;
  // When hiding, a wait of half the duration goes before each fade: of 500, the first 250 only
  // slide and the last 250 also fade.
  const int32_t half = duration / 2;
  if (state.mode != 0) {
    // A motion still running is brought to its end values first, because the moves added below are
    // relative.
    FreeMotion();
    // The overlay's objects are never listed: the motion must reach them all the same.
    state.motion = NewMotionController(0);
    MotionController* c = state.motion;
    if (c != nullptr) {
      c->applyToUnlisted = 1;
      if (state.mode == 1) {
        GraphicObject* top = state.objects[0];
        GraphicObject* bottom = state.objects[1];
        if (on) {
          AddMotionMove(c, 0, top, 0, state.height0, 0, 0, 0);
          AddMotionAlpha(c, 1, top, 255, half, 0);
          AddMotionMove(c, 2, bottom, 0, -state.height1, 0, 0, 0);
          AddMotionAlpha(c, 3, bottom, 255, half, 0);
        } else {
          AddMotionMove(c, 0, top, 0, -state.height0, 0, 0, 0);
          AddMotionWait(c, 1, half, 0);
          AddMotionAlpha(c, 1, top, -255, half, 1);
          AddMotionMove(c, 2, bottom, 0, state.height1, 0, 0, 0);
          AddMotionWait(c, 3, half, 0);
          AddMotionAlpha(c, 3, bottom, -255, half, 1);
        }
      }
      StartMotion(c, start, start + duration);
    }
    if (!on) {
      // The show bits stay set until the slide has taken the objects away.
      state.shown = 0;
      return 1;
    }
  }
  // Showing sets the bits before the first step so that the slide is visible, and returns 1 in
  // mode 0 too; UpdateFrameOverlay then reports the end on its first call.
  if (on) {
    SetShowBitOfAll(1);
    state.shown = 1;
    return 1;
  }
  SetShowBitOfAll(0);
  state.shown = 0;
  return 0;
}

int UpdateFrameOverlay(int32_t now) {
  if (state.mode == 0 || state.motion == nullptr) return 1;
  // A skip (-1) puts every item at its end values: the motion is over whatever it reports.
  if (!UpdateMotion(state.motion, now) && now != -1) return 0;
  FreeMotion();
  // The state already holds the target, so 0 here means that a hide has just ended.
  if (!state.shown) SetShowBitOfAll(0);
  return 1;
}

void SetFrameOverlayMode(int32_t mode) {
  if (state.mode == mode) return;
  if (state.shown) {
    state.mode = mode;
    return;
  }
  ShowFrameOverlay(0);
  state.mode = mode;
  ShowFrameOverlay(1);
}

}  // namespace kirto
