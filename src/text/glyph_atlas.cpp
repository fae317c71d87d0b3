// A placeholder until the glyph atlas is built: there are no glyph sprites.
#include "text/glyph_atlas.h"

namespace kirto {

void DrawGlyphLayerD3D(int32_t, int, int) {}
void CollectDeletedGlyphSprites() {}

}  // namespace kirto
