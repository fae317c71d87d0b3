// The sound device's objects: the device, the primary buffer and the secondary buffers
// with their notification interface, over the mixer; and the manual test device.
#include "platform/dsound.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "platform/audio_mixer.h"
#include "platform/audio_test.h"
#include "platform/test_hooks.h"

namespace kirto::platform {
namespace {

using internal::Mixer;
using internal::MixVoice;

// The manual device: the mixer of the one manual device that is open, rendered only by
// audiotest::Render.
std::mutex manual_lock;
// Guarded by manual_lock, as manual_mixer is.
bool use_manual = false;
std::shared_ptr<Mixer> manual_mixer;

// The block size must match exactly, for example 2 channels of 16 bits give 4 bytes.
// SecondaryBuffer divides by it to count frames, so this check also rules out a zero divisor.
bool ValidPcm(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// Keeps a format and a playing flag and reports them back; it has no link to the mixer, so nothing
// set here changes the sound. Calls that need sample data or a cursor are refused. The destructor
// is private, so the object must be on the heap and goes away through Release.
class PrimaryBuffer final : public IDirectSoundBuffer {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID_DS iid, void** object) override {
    if (object == nullptr) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (iid != IID_IDirectSoundBuffer) return DSERR_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirectSoundBuffer*>(this);
    return DS_OK;
  }
  HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return DSERR_INVALIDCALL; }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT GetStatus(DWORD* status) override {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    *status = playing_ ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
    return DS_OK;
  }
  HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    if (format == nullptr || !ValidPcm(*format)) return DSERR_BADFORMAT;
    format_ = *format;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format) override {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    *format = format_;
    return DS_OK;
  }
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    // The primary buffer has no end to stop at, so a one-shot play is refused.
    if ((flags & DSBPLAY_LOOPING) == 0) return DSERR_INVALIDPARAM;
    playing_ = true;
    return DS_OK;
  }
  HRESULT Stop() override {
    playing_ = false;
    return DS_OK;
  }
  HRESULT Restore() override { return DS_OK; }

 private:
  ~PrimaryBuffer() override = default;
  std::atomic<ULONG> refs_{1};
  bool playing_ = false;
  WAVEFORMATEX format_{WAVE_FORMAT_PCM, 2, internal::kMixRate, internal::kMixRate * 4, 4, 16, 0};
};

// A secondary buffer: a thin front for one MixVoice that the mixer reads while rendering. Calls
// that touch the cursor, play state, gains or samples take the mixer's mutex; format, flags and
// data size are fixed in the constructor and are read without it. One reference count serves both
// interfaces, so a pointer to either keeps the whole buffer alive.
class SecondaryBuffer final : public IDirectSoundBuffer, public IDirectSoundNotify {
 public:
  SecondaryBuffer(std::shared_ptr<Mixer> mixer, const DSBUFFERDESC& desc) : mixer_(std::move(mixer)) {
    v_.format = *desc.lpwfxFormat;
    // The struct is copied without any extra format bytes behind it, so the stored size of those
    // bytes must be 0.
    v_.format.cbSize = 0;
    v_.flags = desc.dwFlags;
    if (v_.format.wBitsPerSample == 8) {
      // 8-bit samples are unsigned, so silence is the midpoint 0x80, not zero.
      v_.data.assign(desc.dwBufferBytes, 0x80);
    } else {
      v_.data.resize(desc.dwBufferBytes);  // comes zeroed: silence
    }
    v_.frame_bytes = v_.format.nBlockAlign;
    v_.frames = desc.dwBufferBytes / v_.frame_bytes;
    // 32.32 fixed point: a 22050 Hz buffer gets 0x80000000, half a source frame per output frame,
    // and a 44100 Hz buffer gets exactly 1.0.
    v_.step = (static_cast<uint64_t>(v_.format.nSamplesPerSec) << 32) / internal::kMixRate;
    // Comes last: a render may use the voice as soon as it is added, so its data, frame count and
    // step must be ready.
    mixer_->Add(&v_);
  }

