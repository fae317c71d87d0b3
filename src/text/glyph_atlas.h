// The glyph atlas: drawn characters as sprites in the atlas's pages, drawn in the scene's
// two text layers.
#pragma once

#include <cstdint>

namespace kirto {

// One of the two glyph layers of the scene (live or the frame copy, mapped or not).
void DrawGlyphLayerD3D(int32_t layer, int live, int map);
// Frees the sprites marked deleted (the frame end's clean-up).
void CollectDeletedGlyphSprites();

}  // namespace kirto
