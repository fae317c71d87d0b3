/*
 * Loads short sounds whole into DirectSound buffers and plays them on a fixed set of channels. A
 * load empties the channel, decodes the file to PCM, Ogg first and WAV second, and copies the
 * samples into a new buffer. The effect functions choose channels by id, group or loop flag and
 * leave the work to the channel functions. TickEffectChannels has to run regularly, because fades
 * advance and finished one-shot sounds are noticed only there.
 */
#include "sound/effect_channel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/game_folder.h"
#include "files/data_file.h"
#include "platform/clock.h"
#include "sound/ogg_reader.h"
#include "sound/sound_stream.h"

namespace kirto {

using platform::DWORD;

namespace {

std::array<SoundEffectChannel, kEffectChannelCount> channels;

// Decoded in pieces rather than into one block of the reader's estimate: the estimate
// comes from the file and is not trusted with the allocation.
constexpr int32_t kOggPiece = 65536;

// SetFadeActive is called only when the flag changes, so paths that end a fade may pass false
// without checking whether one was running.
void HoldFade(SoundEffectChannel* c, bool on) {
  if (c->fadeActive == on) return;
  c->fadeActive = on;
  SetFadeActive(on);
}

// A fade factor of 10000 means no fade: volume 8000 at factor 5000 gives 4000. Volume is not
// range-checked here, so the product is taken in 64 bits.
void ApplyChannelVolume(SoundEffectChannel* c) {
  if (c->buffer == nullptr) return;
  int32_t v = c->muted ? 0 : static_cast<int32_t>(static_cast<int64_t>(c->volume) * c->fadeFactor / 10000);
  SetBufferVolume(c->buffer, v);
}

void StopBuffer(SoundEffectChannel* c) {
  if (c->buffer != nullptr) {
    c->buffer->Stop();
    c->buffer->SetCurrentPosition(0);
  }
  c->playing = false;
}

int LoadOggPcmData(const std::string& path, PcmData* pcm) {
  OpenFileRecord* probe = OpenDataFile(path.c_str(), "SE.dat");
  if (probe == nullptr) return 0;
  auto reader = std::make_unique<COggReader>();
  bool opened = reader->Open("", path.c_str(), "", "SE.dat");
  CloseDataFile(probe);
  if (!opened) return 0;
  int channels_count = reader->Channels();
  int rate = reader->Rate();
  if (channels_count < 1 || channels_count > 2 || rate <= 0) return 0;
  // With no repeats the loop part, the only one opened, is read once and then ends; a negative
  // count would start it again without end.
  reader->loop_count = 0;
  std::vector<uint8_t> samples;
  // The estimate only sizes the reserve, at most 16 MiB; a wrong one costs reallocations, not
  // samples.
  samples.reserve(static_cast<size_t>(std::clamp<int32_t>(reader->EstimatedBytes(), 0, 16 << 20)));
  for (;;) {
    size_t at = samples.size();
    if (at + kOggPiece > platform::DSBSIZE_MAX) break;
    // Each turn adds a full piece and trims it to what was read: 150000 bytes arrive as 65536,
    // 65536 and 18928, and the short piece ends the loop.
    samples.resize(at + kOggPiece);
    int32_t got = reader->Read(samples.data() + at, kOggPiece);
    samples.resize(at + static_cast<size_t>(std::max(got, 0)));
    if (got < kOggPiece) break;
  }
  // Whole frames only: a buffer is played in frames.
  size_t frame = static_cast<size_t>(channels_count) * 2;
  samples.resize(samples.size() / frame * frame);
  if (samples.empty()) return 0;
  pcm->format.wFormatTag = platform::WAVE_FORMAT_PCM;
  pcm->format.nChannels = static_cast<platform::WORD>(channels_count);
  pcm->format.nSamplesPerSec = static_cast<DWORD>(rate);
  pcm->format.wBitsPerSample = 16;
  pcm->format.nBlockAlign = static_cast<platform::WORD>(frame);
  pcm->format.nAvgBytesPerSec = static_cast<DWORD>(rate) * static_cast<DWORD>(frame);
  pcm->length = static_cast<uint32_t>(samples.size());
  pcm->durationMs = static_cast<uint32_t>(reader->DurationMs());
  pcm->samples = std::move(samples);
  pcm->loaded = 1;
  return 1;
}

}  // namespace

int LoadPcmData(const char* path, PcmData* pcm) {
  FreePcmData(pcm);
  if (path == nullptr) return 0;
  if (LoadOggPcmData(std::string(path) + ".ogg", pcm)) return 1;
  FreePcmData(pcm);
  return LoadWavPcmData(path, pcm);
}

// Overwrites the buffer pointer and the fade flag without releasing anything, so a channel in use
// must go through ReleaseChannel first.
void InitEffectChannel(SoundEffectChannel* channel) { *channel = SoundEffectChannel{}; }

// The channel takes the buffer only after the samples are copied, so each failure leaves it empty.
// Volume, pan and mute survive the release and are applied to the new buffer.
int LoadChannel(SoundEffectChannel* c, platform::IDirectSound8* sound, const char* path) {
  ReleaseChannel(c);
  if (sound == nullptr) return 0;
  PcmData pcm;
  if (!LoadPcmData(path, &pcm) || pcm.length == 0 || pcm.samples.size() < pcm.length) return 0;
  platform::DSBUFFERDESC desc;
  desc.dwFlags = platform::DSBCAPS_LOCSOFTWARE | platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_CTRLVOLUME |
                 platform::DSBCAPS_CTRLPOSITIONNOTIFY | platform::DSBCAPS_STICKYFOCUS | platform::DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = pcm.length;
  desc.lpwfxFormat = &pcm.format;
  platform::IDirectSoundBuffer* buffer = nullptr;
  if (sound->CreateSoundBuffer(&desc, &buffer, nullptr) != platform::DS_OK || buffer == nullptr) return 0;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (buffer->Lock(0, pcm.length, &p1, &n1, &p2, &n2, 0) != platform::DS_OK) {
    buffer->Release();
    return 0;
  }
  DWORD first = std::min<DWORD>(n1, pcm.length);
  if (p1 != nullptr) std::memcpy(p1, pcm.samples.data(), first);
  if (p2 != nullptr) std::memcpy(p2, pcm.samples.data() + first, std::min<DWORD>(n2, pcm.length - first));
  buffer->Unlock(p1, n1, p2, n2);
  c->buffer = buffer;
  ApplyChannelVolume(c);
  buffer->SetPan(c->pan);
  return 1;
}

bool PlayChannel(SoundEffectChannel* c, bool loop) {
  if (c->buffer == nullptr) return false;
  if (c->playing) StopBuffer(c);
  c->fadeState = 0;
  c->fadeFactor = 10000;
  HoldFade(c, false);
  c->loop = loop;
  c->buffer->SetCurrentPosition(0);
  ApplyChannelVolume(c);
  if (c->buffer->Play(0, 0, loop ? platform::DSBPLAY_LOOPING : 0) != platform::DS_OK) return false;
  c->pauseBits = 0;
  c->playing = true;
  return true;
}

// With a positive time this only records the start and length of the fade; TickChannel lowers the
// volume and stops the sound.
void FadeOutChannel(SoundEffectChannel* c, int32_t ms) {
  if (c->buffer == nullptr || !c->playing) return;
  if (ms > 0) {
    c->fadeState = 2;
    c->fadeDuration = ms;
    c->fadeStart = platform::timeGetTime();
    c->fadeFactor = 10000;
    HoldFade(c, true);
    return;
  }
  StopBuffer(c);
  HoldFade(c, false);
}

void ReleaseChannel(SoundEffectChannel* c) {
  StopBuffer(c);
  c->fadeState = 0;
  c->fadeFactor = 10000;
  HoldFade(c, false);
  if (c->buffer != nullptr) c->buffer->Release();
  c->buffer = nullptr;
}

void SetChannelVolume(SoundEffectChannel* c, int32_t volume) {
  if (c->volume == volume) return;
  c->volume = volume;
  ApplyChannelVolume(c);
}

void SetChannelPan(SoundEffectChannel* c, int32_t pan) {
  if (c->pan == pan) return;
  c->pan = pan;
  if (c->buffer != nullptr) c->buffer->SetPan(pan);
}

void SetChannelMute(SoundEffectChannel* c, bool on) {
  if (c->muted == on) return;
  c->muted = on;
  ApplyChannelVolume(c);
}

// The two bits are separate reasons to pause, and the sound runs only while both are clear. With
// bit 1 set, toggling bit 0 moves the bits from 2 to 3 and back without touching the buffer.
void SetChannelPause(SoundEffectChannel* c, int32_t mode, bool on) {
  uint8_t before = c->pauseBits;
  if (mode == 0) {
    c->pauseBits ^= 1;
  } else if (on) {
    c->pauseBits |= 2;
  } else {
    c->pauseBits &= static_cast<uint8_t>(~2);
  }
  if (!c->playing || c->buffer == nullptr) return;
  if (before == 0 && c->pauseBits != 0) {
    // StopBuffer would rewind and clear playing; a bare Stop keeps the position, so Play below
    // goes on from there.
    c->buffer->Stop();
  } else if (before != 0 && c->pauseBits == 0) {
    ApplyChannelVolume(c);
    c->buffer->Play(0, 0, c->loop ? platform::DSBPLAY_LOOPING : 0);
  }
}

void TickChannel(SoundEffectChannel* c) {
  if (c->buffer == nullptr) return;
  // A paused buffer also reports that it is not playing, so the end is looked for only while no
  // pause bit is set.
  if (c->playing && c->pauseBits == 0 && !c->loop) {
    DWORD status = 0;
    if (c->buffer->GetStatus(&status) == platform::DS_OK && (status & platform::DSBSTATUS_PLAYING) == 0) {
      StopBuffer(c);
      c->fadeState = 0;
      HoldFade(c, false);
      return;
    }
  }
  if (c->fadeState != 2) return;
  // Unsigned subtraction stays right when the millisecond clock wraps. At 250 of 1000 ms the
  // factor is 10000 - 2500 = 7500; the length is at least 1, so the division never meets zero.
  uint32_t elapsed = platform::timeGetTime() - c->fadeStart;
  uint32_t duration = static_cast<uint32_t>(std::max(c->fadeDuration, 1));
  int64_t factor = 10000 - static_cast<int64_t>(10000ull * std::min(elapsed, duration) / duration);
  if (factor > 0) {
    c->fadeFactor = static_cast<int32_t>(factor);
    ApplyChannelVolume(c);
    return;
  }
  StopBuffer(c);
  // The effect stays loaded and silent until PlayChannel sets the factor back to 10000.
  c->fadeFactor = 0;
  c->fadeState = 0;
  HoldFade(c, false);
  ApplyChannelVolume(c);
}

bool IsChannelIdle(const SoundEffectChannel* c) { return c->buffer == nullptr || !c->playing; }

// ---- The nine channels -------------------------------------------------------------------

std::array<SoundEffectChannel, kEffectChannelCount>& GetEffectChannels() { return channels; }

void InitEffectChannels() {
  for (SoundEffectChannel& c : channels) InitEffectChannel(&c);
}

void ReleaseEffectChannels() {
  for (SoundEffectChannel& c : channels) {
    ReleaseChannel(&c);
    InitEffectChannel(&c);
  }
}

int ChooseEffectChannel(int32_t id) {
  if (id >= 0 && id < kEffectChannelCount) return id;
  for (int i = 0; i < kEffectChannelCount; ++i) {
    if (IsChannelIdle(&channels[i])) return i;
  }
  return kEffectChannelCount - 1;
}

SoundEffectChannel* FindEffectChannel(int32_t id) {
  if (id < 0) return nullptr;
  if (id < kEffectChannelCount) return &channels[id];
  for (SoundEffectChannel& c : channels) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

int LoadEffectById(const char* name, int32_t id, bool muted) {
  SoundEffectChannel* c = &channels[ChooseEffectChannel(id)];
  // Emptied before the name is checked, so a failed load still ends what the channel was playing.
  ReleaseChannel(c);
  if (name == nullptr) return 0;
  std::string path = std::string(ExeFolder) + "se\\" + name;
  if (!LoadChannel(c, GetStreamDevice(), path.c_str())) return 0;
  SetChannelMute(c, muted);
  c->id = id;
  return 1;
}

void StopEffects(int32_t target, int32_t ms) {
  auto act = [ms](SoundEffectChannel* c) {
    if (ms == 0) {
      ReleaseChannel(c);
    } else {
      FadeOutChannel(c, ms);
    }
  };
  if (target >= -3 && target <= -1) {
    for (SoundEffectChannel& c : channels) {
      if (target == -3 || (target == -2 && c.group == 1) || (target == -1 && c.group == 0)) act(&c);
    }
    return;
  }
  // Targets below -3 end up here and match nothing, since FindEffectChannel rejects negative ids.
  if (SoundEffectChannel* c = FindEffectChannel(target)) act(c);
}

void FadeOutEffects(int32_t target, int32_t ms) {
  if (target < 0) {
    for (SoundEffectChannel& c : channels) {
      if (target != -2 || !c.loop) FadeOutChannel(&c, ms);
    }
    return;
  }
  if (SoundEffectChannel* c = FindEffectChannel(target)) FadeOutChannel(c, ms);
}

void SetEffectGroupVolume(int32_t group, int32_t volume) {
  for (SoundEffectChannel& c : channels) {
    if (c.group == group) SetChannelVolume(&c, volume);
  }
}

// Compares the stored id even for 0 to 8, where FindEffectChannel uses the index, and stops at the
// first match.
void SetEffectGroup(int32_t id, int32_t group) {
  for (SoundEffectChannel& c : channels) {
    if (c.id == id) {
      c.group = group != 0 ? 1 : 0;
      return;
    }
  }
}

void TickEffectChannels() {
  for (SoundEffectChannel& c : channels) TickChannel(&c);
}

}  // namespace kirto
