// Sound effects: short sounds decoded whole into memory and played from buffers of their
// own format, on nine channels the sound thread owns. Ids 0 to 8 name a channel directly;
// larger ids travel with whichever channel loaded the effect. Sound thread only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dsound.h"
#include "sound/wav_decode.h"

namespace kirto {

constexpr int kEffectChannelCount = 9;

struct SoundEffectChannel {
  platform::IDirectSoundBuffer* buffer = nullptr;
  int32_t volume = 10000;
  int32_t fadeFactor = 10000;
  int32_t fadeDuration = 0;
  uint32_t fadeStart = 0;
  int32_t fadeState = 0;  // 0 none, 1 in, 2 out
  bool playing = false;
  uint8_t pauseBits = 0;
  bool loop = false;
  int32_t id = 0;
  int32_t pan = 0;
  // Whether this channel holds a count of the sound thread's fast wait: the count is given
  // back once, however the fade ends.
  bool fadeActive = false;
  bool muted = false;
  int32_t group = 0;
};

// Decodes a sound effect whole: path + ".ogg" as Ogg Vorbis first, else the WAV file at
// path or path + ".wav" (pack "SE.dat"). 1, or 0 with pcm left empty.
int LoadPcmData(const char* path, PcmData* pcm);

void InitEffectChannel(SoundEffectChannel* channel);
// Releases what the channel held, then decodes and loads the effect. 1, or 0 (the channel
// left empty).
int LoadChannel(SoundEffectChannel* channel, platform::IDirectSound8* sound, const char* path);
bool PlayChannel(SoundEffectChannel* channel, bool loop);
// ms 0 stops at once and keeps the effect loaded; else fades out over ms.
void FadeOutChannel(SoundEffectChannel* channel, int32_t ms);
void ReleaseChannel(SoundEffectChannel* channel);
void SetChannelVolume(SoundEffectChannel* channel, int32_t volume);
void SetChannelPan(SoundEffectChannel* channel, int32_t pan);
void SetChannelMute(SoundEffectChannel* channel, bool on);
// Mode 0 toggles pause bit 0, any other mode sets or clears bit 1.
void SetChannelPause(SoundEffectChannel* channel, int32_t mode, bool on);
// Once per wake-up: notices a one-shot effect's end and steps a fade-out.
void TickChannel(SoundEffectChannel* channel);
bool IsChannelIdle(const SoundEffectChannel* channel);

// ---- The nine channels and the effect messages ----------------------------------------

std::array<SoundEffectChannel, kEffectChannelCount>& GetEffectChannels();
void InitEffectChannels();
void ReleaseEffectChannels();
// The channel a load of `id` goes to: 0 to 8 that channel, else the first idle one, else 8.
int ChooseEffectChannel(int32_t id);
// The channel an id addresses (0 to 8 by index, larger ids by the id loaded); null when
// none does.
SoundEffectChannel* FindEffectChannel(int32_t id);

// 0x506: loads ExeFolder + "se\" + name into the chosen channel under `id`; 1 when loaded.
int LoadEffectById(const char* name, int32_t id, bool muted);
// 0x507: -3 all, -2 group 1, -1 group 0, else by id; ms 0 unloads, else fades out.
void StopEffects(int32_t target, int32_t ms);
// 0x509: -2 every channel that does not loop, another negative target all, else by id.
void FadeOutEffects(int32_t target, int32_t ms);
void SetEffectGroupVolume(int32_t group, int32_t volume);
void SetEffectGroup(int32_t id, int32_t group);
void TickEffectChannels();

}  // namespace kirto
