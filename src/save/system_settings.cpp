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

void EncodeSettingsRecord(const SettingsRecord& c, uint8_t* record) {
  std::memset(record, 0, kSettingsRecordSize);
  const SystemSettings& s = c.settings;
  // The 23 words in record order; play time sits in the middle of them.
  const uint32_t words[23] = {
      static_cast<uint32_t>(s.windowPosition),
      s.configFlags,
      static_cast<uint32_t>(s.clickIconId),
      s.messageOptionFlags,
      s.activityOptions,
      static_cast<uint32_t>(s.autoClickIconId),
      c.playTime1.milliseconds,
      static_cast<uint32_t>(c.playTime1.hours),
      c.playTime2.milliseconds,
      static_cast<uint32_t>(c.playTime2.hours),
      static_cast<uint32_t>(s.fullScreenMode),
      static_cast<uint32_t>(s.messageWindowOpacity),
      static_cast<uint32_t>(s.pointerShape),
      static_cast<uint32_t>(s.pointerAutoHideFrames),
      static_cast<uint32_t>(s.revealSpeed),
      s.textSpeedWord,
      static_cast<uint32_t>(s.movieVolume),
      static_cast<uint32_t>(s.bgmVolume),
      static_cast<uint32_t>(s.voiceVolume),
      static_cast<uint32_t>(s.soundEffectVolume[0]),
      static_cast<uint32_t>(s.soundEffectVolume[1]),
      static_cast<uint32_t>(s.voiceMinus2Volume),
      static_cast<uint32_t>(s.secondWindowWord),
  };
  for (size_t i = 0; i < 23; ++i) StoreLe32(record + 4 * i, words[i]);
  uint8_t* names = record + kSettingsPlayerNameOffset;
  StoreLe32(names, static_cast<uint32_t>(c.playerNames.flag));
  std::memcpy(names + 4, c.playerNames.names[0], 32);
  std::memcpy(names + 36, c.playerNames.names[1], 32);
  for (size_t i = 0; i < kNamedVolumeEntries; ++i) {
    uint8_t* e = record + kSettingsNamedVolumeOffset + i * kNamedVolumeEntrySize;
    std::memcpy(e, c.namedVolumes[i].name, 32);
    StoreLe32(e + 32, static_cast<uint32_t>(c.namedVolumes[i].volume));
    StoreLe32(e + 36, static_cast<uint32_t>(c.namedVolumes[i].voiceId));
  }
}

void DecodeSettingsRecord(const uint8_t* r, SettingsRecord* c) {
  auto word = [r](size_t i) { return LoadLe32(r + 4 * i); };
  auto sword = [r](size_t i) { return static_cast<int32_t>(LoadLe32(r + 4 * i)); };
  SystemSettings& s = c->settings;
  s.windowPosition = sword(0);
  s.configFlags = word(1);
  s.clickIconId = sword(2);
  s.messageOptionFlags = word(3);
  s.activityOptions = word(4);
  s.autoClickIconId = sword(5);
  c->playTime1 = PlayTime{word(6), sword(7)};
  c->playTime2 = PlayTime{word(8), sword(9)};
  s.fullScreenMode = sword(10);
  s.messageWindowOpacity = sword(11);
  s.pointerShape = sword(12);
  s.pointerAutoHideFrames = sword(13);
  s.revealSpeed = sword(14);
  s.textSpeedWord = word(15);
  s.movieVolume = sword(16);
  s.bgmVolume = sword(17);
  s.voiceVolume = sword(18);
  s.soundEffectVolume[0] = sword(19);
  s.soundEffectVolume[1] = sword(20);
  s.voiceMinus2Volume = sword(21);
  s.secondWindowWord = sword(22);
  const uint8_t* names = r + kSettingsPlayerNameOffset;
  c->playerNames.flag = static_cast<int32_t>(LoadLe32(names));
  std::memcpy(c->playerNames.names[0], names + 4, 32);
  std::memcpy(c->playerNames.names[1], names + 36, 32);
  for (size_t i = 0; i < kNamedVolumeEntries; ++i) {
    const uint8_t* e = r + kSettingsNamedVolumeOffset + i * kNamedVolumeEntrySize;
    NamedVolumeEntry& entry = c->namedVolumes[i];
    std::memcpy(entry.name, e, 32);
    // A prefix holds at most 31 bytes; a stored one that fills its field (only a crafted
    // file can hold one) is cut, so every reader finds its terminator.
    entry.name[31] = '\0';
    entry.volume = static_cast<int32_t>(LoadLe32(e + 32));
    entry.voiceId = static_cast<int32_t>(LoadLe32(e + 36));
  }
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
