// A placeholder until the particles are built: no emitter runs.
#include "graphics/effects/particles.h"

namespace kirto {

void UpdateParticleSystem() {}
void DrawParticleLayer(uint8_t) {}

}  // namespace kirto