  bool usable() const { return v_.frames > 0; }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is read once, from the atomic decrement itself, so just one of several releasing
    // threads sees 0 and deletes.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // The two interfaces are separate base classes at different addresses, so the pointer must be
  // cast to the requested one before it is stored as void*. The notify interface is offered only
  // to buffers created with the matching flag.
  HRESULT QueryInterface(REFIID_DS iid, void** object) override {
    if (object == nullptr) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (iid == IID_IDirectSoundBuffer) {
      *object = static_cast<IDirectSoundBuffer*>(this);
    } else if (iid == IID_IDirectSoundNotify && (v_.flags & DSBCAPS_CTRLPOSITIONNOTIFY) != 0) {
      *object = static_cast<IDirectSoundNotify*>(this);
    } else {
      return DSERR_NOINTERFACE;
    }
    AddRef();
    return DS_OK;
  }

  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    DWORD at = v_.cursor * v_.frame_bytes;
    if (play != nullptr) *play = at;
    if (write != nullptr) *write = at;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (position >= v_.data.size()) return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame. The buffer may end in a partial frame: with 10 bytes and
    // 4-byte frames there are 2 frames, and position 9 gives index 2, which is capped to 1.
    v_.cursor = std::min(position / v_.frame_bytes, v_.frames - 1);
    v_.frac = 0;
    return DS_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    *status = v_.playing ? DSBSTATUS_PLAYING | (v_.looping ? DSBSTATUS_LOOPING : 0) : 0;
    return DS_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    if ((v_.flags & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    *volume = v_.volume;
    return DS_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if ((v_.flags & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    v_.volume = volume;
    // Runs under the same lock as the change, so a render cannot see the new volume with the old
    // gains.
    internal::UpdateGains(&v_);
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (pan == nullptr) return DSERR_INVALIDPARAM;
    if ((v_.flags & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    *pan = v_.pan;
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if ((v_.flags & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    v_.pan = pan;
    internal::UpdateGains(&v_);
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
  HRESULT GetFormat(WAVEFORMATEX* format) override {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    *format = v_.format;
    return DS_OK;
  }

  // Hands out a staging copy of the region, split where it passes the buffer's end. With 1000
  // bytes, offset 900 and length 300, the first part is the 100 bytes at 900 and the second the
  // 200 bytes at 0. The outputs are cleared first, so a refused call leaves null pointers and zero
  // sizes.
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override {
    if (part1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2 != nullptr) *part2 = nullptr;
    if (bytes2 != nullptr) *bytes2 = 0;
    const DWORD size = static_cast<DWORD>(v_.data.size());
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (locked_) return DSERR_INVALIDCALL;
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
      offset = 0;
      bytes = size;
    } else if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
      // A one-shot buffer that played out has its cursor at the end, where the offset would equal
      // the size and be refused below; the cap keeps it inside.
      offset = std::min(v_.cursor * v_.frame_bytes, size - 1);
    }
    // A region longer than the buffer would wrap onto itself, so it is refused.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    DWORD first = std::min(bytes, size - offset);
    DWORD second = bytes - first;
    if (second != 0 && (part2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
    // The caller writes into a copy that Unlock puts in place under the lock, so the
    // mixing thread never reads bytes while they are written.
    staging_.resize(bytes);
    // The current bytes are copied in first, so whatever the caller leaves untouched goes back
    // unchanged on Unlock.
    std::memcpy(staging_.data(), v_.data.data() + offset, first);
    if (second != 0) std::memcpy(staging_.data() + first, v_.data.data(), second);
    // While this is set a second Lock is refused, so staging_ is not resized and the caller's
    // pointers stay valid.
    locked_ = true;
    lock_offset_ = offset;
    lock_first_ = first;
    lock_second_ = second;
    *part1 = staging_.data();
    *bytes1 = first;
    if (second != 0) {
      *part2 = staging_.data() + first;
      *bytes2 = second;
    }
    return DS_OK;
  }
  // Takes back the pointers that Lock gave out. The sizes may be smaller than those locked, and
  // then just that many bytes reach the buffer; a null second part drops the wrapped bytes. A
  // refused call leaves the region locked, so the caller can try again.
  HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (!locked_ || part1 != staging_.data() || bytes1 > lock_first_) return DSERR_INVALIDPARAM;
    if (part2 != nullptr && (part2 != staging_.data() + lock_first_ || bytes2 > lock_second_)) {
      return DSERR_INVALIDPARAM;
    }
    if (part2 == nullptr) bytes2 = 0;
    std::memcpy(v_.data.data() + lock_offset_, staging_.data(), bytes1);
    if (bytes2 != 0) std::memcpy(v_.data.data(), staging_.data() + lock_first_, bytes2);
    locked_ = false;
    return DS_OK;
  }

  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    // A one-shot buffer left at its end starts over.
    if (v_.cursor >= v_.frames) {
      v_.cursor = 0;
      v_.frac = 0;
    }
    // On a buffer that is already playing this changes the loop mode and leaves the cursor where
    // it is.
    v_.looping = (flags & DSBPLAY_LOOPING) != 0;
    v_.playing = true;
    return DS_OK;
  }
  HRESULT Stop() override {
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    v_.playing = false;
    return DS_OK;
  }
  HRESULT Restore() override { return DS_OK; }

  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override {
    if (count != 0 && positions == nullptr) return DSERR_INVALIDPARAM;
    for (DWORD i = 0; i < count; ++i) {
      if (positions[i].dwOffset >= v_.data.size() || positions[i].hEventNotify == nullptr) return DSERR_INVALIDPARAM;
    }
    // Copied before the locks are taken, so the allocation does not hold up a render. A count of 0
    // gives an empty list, which removes the old positions.
    std::vector<DSBPOSITIONNOTIFY> list(positions, positions + count);
    // The order must be render_mutex, then mutex. Holding the first means no render is still about
    // to set an event from the list being replaced.
    std::lock_guard<std::mutex> render(mixer_->render_mutex);
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (v_.playing) return DSERR_INVALIDCALL;
    v_.notifications = std::move(list);
    return DS_OK;
  }

 private:
  // The mixer holds a raw pointer to v_, so the voice must be taken out before the members are
  // destroyed.
  ~SecondaryBuffer() override { mixer_->Remove(&v_); }

  // Shared, so a buffer that outlives its device still has a mixer to lock and to leave.
  std::shared_ptr<Mixer> mixer_;
  MixVoice v_;
  std::atomic<ULONG> refs_{1};
  // The one lock a caller may hold (guarded by the mixer's lock).
  bool locked_ = false;
  DWORD lock_offset_ = 0, lock_first_ = 0, lock_second_ = 0;
  // Grown without being cleared: each lock copies the whole locked range into it.
  std::vector<uint8_t, ZeroPageAllocator<uint8_t>> staging_;
};

// Ties a mixer to the output that pulls from it, and passes the mixer on to the secondary buffers
// it creates. The output is null for the manual device, where audiotest::Render does the pulling.
class SoundDevice final : public IDirectSound8 {
 public:
  SoundDevice(std::shared_ptr<Mixer> mixer, std::unique_ptr<internal::AudioOutput> output)
      : mixer_(std::move(mixer)), output_(std::move(output)) {}

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    return level == DSSCL_NORMAL || level == DSSCL_PRIORITY ? DS_OK : DSERR_INVALIDPARAM;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) override {
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (desc == nullptr || outer != nullptr) return DSERR_INVALIDPARAM;
    if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
      *buffer = new (std::nothrow) PrimaryBuffer();
      return *buffer != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
    }
    if (desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    if (!ValidPcm(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    SecondaryBuffer* made = nullptr;
    // The sample storage is allocated inside the constructor, so running out of memory arrives as
    // an exception and is turned into a result code here.
    try {
      made = new SecondaryBuffer(mixer_, *desc);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    if (!made->usable()) {
      made->Release();
      return DSERR_INVALIDPARAM;
    }
    *buffer = made;
    return DS_OK;
  }

 private:
  ~SoundDevice() override {
    // The output goes first, so the device stops pulling frames before its share of the mixer is
    // dropped.
    output_.reset();
    std::lock_guard<std::mutex> lock(manual_lock);
    // A later manual device may have put its own mixer here, and that one must stay.
    if (manual_mixer == mixer_) manual_mixer.reset();
  }

  std::shared_ptr<Mixer> mixer_;
  std::unique_ptr<internal::AudioOutput> output_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

// Makes a new mixer for each device and connects it to the manual slot or to an SDL output. *sound
// is cleared before the other checks, so it stays null on the failures returned below.
HRESULT DirectSoundCreate8(const void* device, IDirectSound8** sound, void* outer) {
  if (sound == nullptr) return DSERR_INVALIDPARAM;
  *sound = nullptr;
  if (device != nullptr || outer != nullptr) return DSERR_INVALIDPARAM;
  if (GetTestHook(kHookAudioFail)) return DSERR_NODRIVER;
  auto mixer = std::make_shared<Mixer>();
  std::lock_guard<std::mutex> lock(manual_lock);
  if (use_manual) {
    // Replaces the mixer of an earlier manual device, which audiotest::Render then no longer
    // reaches.
    manual_mixer = mixer;
    *sound = new SoundDevice(std::move(mixer), nullptr);
    return DS_OK;
  }
  auto output = internal::OpenSdlOutput(mixer);
  if (!output) return DSERR_NODRIVER;
  *sound = new SoundDevice(std::move(mixer), std::move(output));
  return DS_OK;
}

namespace audiotest {

// Affects later DirectSoundCreate8 calls; a device that is already open keeps its output.
void UseManualDevice(bool manual) {
  std::lock_guard<std::mutex> lock(manual_lock);
  use_manual = manual;
}

bool Render(size_t frames, std::vector<int16_t>* out) {
  std::shared_ptr<Mixer> mixer;
  {
    std::lock_guard<std::mutex> lock(manual_lock);
    // Takes a share under the lock and renders after letting go, so the mixer survives if the
    // device is released meanwhile and manual_lock is not held during the mixing.
    mixer = manual_mixer;
  }
  if (!mixer) return false;
  std::vector<int16_t> local;
  std::vector<int16_t>& samples = out != nullptr ? *out : local;
  size_t base = samples.size();
  // Two samples per frame, added after what is there: with 200 samples in the vector and 100
  // frames asked for, it grows to 400 and the mixer writes from index 200.
  samples.resize(base + 2 * frames);
  mixer->Render(samples.data() + base, frames);
  return true;
}

uint64_t RenderedFrames() {
  std::shared_ptr<Mixer> mixer;
  {
    std::lock_guard<std::mutex> lock(manual_lock);
    mixer = manual_mixer;
  }
  return mixer ? mixer->rendered_frames() : 0;
}

}  // namespace audiotest
}  // namespace kirto::platform
