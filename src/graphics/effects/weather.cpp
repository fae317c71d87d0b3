// A placeholder until the weather is built: nothing falls.
#include "graphics/effects/weather.h"

namespace kirto {

void UpdateSnow() {}
void UpdateRain() {}
void UpdateFallingSprites() {}
void DrawSnowBack(uint8_t) {}
void DrawSnowFront(uint8_t) {}
void DrawRainBack(uint8_t) {}
void DrawRainFront(uint8_t) {}
void DrawFallingSpritesBack(uint8_t) {}
void DrawFallingSpritesFront(uint8_t) {}

}  // namespace kirto
