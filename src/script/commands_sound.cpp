// The sound commands (families 0x0500 to 0x0506 without the movies of 0x0503 and the
// backlog's voice commands): music, effects in remembered slots, voices and the named
// volumes, effects by explicit id in two groups.
#include <algorithm>
#include <map>

#include "save/named_volume.h"
#include "save/sound_state.h"
#include "save/system_file.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/operands.h"
#include "script/scenario.h"
#include "script/sound_commands.h"
#include "sound/sound_thread.h"

namespace kirto {

namespace {

constexpr int32_t kCentrePan = 7;  // outside 0 to 6: the centre

// The file each effect id was loaded from by 0x05050004, so that playing it looping can
// remember the file for a load to replay.
std::map<int32_t, int32_t> effect_files;

// An index without a file name returns before anything is loaded, so the music now playing and its
// noted state stay as they were. cross_fade_ms counts only when cross_fade is true; the plain play
// command passes 0 and false.
void StartMusic(int32_t index, int32_t loop, int32_t cross_fade_ms, bool cross_fade) {
  const char* name = GetFileNameEntry(index);
  if (name == nullptr) return;
  LoadBgm(name, loop);
  if (cross_fade) {
    CrossFadeBgm(cross_fade_ms);
  } else {
    PlayBgm();
  }
  MarkFileUsed(index);
  NoteBgmStarted(index, loop != 0);
}

// The state word is read once, before any case changes it, so the comparisons below see the music
// as it was when the command began. It packs the file index with a loop bit and a paused bit; 0
// means no music.
uint32_t MusicCommand(Command& c) {
  uint32_t state = static_cast<uint32_t>(BgmStateWord);
  switch (c.opcode) {
    case kOpPlayBgm:
      // Only the loop bit is masked off here, so a paused piece does not match its own index and
      // is started again. The fade-in command compares the index bits alone and leaves a paused
      // piece as it is.
      if ((state & ~kBgmStateLoops) == static_cast<uint32_t>(c.args[0])) break;
      StartMusic(c.args[0], c.args[1], 0, false);
      break;
    case kOpStopBgm:
      // A non-zero operand is handed on as the fade, 0 stops at once. Either way the music is
      // noted as stopped here, without waiting for the fade to end.
      if (c.args[0] != 0) {
        FadeOutBgm(c.args[0]);
      } else {
        StopBgm();
      }
      NoteBgmStopped();
      break;
    case kOpPauseBgm:
      if (BgmStateWord != 0) {
        PauseBgm(0, 0);
        // Flipping the bit makes a second command undo the first, while the index and the loop bit
        // survive. RestartSoundAfterLoad reads this bit to decide whether the restarted music is
        // paused again.
        BgmStateWord = static_cast<int32_t>(state ^ kBgmStatePaused);
      }
      break;
    case kOpSetBgmDuckRatio:
      BgmDuckRatio1 = c.args[0];
      ApplyBgmDuckRatio();
      break;
    case kOpClearBgmDuckRatio:
      BgmDuckRatio1 = 0;
      ApplyBgmDuckRatio();
      break;
    case kOpPlayBgmFadeIn:
      if ((state & kBgmStateIndexMask) == static_cast<uint32_t>(c.args[0])) break;
      StartMusic(c.args[0], c.args[2], c.args[1], true);
      break;
    default:
      break;
  }
  return c.next;
}

uint32_t EffectCommand(Command& c) {
  switch (c.opcode) {
    case kOpPlaySoundEffect: {
      int32_t index = c.args[0];
      const char* name = GetFileNameEntry(index);
      if (name == nullptr) {
        ResultRegister = -1;
        break;
      }
      // The -1 passed as id asks for an automatic one; the id really used comes back, or -1 when
      // the load failed, and the script gets either in ResultRegister.
      int32_t id = LoadSoundEffect(name, -1, c.args[2], 0);
      ResultRegister = id;
      if (id != -1) PlaySoundEffect(id, c.args[1]);
      MarkFileUsed(index);
      // A failed load is remembered too: a load tries the file again under a new id.
      if (c.args[1] != 0 && UiLevel == 0) RememberSavedEffect(index, id);
      break;
    }
    case kOpStopSoundEffects:
      // Id -1 addresses every effect, so the remembered slots are emptied with it; otherwise a
      // load would bring the stopped loops back.
      StopSoundEffect(-1, 0);
      ClearSavedEffects();
      break;
    case kOpFadeOutSoundEffects:
      StopSoundEffect(-1, c.args[0]);
      ClearSavedEffects();
      break;
    case kOpStopSoundEffect:
      StopSoundEffect(c.args[0], c.args[1]);
      // Mirrors the stop above: a negative id meant all effects and empties all slots, any other
      // id gives up just its own.
      if (c.args[0] < 0) {
        ClearSavedEffects();
      } else {
        ForgetSavedEffect(c.args[0]);
      }
      break;
    default:
      break;
  }
  return c.next;
}

// The name of a raw file index; index 0 is no name (the default entry), an index past the
// table is none at all.
bool NamedVolumeName(uint32_t raw, const char** name) {
  auto index = static_cast<int32_t>(raw);
  *name = nullptr;
  // True with a null name is the default entry, which the callers pass on as null; only a false
  // result makes them skip the call.
  if (index == 0) return true;
  *name = GetFileNameEntry(index);
  return *name != nullptr;
}

uint32_t VoiceCommand(Command& c) {
  const char* name = nullptr;
  switch (c.opcode) {
    case kOpStopVoices:
      StopVoice(0, -1);
      break;
    case kOpFadeOutVoices:
      StopVoice(c.args[0], -1);
      break;
    case kOpToggleVoicePause:
      ToggleVoicePause();
      break;
    case kOpClearNamedVolumes:
      ClearNamedVolumeTable();
      break;
    case kOpSetNamedVolume:
      if (NamedVolumeName(c.Raw(0), &name)) SetNamedVolume(name, c.args[1], -1);
      break;
    case kOpSetNamedVolumeOfVoice:
      if (NamedVolumeName(c.Raw(1), &name)) SetNamedVolume(name, c.args[2], c.args[0]);
      break;
    case kOpGetNamedVolume:
      // An index past the table yields -1 without a lookup; index 0 reads the default entry.
      ResultRegister = NamedVolumeName(c.Raw(0), &name) ? GetNamedVolume(name, nullptr) : -1;
      break;
    case kOpIsVoicePlaying:
      ResultRegister = c.args[0] == -1 ? IsAnyVoicePlaying() : IsVoicePlaying(c.args[0]);
      break;
    default:
      break;
  }
  return c.next;
}

uint32_t SystemVoiceCommand(Command& c) {
  if (c.opcode == kOpPlaySystemVoice) {
    if (const char* name = GetFileNameEntry(c.args[0])) {
      PlayVoice(name, kCentrePan, -2, GetSystemSettings().voiceMinus2Volume);
    }
  } else if (c.opcode == kOpStopSystemVoice) {
    StopVoice(c.args[0], -2);
  }
  return c.next;
}

// Returns -1 both for an index without a name and for a failed load, so callers need a single
// test. An id of -1 requests an automatic id.
int32_t LoadEffectByIndex(int32_t id, uint32_t raw_index, int32_t pan_code, int32_t group) {
  const char* name = GetFileNameEntry(static_cast<int32_t>(raw_index));
  if (name == nullptr) return -1;
  return LoadSoundEffect(name, id, pan_code, group);
}

// Loading and playing are separate commands here, tied together by the id. Group 0 loads also
// record their file in effect_files for the later play; the group 1 commands touch neither that
// map nor the saved slots, so their loops are not replayed after a load.
uint32_t IdEffectCommand(Command& c) {
  switch (c.opcode) {
    case kOpLoadSoundEffect: {
      int32_t id = LoadEffectByIndex(c.args[0], c.Raw(1), c.args[2], 0);
      ResultRegister = id;
      if (id != -1) {
        effect_files[id] = static_cast<int32_t>(c.Raw(1));
        MarkFileUsed(static_cast<int32_t>(c.Raw(1)));
      }
      break;
    }
    // All three places that know the id are cleared together, so that neither a load nor a later
    // play finds the old file under it.
    case kOpUnloadSoundEffect:
      StopSoundEffect(c.args[0], 0);
      ForgetSavedEffect(c.args[0]);
      effect_files.erase(c.args[0]);
      break;
    case kOpPlayLoadedSoundEffect: {
      PlaySoundEffect(c.args[0], c.args[1]);
      // Remembered by the file that was loaded under the id; an id loaded some other way
      // names no file, and is not replayed.
      auto found = effect_files.find(c.args[0]);
      // Only a looping effect started at level 0 is remembered. If id 12 was loaded from file 340,
      // playing it looped there stores file 340 with id 12.
      if (c.args[1] != 0 && UiLevel == 0 && found != effect_files.end()) {
        RememberSavedEffect(found->second, c.args[0]);
      }
      break;
    }
    case kOpFadeOutSoundEffect:
      FadeOutSoundEffect(c.args[0], c.args[1]);
      break;
    case kOpLoadGroup1SoundEffect:
      ResultRegister = LoadEffectByIndex(c.args[0], c.Raw(1), c.args[2], 1);
      break;
    case kOpUnloadGroup1SoundEffect:
      StopSoundEffect(c.args[0], 0);
      break;
    case kOpPlayLoadedGroup1SoundEffect:
      PlaySoundEffect(c.args[0], c.args[1]);
      break;
    case kOpPlayGroup1SoundEffect: {
      int32_t id = LoadEffectByIndex(-1, c.Raw(0), c.args[2], 1);
      ResultRegister = id;
      if (id != -1) PlaySoundEffect(id, c.args[1]);
      break;
    }
    default:
      break;
  }
  return c.next;
}

}  // namespace

// The upper half of the opcode word picks the family: 0x05050004 gives 0x0505 and goes to
// IdEffectCommand. A family not listed is stepped over.
uint32_t SoundCommand(Command& c) {
  switch (c.opcode >> 16) {
    case 0x0500:
      return MusicCommand(c);
    case 0x0501:
      return EffectCommand(c);
    case 0x0502:
      return VoiceCommand(c);
    case 0x0504:
      return SystemVoiceCommand(c);
    case 0x0505:
    case 0x0506:
      return IdEffectCommand(c);
    default:
      return c.next;
  }
}

// Expects BgmStateWord and SavedEffectSlots to hold the loaded values already, since it rebuilds
// the running sound from them alone.
void RestartSoundAfterLoad() {
  uint32_t state = static_cast<uint32_t>(BgmStateWord);
  const char* music = state != 0 ? GetFileNameEntry(static_cast<int32_t>(state & kBgmStateIndexMask)) : nullptr;
  if (music != nullptr) {
    LoadBgm(music, (state & kBgmStateLoops) != 0 ? 1 : 0);
    PlayBgm();
    if ((state & kBgmStatePaused) != 0) PauseBgm(0, 0);
  } else {
    StopBgm();
  }
  // The slots are deliberately not cleared with this stop: they are the list replayed below.
  StopSoundEffect(-1, 0);
  // Slots with file index 0 are empty and do not count. With ids 5 and 9 in use, 9 is reserved;
  // with no slot in use the value stays -1.
  int32_t largest = -1;
  for (const SavedEffectSlot& slot : SavedEffectSlots) {
    if (slot.fileIndex != 0) largest = std::max(largest, slot.effectId);
  }
  // Before any restart takes an automatic id: a new id must not equal a restored one.
  ReserveAutoEffectIds(largest);
  for (SavedEffectSlot& slot : SavedEffectSlots) {
    if (slot.fileIndex == 0) continue;
    const char* name = GetFileNameEntry(slot.fileIndex);
    if (name == nullptr) continue;
    // A slot remembered with id -1 gets an automatic id here, and the id returned is written back
    // so that the slot matches the effect now playing.
    int32_t id = LoadSoundEffect(name, slot.effectId, 3, 0);
    if (id != -1) {
      PlaySoundEffect(id, 1);
      slot.effectId = id;
    }
  }
}

// Both factors are scaled so that 10000 is full: a voice volume of 8000 and a named volume of 5000
// give 4000. The product is formed in 64 bits and divided last, which avoids overflow and keeps
// the precision.
int32_t VoiceVolumeForFile(const char* file_name, int32_t* voice_id) {
  int32_t named = LookupNamedVolumeByPrefix(file_name, voice_id);
  if (named == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(GetSystemSettings().voiceVolume) * named / 10000);
}

// Empties only the id-to-file map, not the saved slots; a loop played afterwards is remembered
// only if its id has been loaded again.
void ForgetLoadedEffectFiles() { effect_files.clear(); }

}  // namespace kirto
