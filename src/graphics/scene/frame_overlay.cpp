// A placeholder until the window-frame overlay is built: it is never active.
#include "graphics/scene/frame_overlay.h"

namespace kirto {

int UpdateFrameOverlay(int32_t) { return 1; }
void DrawFrameOverlay(int, int) {}

}  // namespace kirto
