// Movie objects: the object hooks that give a graphic object of the movie class its clip
// player (made from the definition, copied, freed) and the clip controls of such objects.
// Main thread only.
#pragma once

#include <cstdint>

#include "graphics/scene/graphic_object.h"

namespace kirto {

// Fills the movie hooks of the object records.
void InstallMovieObjectHooks(ObjectHooks& hooks);

// Movie objects only: ends the current clip's loop (mode 0 now, 1 after its present pass);
// a positive answer of the player becomes the object's movie position.
void EndObjectMovieLoop(GraphicObject* object, int32_t mode);
// Movie objects only: the clip of that index plays from its start; a positive answer of
// the player becomes the object's movie position. The mode is carried and not used.
void JumpObjectMovieClip(GraphicObject* object, int32_t clip, int32_t mode);

}  // namespace kirto
