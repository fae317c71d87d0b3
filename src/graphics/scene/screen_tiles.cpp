// A placeholder until the screen tiles are built: the tile effect is always over.
#include "graphics/scene/screen_tiles.h"

namespace kirto {

int DrawScreenTileEffect(int32_t) { return 1; }

}  // namespace kirto
