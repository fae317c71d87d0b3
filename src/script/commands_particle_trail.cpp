// The particle-trail command: trails of 256 segments that fade from age 16 to 64.
#include "graphics/effects/particle_trails.h"
#include "script/commands.h"

namespace kirto {

uint32_t ParticleTrailCommand(Command& c) {
  EnableParticleTrails(kTrailSegments, kTrailFadeEnd, kTrailFadeStart);
  return c.next;
}

}  // namespace kirto
