// Screen tiles and the two-stage tile effect.
#pragma once

#include <cstdint>

namespace kirto {

// Draws one frame of the tile effect; 1 when it is over.
int DrawScreenTileEffect(int32_t now);

}  // namespace kirto
