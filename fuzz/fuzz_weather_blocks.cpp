// Any bytes as the weather's words of a save image's effect blocks (snow words 5-8 of
// block 1, then blocks 2 and 3, 20 little-endian words), rebuilt as after a load and
// stepped: counts stay within their tables, alphas within a byte, and no particle that a
// wild pitch, speed or depth throws to the edge of the float range breaks a conversion.
#include <cstddef>
#include <cstdint>

#include "common/byte_io.h"
#include "graphics/effects/weather.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kirto;
  ByteReader r(data, size);
  WeatherSaveWords& w = GetWeatherSaveWords();
  w = {};
  for (int32_t& v : w.snow) v = r.I32();
  for (int32_t& v : w.sprites) v = r.I32();
  for (int32_t& v : w.rain) v = r.I32();
  const int32_t started = RestartWeatherAfterLoad(0xE);
  if ((started & ~0xE) != 0) __builtin_trap();
  for (int i = 0; i < 3; ++i) {
    UpdateSnow();
    UpdateRain();
    UpdateFallingSprites();
  }
  if (GetRainSettings().live < 0 || GetRainSettings().live > kMaxRainDrops) __builtin_trap();
  if (GetFallingSpriteSettings().live > kMaxFallingSprites || GetSnowSettings().live > kMaxSnowFlakes) __builtin_trap();
  if (GetSnowSettings().globalAlpha < 0 || GetSnowSettings().globalAlpha > 255) __builtin_trap();
  for (const FallingSprite& p : GetFallingSprites())
    if (p.alpha < 0 || p.alpha > 255) __builtin_trap();
  for (const SnowFlake& p : GetSnowFlakes())
    if (p.alpha < 0 || p.alpha > 255) __builtin_trap();
  StopAllWeather();
  return 0;
}
