// The window-frame overlay: four objects framing the scene, with a motion of their own.
#pragma once

#include <cstdint>

namespace kirto {

// Advances the overlay's motion (-1: at once to its end); 1 when nothing runs any more.
int UpdateFrameOverlay(int32_t now);
// The overlay's objects, when it is active.
void DrawFrameOverlay(int live, int map);

}  // namespace kirto
