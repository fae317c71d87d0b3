// Inside the sound device: the mixer that every output (the SDL callback, the manual test
// device) pulls its frames from, and the state of each secondary buffer it mixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound.h"
#include "platform/zero_pages.h"

namespace kirto::platform::internal {

constexpr DWORD kMixRate = 44100;

// One secondary buffer as the mixer sees it. Every field is guarded by Mixer::mutex.
struct MixVoice {
  WAVEFORMATEX format;
  DWORD flags = 0;
  // The buffer's bytes; 16-bit silence is zero, so a new buffer costs nothing until written.
  std::vector<uint8_t, ZeroPageAllocator<uint8_t>> data;
  uint32_t frames = 0;        // whole frames in data
  uint32_t frame_bytes = 0;
  // Cursor: a frame index and its fraction in 1/2^32 frames. cursor == frames only for a
  // one-shot buffer that played to its end.
  uint32_t cursor = 0;
  uint32_t frac = 0;
  uint64_t step = 0;  // source frames per output frame, 32.32 fixed point
  bool playing = false;
  bool looping = false;
  LONG volume = 0;
  LONG pan = 0;
  int32_t gain_left = 65536;  // 16.16 fixed point, volume and pan together
  int32_t gain_right = 65536;
  std::vector<DSBPOSITIONNOTIFY> notifications;
};

// Gain of an attenuation in hundredths of a decibel (0 to -10000) in 16.16 fixed point:
// 10^(v / 2000), exactly 65536 at 0 and exactly 0 at -10000.
int32_t AttenuationGain(LONG hundredths_db);
// Sets gain_left and gain_right from volume and pan.
void UpdateGains(MixVoice* voice);

// Writes what the device plays to a WAV file (44,100 Hz 16-bit stereo); the header is
// kept valid after every write, so a run that ends abruptly leaves a readable file.
class CaptureTap {
 public:
  explicit CaptureTap(const char* path);
  ~CaptureTap();
  CaptureTap(const CaptureTap&) = delete;
  CaptureTap& operator=(const CaptureTap&) = delete;
  bool ok() const { return file_ != nullptr; }
  void Write(const int16_t* samples, size_t frames);

 private:
  void WriteHeader();
  std::FILE* file_ = nullptr;
  uint64_t data_bytes_ = 0;
};

class Mixer {
 public:
  Mixer();
  ~Mixer();

  // Mixes `frames` frames into out (interleaved stereo), advancing every playing voice,
  // then sets the events of the notification offsets passed, outside the lock.
  void Render(int16_t* out, size_t frames);

  void Add(MixVoice* voice);
  // Takes the voice out; once it returns no render holds any of its events.
  void Remove(MixVoice* voice);
  uint64_t rendered_frames();

  // Guards every voice's state. A render sets the events it collected after letting go of
  // it but while holding render_mutex, so whoever drops a voice's events (replacing its
  // notifications, releasing it) takes render_mutex first, then mutex: the events are
  // never set after their owner may have closed them.
  std::mutex render_mutex;
  std::mutex mutex;

 private:
  void MixLocked(int16_t* out, size_t frames, std::vector<HANDLE>* fired);

  std::vector<MixVoice*> voices_;
  uint64_t rendered_ = 0;
  std::vector<HANDLE> fired_;  // reused by Render, under render_mutex
  CaptureTap* tap_ = nullptr;
};

// A device that pulls frames from a mixer while it exists.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
};

// The SDL audio device at 44,100 Hz 16-bit stereo, its callback rendering from the mixer;
// null when there is no audio device or it cannot be opened.
std::unique_ptr<AudioOutput> OpenSdlOutput(std::shared_ptr<Mixer> mixer);

}  // namespace kirto::platform::internal
