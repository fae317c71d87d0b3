/*
 * Keeps the voices in a doubly linked list threaded through the streams themselves and takes each
 * one from request to release. StartVoice builds a node or reuses the one under the same id, fills
 * and plays its first block, and leaves the second block for later. TickVoices then steps the
 * nodes at each wake-up and frees those that no longer play. The stop, volume, pause and mute
 * calls do not unlink a node, so a stopped voice stays listed until the next tick. The list head
 * has no lock, so all calls must come from one thread.
 */
#include "sound/voice_list.h"

#include "sound/bgm_pair.h"

namespace kirto {

namespace {

SoundStream* voice_head = nullptr;

// The node must not be in the list yet, since both of its links are overwritten.
void Link(SoundStream* v) {
  v->previous = nullptr;
  v->next = voice_head;
  if (voice_head != nullptr) voice_head->previous = v;
  voice_head = v;
}

void Unlink(SoundStream* v) {
  if (v->previous != nullptr) v->previous->next = v->next;
  if (v->next != nullptr) v->next->previous = v->previous;
  if (voice_head == v) voice_head = v->next;
  v->next = v->previous = nullptr;
}

// A listed node must go through Unlink first; nothing here repairs its neighbours' links.
void Destroy(SoundStream* v) {
  ReleaseStream(v);
  delete v;
}

// Several anonymous voices can share kAnonymousVoiceId; the newest is found, as new nodes go in at
// the head.
SoundStream* FindVoice(int32_t id) {
  for (SoundStream* v = voice_head; v != nullptr; v = v->next) {
    if (v->voiceId == id) return v;
  }
  return nullptr;
}

// id -1: every voice of id 0 or more; else the first voice with that id.
template <typename F>
void ForAddressed(int32_t id, F&& act) {
  // A negative id other than -1 is reached only by naming it: a voice kept under -5 is skipped for
  // -1 and found for -5.
  if (id == -1) {
    for (SoundStream* v = voice_head; v != nullptr; v = v->next) {
      if (v->voiceId >= 0) act(v);
    }
    return;
  }
  if (SoundStream* v = FindVoice(id)) act(v);
}

bool OpenVoiceSource(SoundStream* v, const VoiceRequest* request, bool list) {
  if (!list) return OpenStream(v, static_cast<const char*>(request->name), false);
  const auto* names = static_cast<const VoiceNameList*>(request->name);
  if (names == nullptr) return false;
  return OpenStreamList(v, names->names, names->count);
}

}  // namespace

SoundStream* GetVoiceList() { return voice_head; }

int GetVoiceCount() {
  int n = 0;
  for (SoundStream* v = voice_head; v != nullptr; v = v->next) ++n;
  return n;
}

int32_t StartVoice(VoiceRequest* request, bool list, bool muted) {
  request->duration = 0;
  if (request->name == nullptr) return 0;
  // An anonymous request never looks for a predecessor, so each gets its own node and several can
  // play together.
  SoundStream* voice = request->voiceId != -1 ? FindVoice(request->voiceId) : nullptr;
  if (voice != nullptr) {
    // A voice already under this id is stopped even when the new one does not open; the
    // next wake-up removes it then.
    StopStream(voice, 0);
    if (!OpenVoiceSource(voice, request, list)) return 0;
  } else {
    // The buffer first: it brings the reader the source is opened into.
    voice = new SoundStream;
    voice->listNode = true;
    if (!CreateStreamBuffer(voice)) {
      delete voice;
      return 0;
    }
    if (!OpenVoiceSource(voice, request, list)) {
      Destroy(voice);
      return 0;
    }
    voice->voiceId = request->voiceId == -1 ? kAnonymousVoiceId : request->voiceId;
    Link(voice);
  }
  if (list) request->duration = voice->durationMs;
  SetStreamVolume(voice, request->volume);
  SetStreamPan(voice, request->pan);
  // Muted before it plays, so that a start under the global mute is silent from its
  // first sample.
  SetStreamMute(voice, muted);
  // Each step runs only if the one before succeeded, so nothing plays before its first block is
  // written.
  bool started = DecodeNextBlock(voice) && WriteStagedBlock(voice, 0) && PlayStream(voice, 0);
  if (started && request->duckRatio != 0) DuckBgmStreams(request->duckRatio);
  if (voice->playing) {
    // The second block is decoded once the request is answered.
    DecodeNextBlockLater(voice);
  } else {
    // By now a new node and a reused one are both linked, so either must leave the list before it
    // is deleted.
    Unlink(voice);
    Destroy(voice);
    if (!list) return 0;
    return request->duration;
  }
  if (!list) request->duration = voice->durationMs;
  return request->duration;
}

void StopVoices(int32_t ms, int32_t id) {
  ForAddressed(id, [ms](SoundStream* v) { StopStream(v, ms); });
}

void SetVoicesVolume(int32_t volume, int32_t id) {
  ForAddressed(id, [volume](SoundStream* v) { SetStreamVolume(v, volume); });
}

void ToggleVoicesPause() {
  for (SoundStream* v = voice_head; v != nullptr; v = v->next) SetStreamPause(v, 0, false);
}

void PauseVoices(bool on) {
  for (SoundStream* v = voice_head; v != nullptr; v = v->next) SetStreamPause(v, 1, on);
}

void MuteVoices(bool on) {
  for (SoundStream* v = voice_head; v != nullptr; v = v->next) SetStreamMute(v, on);
}

bool IsVoiceIdPlaying(int32_t id) {
  // An id of -1 finds nothing here, because such requests are stored under kAnonymousVoiceId.
  SoundStream* v = FindVoice(id);
  return v != nullptr && v->playing;
}

bool IsAnyIdVoicePlaying() {
  for (SoundStream* v = voice_head; v != nullptr; v = v->next) {
    if (v->voiceId >= 0 && v->playing) return true;
  }
  return false;
}

bool TickVoices() {
  SoundStream* v = voice_head;
  while (v != nullptr) {
    // Read before the step, as Destroy may free v.
    SoundStream* next = v->next;
    if (v->playing) TickStream(v, true);
    // Tested again after the step rather than in an else, so a voice that ends in this tick is
    // released in the same pass.
    if (!v->playing) {
      Unlink(v);
      Destroy(v);
    }
    v = next;
  }
  return IsAnyIdVoicePlaying();
}

void ReleaseVoices() {
  while (voice_head != nullptr) {
    SoundStream* v = voice_head;
    Unlink(v);
    Destroy(v);
  }
}

}  // namespace kirto
