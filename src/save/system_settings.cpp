#include "save/system_settings.h"

#include <cstring>
#include "common/byte_io.h"

namespace kirto {
namespace {

SystemSettings settings;
PlayerNameBlock player_names;
NamedVolumeTable named_volumes;

int32_t PackWord(int32_t high, int32_t low) {
  return static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | (static_cast<uint32_t>(low) & 0xFFFF));
}

}  // namespace

SystemSettings& GetSystemSettings() { return settings; }
PlayerNameBlock& GetPlayerNameBlock() { return player_names; }
NamedVolumeTable& GetNamedVolumeTable() { return named_volumes; }
void ClearNamedVolumeTable() { named_volumes = NamedVolumeTable{}; }

void ApplyDefaultSettings(int32_t desktop_width, int32_t desktop_height) {
  SystemSettings& s = settings;
  int32_t x = (desktop_width - 1024) / 2;
  int32_t y = (desktop_height - 640) / 2;
  s.windowPosition = PackWord(x, y);
  // The three option words keep the bits the defaults do not speak for; at start-up they
  // are all zero anyway.
  s.configFlags = (s.configFlags & 0x400FFF0Fu) | 0x30B00000u;
  s.clickIconId = -1;
  s.messageOptionFlags |= 0x13u;
  s.activityOptions = 0;
  s.autoClickIconId = -1;
  GetPlayTime1() = PlayTime{};
  GetPlayTime2() = PlayTime{};
  s.fullScreenMode = 1;
  s.messageWindowOpacity = 255;
  s.pointerShape = 0;
  s.pointerAutoHideFrames = 0;
  s.revealSpeed = 50;
  s.textSpeedWord = (s.textSpeedWord & 0xFF000014u) | 0x14u;
  s.movieVolume = 10000;
  s.bgmVolume = 10000;
  s.voiceVolume = 10000;
  s.soundEffectVolume[0] = 10000;
  s.soundEffectVolume[1] = 10000;
  s.voiceMinus2Volume = 0;
  s.secondWindowWord = PackWord(x, (desktop_height + 640) / 2);
  ClearNamedVolumeTable();
}

void SyncSettingsRecord(ByteSync& sync, SettingsRecord& c) {
  SystemSettings& s = c.settings;
  // The 23 words in record order; play time sits in the middle of them.
  sync.Field(s.windowPosition);
  sync.Field(s.configFlags);
  sync.Field(s.clickIconId);
  sync.Field(s.messageOptionFlags);
  sync.Field(s.activityOptions);
  sync.Field(s.autoClickIconId);
  sync.Field(c.playTime1.milliseconds);
  sync.Field(c.playTime1.hours);
  sync.Field(c.playTime2.milliseconds);
  sync.Field(c.playTime2.hours);
  sync.Field(s.fullScreenMode);
  sync.Field(s.messageWindowOpacity);
  sync.Field(s.pointerShape);
  sync.Field(s.pointerAutoHideFrames);
  sync.Field(s.revealSpeed);
  sync.Field(s.textSpeedWord);
  sync.Field(s.movieVolume);
  sync.Field(s.bgmVolume);
  sync.Field(s.voiceVolume);
  sync.Field(s.soundEffectVolume[0]);
  sync.Field(s.soundEffectVolume[1]);
  sync.Field(s.voiceMinus2Volume);
  sync.Field(s.secondWindowWord);
  sync.Reserved(kSettingsPlayerNameOffset - sync.position());
  sync.Field(c.playerNames.flag);
  sync.Field(c.playerNames.names[0]);
  sync.Field(c.playerNames.names[1]);
  for (NamedVolumeEntry& entry : c.namedVolumes) {
    sync.Field(entry.name);
    sync.Field(entry.volume);
    sync.Field(entry.voiceId);
    // A prefix holds at most 31 bytes; a stored one that fills its field (only a crafted
    // file can hold one) is cut, so every reader finds its terminator.
    if (sync.reading()) entry.name[31] = '\0';
  }
}

void EncodeSettingsRecord(const SettingsRecord& contents, uint8_t* record) {
  SettingsRecord c = contents;
  ByteSync sync = ByteSync::Writing(record, kSettingsRecordSize);
  SyncSettingsRecord(sync, c);
}

void DecodeSettingsRecord(const uint8_t* record, SettingsRecord* contents) {
  ByteSync sync = ByteSync::Reading(record, kSettingsRecordSize);
  SyncSettingsRecord(sync, *contents);
}

void WriteSettingsRecord(uint8_t* record) {
  SettingsRecord c;
  c.settings = settings;
  c.playTime1 = GetPlayTime1();
  c.playTime2 = GetPlayTime2();
  c.playerNames = player_names;
  c.namedVolumes = named_volumes;
  EncodeSettingsRecord(c, record);
}

void ReadSettingsRecord(const uint8_t* record) {
  SettingsRecord c;
  DecodeSettingsRecord(record, &c);
  settings = c.settings;
  GetPlayTime1() = c.playTime1;
  GetPlayTime2() = c.playTime2;
  player_names = c.playerNames;
  named_volumes = c.namedVolumes;
}

}  // namespace kirto
