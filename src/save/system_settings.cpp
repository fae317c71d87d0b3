#include "save/system_settings.h"

#include <cstring>

#include "core/frame_clock.h"
#include "save/le_bytes.h"

namespace kirto {
namespace {

SystemSettings settings;
PlayerNameBlock player_names;
NamedVolumeTable named_volumes;

int32_t PackWord(int32_t high, int32_t low) {
  return static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | (static_cast<uint32_t>(low) & 0xFFFF));
}

// The 23 words in record order; play time sits in the middle of them.
void WriteWords(uint8_t* r) {
  const SystemSettings& s = settings;
  const PlayTime& p1 = GetPlayTime1();
  const PlayTime& p2 = GetPlayTime2();
  const uint32_t words[23] = {
      static_cast<uint32_t>(s.windowPosition),
      s.configFlags,
      static_cast<uint32_t>(s.clickIconId),
      s.messageOptionFlags,
      s.activityOptions,
      static_cast<uint32_t>(s.autoClickIconId),
      p1.milliseconds,
      static_cast<uint32_t>(p1.hours),
      p2.milliseconds,
      static_cast<uint32_t>(p2.hours),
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
  for (size_t i = 0; i < 23; ++i) StoreLe32(r + 4 * i, words[i]);
}

void ReadWords(const uint8_t* r) {
  auto word = [r](size_t i) { return LoadLe32(r + 4 * i); };
  auto sword = [r](size_t i) { return static_cast<int32_t>(LoadLe32(r + 4 * i)); };
  SystemSettings& s = settings;
  s.windowPosition = sword(0);
  s.configFlags = word(1);
  s.clickIconId = sword(2);
  s.messageOptionFlags = word(3);
  s.activityOptions = word(4);
  s.autoClickIconId = sword(5);
  GetPlayTime1().milliseconds = word(6);
  GetPlayTime1().hours = sword(7);
  GetPlayTime2().milliseconds = word(8);
  GetPlayTime2().hours = sword(9);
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

void WriteSettingsRecord(uint8_t* record) {
  std::memset(record, 0, kSettingsRecordSize);
  WriteWords(record);
  uint8_t* names = record + kSettingsPlayerNameOffset;
  StoreLe32(names, static_cast<uint32_t>(player_names.flag));
  std::memcpy(names + 4, player_names.names[0], 32);
  std::memcpy(names + 36, player_names.names[1], 32);
  for (size_t i = 0; i < kNamedVolumeEntries; ++i) {
    uint8_t* e = record + kSettingsNamedVolumeOffset + i * kNamedVolumeEntrySize;
    std::memcpy(e, named_volumes[i].name, 32);
    StoreLe32(e + 32, static_cast<uint32_t>(named_volumes[i].volume));
    StoreLe32(e + 36, static_cast<uint32_t>(named_volumes[i].voiceId));
  }
}

void ReadSettingsRecord(const uint8_t* record) {
  ReadWords(record);
  const uint8_t* names = record + kSettingsPlayerNameOffset;
  player_names.flag = static_cast<int32_t>(LoadLe32(names));
  std::memcpy(player_names.names[0], names + 4, 32);
  std::memcpy(player_names.names[1], names + 36, 32);
  for (size_t i = 0; i < kNamedVolumeEntries; ++i) {
    const uint8_t* e = record + kSettingsNamedVolumeOffset + i * kNamedVolumeEntrySize;
    NamedVolumeEntry& entry = named_volumes[i];
    std::memcpy(entry.name, e, 32);
    // A prefix holds at most 31 bytes; a stored one that fills its field (only a crafted
    // file can hold one) is cut, so every reader finds its terminator.
    entry.name[31] = '\0';
    entry.volume = static_cast<int32_t>(LoadLe32(e + 32));
    entry.voiceId = static_cast<int32_t>(LoadLe32(e + 36));
  }
}

}  // namespace kirto
