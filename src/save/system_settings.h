// The settings the system file keeps: the live words the modules read and write, and
// their 2756-byte record in the system file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/frame_clock.h"

namespace kirto {

class ByteSync;

// ConfigFlags bits (the meaning of each is with the system values).
constexpr uint32_t kConfigFullScreen = 0x80000000u;
constexpr uint32_t kConfigEffectsOn = 0x10000000u;
constexpr uint32_t kConfigAutoWaitMask = 0x0F000000u;
constexpr int kConfigAutoWaitShift = 24;
constexpr uint32_t kConfigVoicePanFollows = 0x00800000u;
constexpr uint32_t kConfigVoicePanMask = 0x00700000u;
constexpr int kConfigVoicePanShift = 20;
constexpr uint32_t kConfigDuckModeMask = 0x000C0000u;
constexpr int kConfigDuckModeShift = 18;
constexpr uint32_t kConfigRevealPresetMask = 0x000000F0u;
constexpr int kConfigRevealPresetShift = 4;

// ActivityOptions bits.
constexpr uint32_t kActivityPauseInactive = 0x1;
constexpr uint32_t kActivityMuteInactive = 0x2;

// The first 23 words of the record (offsets 0 to 88), as the modules use them. Play time
// 1 and 2 (offsets 24 to 36) are the frame clock's counters and are not held here.
struct SystemSettings {
  int32_t windowPosition = 0;  // x << 16 | (y & 0xFFFF), the window's outer top-left corner
  uint32_t configFlags = 0;
  int32_t clickIconId = 0;
  uint32_t messageOptionFlags = 0;
  uint32_t activityOptions = 0;
  int32_t autoClickIconId = 0;
  int32_t fullScreenMode = 0;
  int32_t messageWindowOpacity = 0;
  int32_t pointerShape = 0;
  int32_t pointerAutoHideFrames = 0;
  int32_t revealSpeed = 0;
  uint32_t textSpeedWord = 0;
  int32_t movieVolume = 0;
  int32_t bgmVolume = 0;
  int32_t voiceVolume = 0;
  int32_t soundEffectVolume[2] = {0, 0};
  int32_t voiceMinus2Volume = 0;  // the voices of id -2
  int32_t secondWindowWord = 0;   // stored and restored, not otherwise used
};

// The player-name block: a flag and two names (zero-terminated Shift-JIS).
struct PlayerNameBlock {
  int32_t flag = 0;
  char names[2][32] = {};
};

// One entry of the named volume table: a voice file-name prefix, its volume and voice id.
struct NamedVolumeEntry {
  char name[32] = {};
  int32_t volume = 0;
  int32_t voiceId = 0;
};
constexpr size_t kNamedVolumeEntries = 64;
using NamedVolumeTable = std::array<NamedVolumeEntry, kNamedVolumeEntries>;

constexpr size_t kSettingsRecordSize = 2756;
constexpr size_t kSettingsPlayerNameOffset = 128;
constexpr size_t kPlayerNameBlockSize = 68;
constexpr size_t kSettingsNamedVolumeOffset = 196;
constexpr size_t kNamedVolumeEntrySize = 40;

SystemSettings& GetSystemSettings();
PlayerNameBlock& GetPlayerNameBlock();
NamedVolumeTable& GetNamedVolumeTable();
void ClearNamedVolumeTable();

// The defaults of a missing or damaged system file: the window centred on a desktop of
// that size. The player-name block is left as it is.
void ApplyDefaultSettings(int32_t desktop_width, int32_t desktop_height);

// Everything the record holds, as plain values.
struct SettingsRecord {
  SystemSettings settings;
  PlayTime playTime1;
  PlayTime playTime2;
  PlayerNameBlock playerNames;
  NamedVolumeTable namedVolumes{};
};

// The record in the system file, little-endian, field by field, read or written through
// one layout; the reserved words are written as 0.
void SyncSettingsRecord(ByteSync& sync, SettingsRecord& contents);
// The same over a buffer of kSettingsRecordSize bytes.
void EncodeSettingsRecord(const SettingsRecord& contents, uint8_t* record);
void DecodeSettingsRecord(const uint8_t* record, SettingsRecord* contents);
// The same from and to the live words (play time from the frame clock).
void WriteSettingsRecord(uint8_t* record);
void ReadSettingsRecord(const uint8_t* record);

}  // namespace kirto
