// The weather and screen-effect commands (families 0x0402 and 0xF000): group motions,
// snow, a screen flash, colour filters and overlays, falling sprites and rain. The
// commands that start a weather effect record it in the weather's saved words, from which
// the effects are rebuilt after a load, and mark it in EffectFlags.
#include "graphics/effects/weather.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "save/system_settings.h"
#include "common/frame_clock.h"
#include "script/command_list.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

// An operand of 0x04020005 given as this raw word stands for the mode's default.
constexpr uint32_t kDefaultOperand = 0x40000001;

constexpr int32_t kSnowBit = 0x2;
constexpr int32_t kRainBit = 0x4;
constexpr int32_t kSpritesBit = 0x8;
constexpr int32_t kSnowMarker = 3;

// The dispatcher hands decoded operands over, so the raw word is read from the instruction.
int32_t OrDefault(const Command& c, int i, int32_t fallback) {
  return ReadCodeWord(c.pc + 4 + 4 * static_cast<uint32_t>(i)) == kDefaultOperand ? fallback : c.args[i];
}

bool EffectsOn() { return (GetSystemSettings().configFlags & kConfigEffectsOn) != 0; }

void StartSnow(int32_t preset, int32_t pitch, int32_t duration) {
  GetWeatherSaveWords().snow = {kSnowMarker, preset, pitch, duration};
  if (!EffectsOn()) return;
  // A snow command while snow falls changes the running snow without reseeding it.
  const bool running = (EffectFlags & kSnowBit) != 0;
  if (!running) LoadSnowSprite("snow.epa");
  ApplySnowPreset(preset);
  SetSnowParameter(3, pitch);
  SetSnowParameter(7, duration);
  if (!running) StartSnowEffect(0);
  EffectFlags |= kSnowBit;
}

void StartFlash(int32_t count, int32_t period, int32_t colour) {
  if (count == 0) count = 4;
  if (period == 0) period = 1000;
  if (colour == 1) colour = 0xFFFFFF;
  MotionController* m = NewMotionController(1);
  if (m == nullptr) return;
  ReplaceScriptMotion(m);
  const int32_t length = AddMotionFlash(m, 0xFF, count, period, static_cast<uint32_t>(colour), 0, 0);
  const int32_t now = GetFrameTime();
  StartMotion(m, now, now + length);
  WaitState = kWaitMotion;
}

int32_t FilterLayer(int32_t code) {
  const int32_t base = UiLevel * 40;
  switch (code) {
    case 1: return 3;
    case 2: return 34;
    case 3: return 10;
    case 10: return base + 7;
    case 11: return base + 3;
    case 12: return base + 34;
    case 13: return base + 10;
    default: return 7;
  }
}

void ColorFilter(int32_t mode, int32_t code, uint32_t colour) {
  const int32_t layer = FilterLayer(code);
  const uint32_t opaque = colour | 0xFF000000u;
  switch (mode) {
    case 0:
      for (int32_t l : {34, 7, 3, 10}) DeleteObjectsInLayer(l);
      break;
    case 1: AddColorFilter(0x60608, layer, 0); break;  // sepia
    case 2: AddColorObject(4, 0xFFFFFFFFu, layer, 0); break;  // invert
    case 3: AddColorObject(3, opaque, layer, 0); break;  // dodge
    case 4: AddColorObject(1, opaque, layer, 0); break;  // multiply
    case 5: AddColorObject(5, opaque, layer, 0); break;  // add
    case 6: AddColorObject(6, opaque, layer, 0); break;  // subtract
    case 7: AddColorObject(2, opaque, layer, 0); break;  // screen
    case 8: AddColorObject(7, opaque, layer, 0); break;  // true add
    case 9: AddColorFilter(0x60508, layer, 0); break;  // monochrome
    default: break;
  }
}

void StartSprites() {
  StartFallingSprites(0);
  EffectFlags |= kSpritesBit;
}

// Presets 1 to 4: a sprite sheet with its pitch and drift; others keep the loaded sheet.
void FallingSpritePreset(int32_t preset, int32_t size, int32_t speed, int32_t count) {
  auto& words = GetWeatherSaveWords().sprites;
  words[0] = preset;
  words[1] = size;
  words[2] = speed;
  words[3] = count;
  struct Preset {
    const char* name;
    int32_t pitch, drift;
  };
  static constexpr Preset kPresets[] = {
      {"sakura.epa", 0, 10}, {"sakura2.epa", 900, 0}, {"sakura3.epa", 0, 10}, {"sakura.epa", 0, -10}};
  if (preset >= 1 && preset <= 4) {
    const Preset& p = kPresets[preset - 1];
    LoadFallingSprite(p.name);
    SetFallingSpriteParameter(3, p.pitch);
    SetFallingSpriteParameter(8, p.drift);
  }
  SetFallingSpriteParameter(5, count);
  SetFallingSpriteParameter(4, speed);
  SetFallingSpriteParameter(9, size);
  StartSprites();
}

