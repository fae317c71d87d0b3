#include "sound/bgm_pair.h"

namespace kirto {

namespace {

BgmPair bgm_pair;

SoundStream* Selected(int32_t which) { return which == 2 ? &bgm_pair.b : &bgm_pair.a; }
SoundStream* Loaded() { return Selected(bgm_pair.loaded); }
SoundStream* Other() { return Selected(bgm_pair.loaded == 2 ? 1 : 2); }

}  // namespace

BgmPair& GetBgmPair() { return bgm_pair; }

bool CreateBgmStreams() {
  bgm_pair.playing = 0;
  bgm_pair.loaded = 1;
  return CreateStreamBuffer(&bgm_pair.a) && CreateStreamBuffer(&bgm_pair.b);
}

void ReleaseBgmStreams() {
  ReleaseStream(&bgm_pair.a);
  ReleaseStream(&bgm_pair.b);
  bgm_pair.a = SoundStream{};
  bgm_pair.b = SoundStream{};
  bgm_pair.playing = 0;
  bgm_pair.loaded = 1;
}

void LoadBgmStream(const char* name, bool loop) {
  // The playing selector survives a stop, so a load still goes to the stream not marked
  // playing.
  int32_t target = bgm_pair.playing == 1 ? 2 : 1;
  SoundStream* s = Selected(target);
  // Decoded after the load is answered: the caller goes on while the first block decodes.
  if (OpenStream(s, name, loop)) DecodeNextBlockLater(s);
  bgm_pair.loaded = target;
}

void PlayLoadedBgm() {
  StopStream(&bgm_pair.a, 0);
  StopStream(&bgm_pair.b, 0);
  SoundStream* s = Loaded();
  // A first block still to decode starts the music from its first part, so that a voice
  // asked for next waits for that part only.
  if (CanStartInParts(s)) {
    if (StartInParts(s)) bgm_pair.playing = bgm_pair.loaded;
    return;
  }
  SettlePendingDecode(s);
  if (s->staged && WriteStagedBlock(s, 0) && PlayStream(s, 0)) {
    bgm_pair.playing = bgm_pair.loaded;
    DecodeNextBlockLater(s);
  }
}

void CrossFadeLoadedBgm(int32_t ms) {
  SoundStream* s = Loaded();
  SettlePendingDecode(s);
  if (s->staged && WriteStagedBlock(s, 0) && PlayStream(s, ms)) {
    StopStream(Other(), ms);
    bgm_pair.playing = bgm_pair.loaded;
    DecodeNextBlockLater(s);
  }
}

void StopBgmStreams(int32_t ms) {
  StopStream(&bgm_pair.a, ms);
  StopStream(&bgm_pair.b, ms);
}

void PauseBgmStreams(int32_t mode, bool on) {
  SetStreamPause(&bgm_pair.a, mode, on);
  SetStreamPause(&bgm_pair.b, mode, on);
}

void SetBgmStreamsVolume(int32_t volume) {
  SetStreamVolume(&bgm_pair.a, volume);
  SetStreamVolume(&bgm_pair.b, volume);
}

void SetBgmStreamsDuckRatio(int32_t ratio) {
  if (ratio == 0) ratio = 1;
  SetStreamDuckRatio(&bgm_pair.a, ratio);
  SetStreamDuckRatio(&bgm_pair.b, ratio);
}

void DuckBgmStreams(int32_t ratio) {
  DuckStream(&bgm_pair.a, ratio);
  DuckStream(&bgm_pair.b, ratio);
}

void TickBgmStreams(bool voice_playing) {
  TickStream(&bgm_pair.a, voice_playing);
  TickStream(&bgm_pair.b, voice_playing);
}

}  // namespace kirto
