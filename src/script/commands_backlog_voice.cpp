// The backlog-voice commands: the voice commands that record the line's voice, and the
// replays of a line's whole voice list as one sequence.
#include "save/named_volume.h"
#include "save/system_settings.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "script/system_menu.h"
#include "sound/sound_thread.h"
#include "ui/backlog.h"
#include "ui/backlog_screen.h"

namespace kirto {

namespace {

// The replay's pan code: outside 0 to 6, the centre.
constexpr int32_t kReplayPan = -1;

int32_t ScaledVoiceVolume(int32_t named) {
  return static_cast<int32_t>(static_cast<int64_t>(GetSystemSettings().voiceVolume) * named / 10000);
}

// The voices still playing stop or fade as the settings say, before a new one starts.
void EndPlayingVoices() {
  switch ((GetSystemSettings().messageOptionFlags >> 12) & 0xF) {
    case 1: StopVoice(0, -1); break;
    case 2: StopVoice(1000, -1); break;
    default: break;
  }
}

// The first name's named volume and voice id apply to the whole list.
void Replay(int got, const VoiceNameList& list) {
  if (!got || list.count <= 0 || list.names[0] == nullptr) return;
  int32_t voice_id = -1;
  const int32_t named = LookupNamedVolumeByPrefix(list.names[0], &voice_id);
  if (named == 0) return;
  PlayVoiceList(&list, kReplayPan, voice_id, ScaledVoiceVolume(named));
}

}  // namespace

uint32_t BacklogVoiceCommand(Command& c) {
  const int32_t* a = c.args;
  VoiceNameList list;
  switch (c.opcode) {
    case kOpPlayVoice: {
      const char* name = a[0] != 0 ? GetFileNameEntry(a[0]) : nullptr;
      int32_t voice_id = -1;
      const int32_t named = name != nullptr ? LookupNamedVolumeByPrefix(name, &voice_id) : 0;
      if (named != 0) {
        EndPlayingVoices();
        PlayVoice(name, a[1], voice_id, ScaledVoiceVolume(named));
      }
      ResetPendingVoices(name);
      break;
    }
    case kOpPlayVoiceWithId: {
      const char* name = c.Raw(1) != 0 ? GetFileNameEntry(static_cast<int32_t>(c.Raw(1))) : nullptr;
      int32_t voice_id = -1;
      const int32_t named = name != nullptr ? LookupNamedVolumeByPrefix(name, &voice_id) : 0;
      if (a[0] != 0 && named != 0) {
        EndPlayingVoices();
        PlayVoice(name, a[2], a[0], ScaledVoiceVolume(named));
      }
      if (a[3] == 0) ResetPendingVoices(name);
      break;
    }
    case kOpReplayPendingVoices: Replay(GetPendingVoices(&list), list); break;
    case kOpReplayBacklogVoice:
      if (IsSystemMenuOpen()) Replay(GetCursorBacklogVoices(&list), list);
      break;
    case kOpReplaySelectedBacklogVoice:
      if (IsSystemMenuOpen()) Replay(GetSelectedBacklogVoices(&list), list);
      break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
