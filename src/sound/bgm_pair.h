// The background music: two streams, so that a new piece loads into the one that is not
// playing and can cross-fade with the one that is. Sound thread only.
#pragma once

#include <cstdint>

#include "sound/sound_stream.h"

namespace kirto {

struct BgmPair {
  SoundStream a;
  SoundStream b;
  int32_t playing = 0;  // 0 none, 1 A, 2 B
  int32_t loaded = 1;   // 1 A, 2 B
};

BgmPair& GetBgmPair();
// Creates both streams' buffers; false when either fails.
bool CreateBgmStreams();
void ReleaseBgmStreams();

// The music messages.
void LoadBgmStream(const char* name, bool loop);
void PlayLoadedBgm();
void CrossFadeLoadedBgm(int32_t ms);
void StopBgmStreams(int32_t ms);
void PauseBgmStreams(int32_t mode, bool on);
void SetBgmStreamsVolume(int32_t volume);
void SetBgmStreamsDuckRatio(int32_t ratio);
void DuckBgmStreams(int32_t ratio);
void TickBgmStreams(bool voice_playing);

}  // namespace kirto
