// 3D particles: emitters, cameras and the billboards they project, drawn in a back and a
// front layer.
#pragma once

#include <cstdint>

namespace kirto {

// The per-frame step.
void UpdateParticleSystem();
// The trails (back layer only) and the billboards of one layer.
void DrawParticleLayer(uint8_t front);

}  // namespace kirto
