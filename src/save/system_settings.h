// The settings record the system file keeps, in memory, as the modules read and write it.
#pragma once

#include <cstdint>

namespace kirto {

constexpr uint32_t kConfigFullScreen = 0x80000000u;

struct SystemSettings {
  int32_t windowPosition = 0;  // x << 16 | (y & 0xFFFF), the window's outer top-left corner
  uint32_t configFlags = 0x30B00000;
  int32_t clickIconId = -1;
  uint32_t messageOptionFlags = 0x13;
  uint32_t activityOptions = 0;
  int32_t autoClickIconId = -1;
  int32_t fullScreenMode = 1;
  int32_t messageWindowOpacity = 255;
  int32_t pointerShape = 0;
  int32_t pointerAutoHideFrames = 0;
  int32_t revealSpeed = 50;
  uint32_t textSpeedWord = 0x14;
  int32_t movieVolume = 10000;
  int32_t bgmVolume = 10000;
  int32_t voiceVolume = 10000;
  int32_t soundEffectVolume[2] = {10000, 10000};
  int32_t voiceMinus2Volume = 0;
  int32_t secondWindowWord = 0;
};

SystemSettings& GetSystemSettings();
// The defaults of a missing system file: the window centred on a desktop of that size.
void ApplyDefaultSettings(int32_t desktop_width, int32_t desktop_height);

}  // namespace kirto
