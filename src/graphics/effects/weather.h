// Weather: rain, falling sprites and snow. Each is simulated on the processor in a small
// 3D space (x right, y down, visible particles at negative depth), stepped once per
// stepped frame and drawn as pre-transformed quads in a back band (after the objects of
// layers up to 3) and a front band (after layers up to 7). The scenario sets parameters by
// number and starts and stops the effects; the commands that started them keep their
// words in the three saved effect blocks, from which the effects are rebuilt after a load.
// Main thread only; stepping and re-placing allocate nothing.
#pragma once

#include <array>
#include <cstdint>

namespace kirto {

struct GraphicObject;

constexpr int kMaxRainDrops = 10000;
constexpr int kMaxFallingSprites = 256;
constexpr int kMaxSnowFlakes = 256;

// Rain.
void ResetRainEffect();
bool SetRainParameter(int32_t type, int32_t a);
// Unless running: seeds every drop and, for steps other than 0, moves them that many
// frames ahead at full count.
void StartRainEffect(int32_t steps);
void ClearRainRunning();
void StopRainEffect();
void UpdateRain();
void DrawRainBack(uint8_t map);
void DrawRainFront(uint8_t map);

// Falling sprites (petals, leaves, confetti cut from a sprite sheet).
void LoadFallingSprite(const char* name);
bool SetFallingSpriteParameter(int32_t type, int32_t a);
void StartFallingSprites(int32_t unused);
void ClearFallingSpritesRunning();
void StopFallingSprites();
void UpdateFallingSprites();
void DrawFallingSpritesBack(uint8_t map);
void DrawFallingSpritesFront(uint8_t map);

// Snow.
void LoadSnowSprite(const char* name);
bool SetSnowParameter(int32_t type, int32_t a);
void StartSnowEffect(int32_t unused);
void ClearSnowRunning();
void StopSnowEffect();
void UpdateSnow();
void DrawSnowBack(uint8_t map);
void DrawSnowFront(uint8_t map);

// The three stopped (load of a game, shutdown).
void StopAllWeather();

// Snow presets: 100 and above add the far near-limit (parameter 8 := 240); the preset
// modulo 100, from 0 to 8, picks count and speed.
void ApplySnowPreset(int32_t preset);

// The weather's words of the saved effect blocks: block 1 words 5-8 (snow marker, preset,
// pitch, fade-in duration), block 2 (falling sprites) and block 3 (rain).
struct WeatherSaveWords {
  std::array<int32_t, 4> snow{};
  std::array<int32_t, 8> sprites{};
  std::array<int32_t, 8> rain{};
};
WeatherSaveWords& GetWeatherSaveWords();

// After a load: rebuilds the effects named by bits 1 (snow), 2 (rain) and 3 (falling
// sprites) of what from the saved words; returns the bits of the effects it started.
int32_t RestartWeatherAfterLoad(int32_t what);

// The module's state, for tests and the frame checks.
struct RainDrop {
  uint8_t active = 0;
  float depth = 0;
  std::array<float, 4> x{};  // head, side 1, side 2, tail
  std::array<float, 4> y{};
  float vx = 0, vy = 0;
  float factor = 0;
  int32_t brightness = 0;
  int32_t front = 0;
  uint8_t visible = 0;
  std::array<float, 4> sx{};
  std::array<float, 4> sy{};
  float halfWidth = 0;
};
struct RainSettings {
  float speed = 10.0f;
  int32_t count = 256;
  int32_t pitch = 0;
  float direction = 0, spread = 0;
  int32_t widthBase = 100;
  int32_t running = 0;
  int32_t live = 0;
};

struct SpriteCellSet {
  int32_t texture = 0;
  int32_t frames = 16;
  int32_t cellPixels = 0;
  float cellUnits = 0;
  std::array<float, 16> u{};
  std::array<float, 16> v{};
};
struct FallingSprite {
  int32_t state = 0;
  uint8_t active = 0;
  float x = 0, y = 0, depth = 0;
  float vx = 0, vy = 0, targetX = 0, targetY = 0;
  float fade = 0;
  int32_t alpha = 0;
  int32_t front = 0;
  uint8_t visible = 0;
  int32_t sx = 0, sy = 0;
  float size = 0;
  int32_t frameTimer = 0, frame = 0, framePeriod = 0;
  float angle = 0, spin = 0, spinA = 0, spinB = 0;
  const SpriteCellSet* cells = nullptr;
};
struct FallingSpriteSettings {
  float speed = 12.0f;
  float spinRange = 0.175f;
  int32_t kind = 0;
  int32_t count = 256;
  int32_t pitch = 0;
  int32_t drift = 0;
  int32_t spriteSize = 63;
  int32_t periodBase = 20;
  int32_t running = 0;
  int32_t live = 0;
  GraphicObject* object = nullptr;
};

struct SnowFlake {
  uint8_t active = 0;
  float x = 0, y = 0, depth = 0;
  float vx = 0, vy = 0, targetX = 0, targetY = 0;
  float fade = 0;
  int32_t alpha = 0;
  int32_t front = 0;
  uint8_t visible = 0;
  int32_t sx = 0, sy = 0;
  float size = 0;
};
struct SnowSettings {
  float speed = 12.0f;
  float nearLimit = 12.0f;
  int32_t count = 256;
  int32_t pitch = 0;
  int32_t fadeIn = 0;
  int32_t running = 0;
  int32_t live = 0;
  int32_t globalAlpha = 255;
  int32_t fadeStart = 0;
  GraphicObject* object = nullptr;
  int32_t width = 0, height = 0;
  std::array<float, 4> u{};  // the first tile's corners: top left, top right, bottom left, bottom right
  std::array<float, 4> v{};
};

const RainSettings& GetRainSettings();
const std::array<RainDrop, kMaxRainDrops>& GetRainDrops();
const FallingSpriteSettings& GetFallingSpriteSettings();
const std::array<FallingSprite, kMaxFallingSprites>& GetFallingSprites();
const SnowSettings& GetSnowSettings();
const std::array<SnowFlake, kMaxSnowFlakes>& GetSnowFlakes();
// The 4 x 4 sets 0 to 3, then the 6 x 6 sets A to E.
const SpriteCellSet& GetSpriteCellSet(int index);

}  // namespace kirto
