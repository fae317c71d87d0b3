/*
 * Hands the particle cameras' move, rotate and intensity functions to the motion code as one set
 * of hooks.
 */
#include "graphics/effects/particle_camera_motion.h"

#include "graphics/effects/particles.h"
#include "graphics/scene/motion.h"

namespace kirto {

void InstallParticleCameraMotions() {
  MotionCameraHooks hooks;
  hooks.move = MoveParticleCamera;
  hooks.rotate = RotateParticleCamera;
  hooks.intensity = SetParticleCameraIntensity;
  SetMotionCameraHooks(hooks);
}

}  // namespace kirto
