// The window-frame overlay commands (family 0x8005): its graphics, its mode, and showing or
// hiding it at once or over a time, with WaitState 20 while its motion runs.
#include "common/frame_clock.h"
#include "graphics/scene/frame_overlay.h"
#include "script/commands.h"
#include "script/frame_overlay_save.h"
#include "script/interpreter.h"

namespace kirto {

namespace {

void ShowOrAnimate(int on, int32_t duration) {
  if (duration == 0) {
    ShowFrameOverlay(on);
  } else if (AnimateFrameOverlay(on, GetFrameTime(), duration)) {
    WaitState = kWaitFrameOverlay;
  }
}

}  // namespace

uint32_t FrameOverlayCommand(Command& c) {
  switch (c.opcode) {
    case kOpSetFrameOverlayGraphics: {
      const int32_t index[kFrameOverlayObjects] = {c.args[0], c.args[1], c.args[2], c.args[3]};
      SetFrameOverlayGraphicsByIndex(index);
      break;
    }
    case kOpSetFrameOverlayMode: SetFrameOverlayMode(c.args[0]); break;
    case kOpShowFrameOverlay: ShowOrAnimate(1, c.args[0]); break;
    case kOpHideFrameOverlay: ShowOrAnimate(0, c.args[0]); break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
