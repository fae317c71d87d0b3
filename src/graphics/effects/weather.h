// Weather: rain, falling sprites and snow, each drawn in a back and a front layer.
#pragma once

#include <cstdint>

namespace kirto {

// One step each (when running).
void UpdateSnow();
void UpdateRain();
void UpdateFallingSprites();
// The visible drops, sprites and flakes of one band.
void DrawSnowBack(uint8_t map);
void DrawSnowFront(uint8_t map);
void DrawRainBack(uint8_t map);
void DrawRainFront(uint8_t map);
void DrawFallingSpritesBack(uint8_t map);
void DrawFallingSpritesFront(uint8_t map);

}  // namespace kirto