// Leaves (100) and confetti (101): the block keeps the marker and the seven operands.
void SheetSprites(const Command& c, int32_t marker, const char* name) {
  auto& words = GetWeatherSaveWords().sprites;
  words[0] = marker;
  for (int i = 0; i < 7; ++i) words[static_cast<size_t>(i) + 1] = c.args[i];
  LoadFallingSprite(name);
  if (marker == 101) SetFallingSpriteParameter(12, 2);  // the 6 x 6 sets
  constexpr int32_t kTypes[7] = {3, 9, 4, 8, 10, 11, 5};
  for (int i = 0; i < 7; ++i) SetFallingSpriteParameter(kTypes[i], c.args[i]);
  StartSprites();
}

// The rain commands: pitch, count, direction and spread, then the sixth word, the speed
// in tenths and the eighth word of the saved block, and the steps simulated ahead.
void Rain(const Command& c, int32_t sixth, int32_t speed, int32_t eighth, int32_t steps, bool setSixth) {
  GetWeatherSaveWords().rain = {1, c.args[0], c.args[1], c.args[2], c.args[3], sixth, speed, eighth};
  if (!(EffectFlags & kRainBit)) ResetRainEffect();
  SetRainParameter(3, c.args[0]);
  SetRainParameter(5, c.args[1]);
  SetRainParameter(9, c.args[2]);
  SetRainParameter(10, c.args[3]);
  SetRainParameter(4, speed);
  if (setSixth) SetRainParameter(7, sixth);
  StartRainEffect(steps);
  EffectFlags |= kRainBit;
}

void StopEffects() {
  if (EffectFlags & 0x1) StartGroupMotion(0, 0, 0, 0, 0, WaitState, EffectFlags);
  if (EffectFlags & kSnowBit) {
    ClearSnowRunning();
    StopSnowEffect();
  }
  if (EffectFlags & kRainBit) {
    ClearRainRunning();
    StopRainEffect();
  }
  if (EffectFlags & kSpritesBit) {
    ClearFallingSpritesRunning();
    StopFallingSprites();
  }
  std::array<int32_t, 4> group = GetGroupMotionParameters();
  group[0] = 0;
  SetGroupMotionParameters(group);
  WeatherSaveWords& words = GetWeatherSaveWords();
  words.snow[0] = 0;
  words.sprites[0] = 0;
  words.rain[0] = 0;
  EffectFlags = 0;
  WaitState = kWaitNone;
}

}  // namespace

uint32_t ScreenEffectCommand(Command& c) {
  switch (c.opcode) {
    case kOpScreenEffect: {
      int32_t mode = 0;
      switch (c.args[0]) {
        // Modes 0, 1, 2 and 5 are the four kinds of group motion.
        case 0: mode = static_cast<int32_t>(0x80010000u); break;
        case 1: mode = static_cast<int32_t>(0x80020000u); break;
        case 2: mode = static_cast<int32_t>(0x80030000u); break;
        case 5: mode = static_cast<int32_t>(0x80040000u); break;
        case 3: StartSnow(OrDefault(c, 1, 4), OrDefault(c, 2, 1000), OrDefault(c, 3, 0)); return c.next;
        case 4: StartFlash(OrDefault(c, 1, 4), OrDefault(c, 2, 1000), OrDefault(c, 3, 1)); return c.next;
        default: return c.next;
      }
      StartGroupMotion(mode, OrDefault(c, 1, 7), OrDefault(c, 2, 20), OrDefault(c, 3, 1000), 0, WaitState,
                       EffectFlags);
      return c.next;
    }
    case kOpGroupMotion: {
      const uint32_t mode = (0x8000u | static_cast<uint32_t>(c.args[0])) << 16 | static_cast<uint32_t>(c.args[1]);
      StartGroupMotion(static_cast<int32_t>(mode), c.args[2], c.args[3], c.args[4], c.args[5], WaitState,
                       EffectFlags);
      return c.next;
    }
    case kOpStopScreenEffects: StopEffects(); return c.next;
    case kOpColorFilter: ColorFilter(c.args[0], c.args[1], c.Raw(2)); return c.next;
    case kOpFallingSprites: FallingSpritePreset(c.args[0], c.args[1], c.args[2], c.args[3]); return c.next;
    case kOpRain: Rain(c, 200, 2000, 0, 0, false); return c.next;
    case kOpRainPresimulated: Rain(c, 200, 2000, 0, c.args[4], true); return c.next;
    case kOpRainWithSpeed: Rain(c, c.args[4], c.args[5], c.args[6], c.args[7], true); return c.next;
    case kOpWarpObjectMesh2: c.opcode = kOpWarpObjectMesh; return ObjectCommand(c);
    case kOpStartRain:
      // Not recorded in the rain block, so this rain does not come back after a load.
      ResetRainEffect();
      SetRainParameter(5, 256);
      SetRainParameter(4, 2000);
      SetRainParameter(3, 0);
      StartRainEffect(0);
      EffectFlags |= kRainBit;
      return c.next;
    case kOpStartPetals:
      GetWeatherSaveWords().sprites[0] = 1;
      LoadFallingSprite("sakura.epa");
      SetFallingSpriteParameter(5, 256);
      SetFallingSpriteParameter(4, 60);
      SetFallingSpriteParameter(3, 0);
      SetFallingSpriteParameter(8, 10);
      StartSprites();
      return c.next;
    case kOpStartLeaves: SheetSprites(c, 100, "sys_leaf.epa"); return c.next;
    case kOpStartConfetti: SheetSprites(c, 101, "sys_confetti.epa"); return c.next;
    default: return c.next;
  }
}

}  // namespace kirto
