// Voices: spoken lines streamed like music, one stream per voice, kept in a list with the
// newest first. A voice with an id that is started again is replaced in place. Sound
// thread only.
#pragma once

#include <cstdint>

#include "sound/sound_stream.h"
#include "sound/sound_thread.h"

namespace kirto {

// The id an anonymous voice (-1 in a request) is kept under: it counts among the voices
// of id 0 or more.
constexpr int32_t kAnonymousVoiceId = INT32_MAX;

// The head of the list (null: no voice).
SoundStream* GetVoiceList();
int GetVoiceCount();

// 0x50E (list false) and 0x51A (list true): starts the voice the request names, muted
// when `muted`. Writes the request's duration (left 0 when nothing started) and returns
// it.
int32_t StartVoice(VoiceRequest* request, bool list, bool muted);
// 0x510: ms 0 stops at once, else fades out; id -1 addresses every voice of id 0 or more,
// another id the first voice with it.
void StopVoices(int32_t ms, int32_t id);
void SetVoicesVolume(int32_t volume, int32_t id);
void ToggleVoicesPause();
// Pause bit 1 of every voice (the global pause).
void PauseVoices(bool on);
void MuteVoices(bool on);
// 0x517: any voice of id 0 or more plays (any_id true), or the voice of `id` plays.
bool IsVoiceIdPlaying(int32_t id);
bool IsAnyIdVoicePlaying();
// Once per wake-up: steps every voice that plays and releases those that do not. True
// when a voice of id 0 or more still plays (the music ducks for it).
bool TickVoices();
void ReleaseVoices();

}  // namespace kirto
