// The window-frame overlay: up to four unlisted objects framing the scene, drawn between
// the background layers and the character layers, shown and hidden at once (mode 0) or by
// sliding objects 0 and 1 off and on by their own heights while fading them (mode 1).
// The overlay owns its objects and its motion. Main thread only.
#pragma once

#include <cstdint>

namespace kirto {

struct GraphicObject;
struct MotionController;

constexpr int kFrameOverlayObjects = 4;
constexpr int32_t kFrameOverlayStateSize = 52;
// The overlay's objects are shown by this show bit; show bit 1 stays as creation set it.
constexpr uint32_t kFrameOverlayShowBit = 4;

struct FrameOverlayState {
  int32_t shown = 0;  // 1 shown, 0 hidden
  GraphicObject* objects[kFrameOverlayObjects] = {};
  float height0 = 0;  // objects 0 and 1, in pixels
  float height1 = 0;
  int32_t mode = 0;  // 0 switch at once, 1 slide and fade; other values draw no change
  int32_t fileIndex[kFrameOverlayObjects] = {};  // FileNameTable indexes; 0 = no overlay
  MotionController* motion = nullptr;
};

// The overlay's state; `active` is set while it has graphics.
const FrameOverlayState& GetFrameOverlayState();
bool IsFrameOverlayActive();

// A previous overlay cleared, mode 0, no motion; with index 0 non-zero, one unlisted object
// per non-zero index whose name is not empty or null (a graphic that cannot be made leaves
// its slot empty), the heights of objects 0 and 1 and the indexes stored, shown and active.
// Names are the FileNameTable entries of the indexes, resolved by the caller.
void SetFrameOverlayGraphics(const int32_t index[kFrameOverlayObjects], const char* const name[kFrameOverlayObjects]);
// When active: the motion and the four objects destroyed, the indexes zeroed, inactive.
void ClearFrameOverlay();
// The visibility changed at once; nothing when already in that state.
void ShowFrameOverlay(int on);
// A timed change; 1 when the caller has to wait for it (WaitState 20), 0 when nothing
// changed or the change was made at once.
int AnimateFrameOverlay(int on, int32_t start, int32_t duration);
// Advances the running motion (-1: at once to its end); 1 when nothing runs any more.
int UpdateFrameOverlay(int32_t now);
// While hidden the overlay ends shown in the new mode.
void SetFrameOverlayMode(int32_t mode);
// Object i of an active overlay, else null: the frame composition draws them in order.
GraphicObject* FrameOverlayObject(int i);

}  // namespace kirto
