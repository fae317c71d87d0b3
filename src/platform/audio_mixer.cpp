// The mixer: per output frame, each playing buffer's frame at the cursor (8-bit samples
// become (x - 128) x 256, mono feeds both sides), linearly interpolated towards the next
// frame by the cursor's fraction when the buffer's rate is not the output rate, scaled by
// its gains and summed in 32 bits; the sum is clamped to 16 bits.
#include "platform/audio_mixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/test_hooks.h"
#include "platform/thread.h"

namespace kirto::platform::internal {

static_assert(std::endian::native == std::endian::little, "the mixer reads 16-bit samples in place");

int32_t AttenuationGain(LONG hundredths_db) {
  if (hundredths_db >= 0) return 65536;
  if (hundredths_db <= DSBVOLUME_MIN) return 0;
  return static_cast<int32_t>(std::lround(std::pow(10.0, hundredths_db / 2000.0) * 65536.0));
}

void UpdateGains(MixVoice* voice) {
  double volume = voice->volume <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, voice->volume / 2000.0);
  double left = volume, right = volume;
  if (voice->pan < 0) right *= voice->pan <= DSBPAN_LEFT ? 0.0 : std::pow(10.0, voice->pan / 2000.0);
  if (voice->pan > 0) left *= voice->pan >= DSBPAN_RIGHT ? 0.0 : std::pow(10.0, -voice->pan / 2000.0);
  voice->gain_left = static_cast<int32_t>(std::lround(left * 65536.0));
  voice->gain_right = static_cast<int32_t>(std::lround(right * 65536.0));
}

namespace {

constexpr size_t kChunk = 1024;

template <bool kSixteen>
inline int32_t Sample(const uint8_t* data, size_t index) {
  if constexpr (kSixteen) {
    int16_t s;
    std::memcpy(&s, data + index * 2, 2);
    return s;
  } else {
    return (static_cast<int32_t>(data[index]) - 128) * 256;
  }
}

// Mixes `count` output frames of one voice into acc, the cursor at pos (32.32 frames).
// The caller guarantees that every frame read lies in the buffer: with interpolation
// `next_of_last` names the frame that follows the last one read, so the loop itself never
// wraps.
template <bool kSixteen, bool kStereo, bool kInterp>
void MixRun(const MixVoice& v, uint64_t pos, size_t count, int32_t* acc) {
  const uint8_t* data = v.data.data();
  const int32_t gl = v.gain_left, gr = v.gain_right;
  const uint32_t channels = kStereo ? 2 : 1;
  for (size_t i = 0; i < count; ++i, pos += v.step) {
    uint32_t f = static_cast<uint32_t>(pos >> 32);
    int32_t l = Sample<kSixteen>(data, static_cast<size_t>(f) * channels);
    int32_t r = kStereo ? Sample<kSixteen>(data, static_cast<size_t>(f) * channels + 1) : l;
    if constexpr (kInterp) {
      int32_t t = static_cast<int32_t>(static_cast<uint32_t>(pos) >> 16);  // 0..65535
      int32_t l1 = Sample<kSixteen>(data, static_cast<size_t>(f + 1) * channels);
      l += static_cast<int32_t>((static_cast<int64_t>(l1 - l) * t) >> 16);
      if constexpr (kStereo) {
        int32_t r1 = Sample<kSixteen>(data, static_cast<size_t>(f + 1) * channels + 1);
        r += static_cast<int32_t>((static_cast<int64_t>(r1 - r) * t) >> 16);
      } else {
        r = l;
      }
    }
    acc[2 * i] += (l * gl) >> 16;
    acc[2 * i + 1] += (r * gr) >> 16;
  }
}

using RunFn = void (*)(const MixVoice&, uint64_t, size_t, int32_t*);

RunFn PickRun(const MixVoice& v, bool interp) {
  bool sixteen = v.format.wBitsPerSample == 16, stereo = v.format.nChannels == 2;
  if (sixteen) {
    if (stereo) return interp ? MixRun<true, true, true> : MixRun<true, true, false>;
    return interp ? MixRun<true, false, true> : MixRun<true, false, false>;
  }
  if (stereo) return interp ? MixRun<false, true, true> : MixRun<false, true, false>;
  return interp ? MixRun<false, false, true> : MixRun<false, false, false>;
}

// One frame at the buffer's last frame with interpolation: the next frame is the first
// one of a looping buffer, the same frame of a one-shot buffer.
void MixBoundaryFrame(const MixVoice& v, uint64_t pos, int32_t* acc) {
  uint32_t f = static_cast<uint32_t>(pos >> 32);
  uint32_t next = v.looping ? 0 : f;
  int32_t t = static_cast<int32_t>(static_cast<uint32_t>(pos) >> 16);
  bool sixteen = v.format.wBitsPerSample == 16;
  uint32_t channels = v.format.nChannels;
  auto sample = [&](uint32_t frame, uint32_t ch) {
    size_t i = static_cast<size_t>(frame) * channels + ch;
    return sixteen ? Sample<true>(v.data.data(), i) : Sample<false>(v.data.data(), i);
  };
  int32_t side[2];
  for (uint32_t ch = 0; ch < 2; ++ch) {
    uint32_t c = channels == 2 ? ch : 0;
    int32_t a = sample(f, c), b = sample(next, c);
    side[ch] = a + static_cast<int32_t>((static_cast<int64_t>(b - a) * t) >> 16);
  }
  acc[0] += (side[0] * v.gain_left) >> 16;
  acc[1] += (side[1] * v.gain_right) >> 16;
}

// Advances one voice over `frames` output frames, mixing it into acc when audible.
// Returns the source frames moved (wraps included) for the notification check.
uint64_t AdvanceVoice(MixVoice& v, size_t frames, int32_t* acc) {
  const bool interp = v.step != (uint64_t{1} << 32);
  const bool audible = v.gain_left != 0 || v.gain_right != 0;
  RunFn run = PickRun(v, interp);
  uint64_t moved = 0;
  size_t done = 0;
  while (done < frames && v.playing) {
    uint64_t pos = static_cast<uint64_t>(v.cursor) << 32 | v.frac;
    // The run may read frames up to limit - 1 (and, interpolating, the frame after each).
    uint32_t limit = interp ? v.frames - 1 : v.frames;
    size_t n;
    if (v.cursor < limit) {
      uint64_t room = (static_cast<uint64_t>(limit) << 32) - pos;
      uint64_t fit = (room + v.step - 1) / v.step;
      n = static_cast<size_t>(std::min<uint64_t>(fit, frames - done));
      if (audible) run(v, pos, n, acc + 2 * done);
    } else {
      n = 1;
      if (audible) MixBoundaryFrame(v, pos, acc + 2 * done);
    }
    uint64_t next = pos + v.step * n;
    moved += (next >> 32) - v.cursor;
    uint64_t whole = next >> 32;
    v.frac = static_cast<uint32_t>(next);
    done += n;
    if (whole >= v.frames) {
      if (v.looping) {
        whole %= v.frames;
      } else {
        // A one-shot buffer stops at its end and keeps its cursor there.
        whole = v.frames;
        v.frac = 0;
        v.playing = false;
      }
    }
    v.cursor = static_cast<uint32_t>(whole);
  }
  return moved;
}

// Sets the events of the notification offsets the cursor moved past: the frames from the
// old cursor on, `moved` of them, counted round the loop.
void CollectNotifications(const MixVoice& v, uint32_t old_cursor, uint64_t moved, std::vector<HANDLE>* fired) {
  if (moved == 0) return;
  for (const DSBPOSITIONNOTIFY& n : v.notifications) {
    uint32_t frame = n.dwOffset / v.frame_bytes;
    if (frame >= v.frames) frame = v.frames - 1;
    uint64_t distance = frame >= old_cursor ? frame - old_cursor : static_cast<uint64_t>(frame) + v.frames - old_cursor;
    if (moved >= v.frames || distance < moved) fired->push_back(n.hEventNotify);
  }
}

}  // namespace

