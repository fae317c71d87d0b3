// A placeholder until the frame animations are built: no track runs.
#include "graphics/scene/anm_player.h"

namespace kirto {

void AdvanceAnimations() {}

}  // namespace kirto
