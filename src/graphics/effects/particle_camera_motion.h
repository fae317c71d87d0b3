// The particle cameras as targets of motions: the motions sit below the particle system
// and move, turn and brighten its cameras through hooks installed here.
#pragma once

namespace kirto {

// Graphics start-up: motion items of the camera kinds reach the particle cameras.
void InstallParticleCameraMotions();

}  // namespace kirto