CaptureTap::CaptureTap(const char* path) {
  file_ = std::fopen(path, "wb");
  if (file_ != nullptr) WriteHeader();
}

CaptureTap::~CaptureTap() {
  if (file_ != nullptr) std::fclose(file_);
}

void CaptureTap::WriteHeader() {
  uint8_t h[44];
  uint32_t data = data_bytes_ > 0xFFFFFFF0u - 36 ? 0xFFFFFFF0u - 36 : static_cast<uint32_t>(data_bytes_);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](int at, uint32_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(h, "RIFF", 4);
  put32(4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, WAVE_FORMAT_PCM);
  put16(22, 2);
  put32(24, kMixRate);
  put32(28, kMixRate * 4);
  put16(32, 4);
  put16(34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(40, data);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file_);
  std::fseek(file_, 0, SEEK_END);
}

void CaptureTap::Write(const int16_t* samples, size_t frames) {
  if (file_ == nullptr || frames == 0) return;
  std::fwrite(samples, 4, frames, file_);
  data_bytes_ += frames * 4;
  WriteHeader();
  std::fflush(file_);
}

Mixer::Mixer() {
  if (auto path = GetTestHook(kHookAudioCapture)) {
    tap_ = new CaptureTap(path->c_str());
    if (!tap_->ok()) {
      delete tap_;
      tap_ = nullptr;
    }
  }
}

Mixer::~Mixer() { delete tap_; }

void Mixer::Add(MixVoice* voice) {
  std::lock_guard<std::mutex> lock(mutex);
  voices_.push_back(voice);
}

void Mixer::Remove(MixVoice* voice) {
  std::lock_guard<std::mutex> render(render_mutex);
  std::lock_guard<std::mutex> lock(mutex);
  voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

uint64_t Mixer::rendered_frames() {
  std::lock_guard<std::mutex> lock(mutex);
  return rendered_;
}

void Mixer::MixLocked(int16_t* out, size_t frames, std::vector<HANDLE>* fired) {
  int32_t acc[2 * kChunk];
  for (size_t base = 0; base < frames; base += kChunk) {
    size_t n = std::min(kChunk, frames - base);
    std::memset(acc, 0, sizeof(int32_t) * 2 * n);
    for (MixVoice* v : voices_) {
      if (!v->playing) continue;
      uint32_t old_cursor = v->cursor;
      uint64_t moved = AdvanceVoice(*v, n, acc);
      CollectNotifications(*v, old_cursor, moved, fired);
    }
    for (size_t i = 0; i < 2 * n; ++i) out[2 * base + i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
  }
  rendered_ += frames;
}

void Mixer::Render(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> render(render_mutex);
  fired_.clear();
  {
    std::lock_guard<std::mutex> lock(mutex);
    MixLocked(out, frames, &fired_);
  }
  // Events are set outside the buffer lock: a waiter woken by one may call the buffer at once.
  for (HANDLE event : fired_) SetEvent(event);
  if (tap_ != nullptr) tap_->Write(out, frames);
}

}  // namespace kirto::platform::internal
