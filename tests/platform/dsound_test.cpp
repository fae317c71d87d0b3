// The sound device on the manual device: mixing arithmetic, volume and pan, one-shot
// ends, notifications across the loop, locks, refusals, the capture tap and the SDL device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/audio_test.h"
#include "platform/dsound.h"
#include "platform/thread.h"

namespace kirto::platform {
namespace {

// Exercises the sound device through its DirectSound-style interface, mostly without real time
// passing. The fixture opens a device in manual mode, fills buffers through a lock, and pulls
// mixed output with Render; playback advances by the frames rendered, so samples, cursors, status
// and notifications can be checked exactly. Buffers made by the helpers are kept in a list and
// must go before the device that made them. The last two tests stand outside the fixture, turn
// manual mode off and steer the opening of SDL devices through environment variables.
constexpr DWORD kFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                         DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;

// Derives the block size and byte rate: 2 channels of 16 bits give 4 bytes a frame, and at 44,100
// Hz 176,400 bytes a second. Nothing is checked, so the refusal test can build impossible formats
// with it.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

class ManualDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    audiotest::UseManualDevice(true);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds_, nullptr), DS_OK);
    ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    // Buffers go before their device. A test that releases one itself must first take it off the
    // list, or it is released twice here.
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    // TearDown also runs after a fatal failure in SetUp, when there may be no device.
    if (ds_ != nullptr) ds_->Release();
    audiotest::UseManualDevice(false);
  }

  // A buffer holding `bytes`, copied in through a lock.
  IDirectSoundBuffer* Make(const WAVEFORMATEX& f, const void* bytes, DWORD size) {
    DSBUFFERDESC desc;
    desc.dwFlags = kFlags;
    desc.dwBufferBytes = size;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    // ASSERT macros need a void function, so a failed creation is recorded above and handed to the
    // caller as null.
    if (b == nullptr) return nullptr;
    // Listed before the lock, so the buffer is released whatever fails afterwards.
    buffers_.push_back(b);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    // Locking the entire buffer must give it as one part, since the copy below fills only the
    // first.
    EXPECT_EQ(n1, size);
    std::memcpy(p1, bytes, size);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    return b;
  }
  // The vector holds samples, not frames: 2 * 3000 values in stereo are 3000 frames and 12,000
  // bytes.
  IDirectSoundBuffer* Make16(WORD channels, DWORD rate, const std::vector<int16_t>& s) {
    return Make(Pcm(channels, rate, 16), s.data(), static_cast<DWORD>(s.size() * 2));
  }
  // Mixes the playing buffers and moves them on. Output is interleaved stereo even for mono
  // sources: frame k is at out[2 * k] on the left and out[2 * k + 1] on the right.
  std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out;
    EXPECT_TRUE(audiotest::Render(frames, &out));
    return out;
  }

  IDirectSound8* ds_ = nullptr;
  // In order of creation; the clamping test relies on that when it stops its first two buffers by
  // index.
  std::vector<IDirectSoundBuffer*> buffers_;
};

// A linear congruential generator that wraps at 32 bits. The upper half is taken because the low
// bits repeat after short periods; a seed gives the same samples in each run.
std::vector<int16_t> Noise(size_t n, unsigned seed) {
  std::vector<int16_t> s(n);
  for (auto& v : s) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>(seed >> 16);
  }
  return s;
}

TEST_F(ManualDevice, StereoAt44100PassesThroughBitExact) {
  std::vector<int16_t> s = Noise(2 * 3000, 7);
  // Both ends of the 16-bit range are put in by hand, so clipping or scaling at either one breaks
  // the exact comparison.
  s[0] = -32768;
  s[1] = 32767;
  IDirectSoundBuffer* b = Make16(2, 44100, s);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  std::vector<int16_t> out = Render(3000);
  EXPECT_EQ(out, s);
  // Mono at 44,100 Hz goes unchanged to both sides.
  ASSERT_EQ(b->Stop(), DS_OK);
  std::vector<int16_t> m = Noise(500, 3);
  ASSERT_EQ(Make16(1, 44100, m)->Play(0, 0, 0), DS_OK);
  out = Render(500);
  for (size_t i = 0; i < m.size(); ++i) {
    ASSERT_EQ(out[2 * i], m[i]) << i;
    ASSERT_EQ(out[2 * i + 1], m[i]) << i;
  }
}

TEST_F(ManualDevice, Mono8BitAt22050IsInterpolatedToStereo) {
  std::vector<uint8_t> s(1000);
  // Runs between 128 - 120 = 8 and 128 + 120 + 6 = 254 at most, so the cast to a byte cannot wrap.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(128 + 120 * std::sin(i * 0.05) + (i % 7));
  IDirectSoundBuffer* b = Make(Pcm(1, 22050, 8), s.data(), static_cast<DWORD>(s.size()));
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // The last output frame, 1997, stands at source position 998.5, so s[i + 1] below reaches at
  // most the last sample, 999.
  std::vector<int16_t> out = Render(1998);
  for (size_t k = 0; k < 1998; ++k) {
    double t = k / 2.0;
    size_t i = static_cast<size_t>(t);
    // 8-bit samples are unsigned around 128. Neighbours 130 and 134 become 512 and 1536, and the
    // output frame half way between them 1024.
    double a = (s[i] - 128) * 256.0, c = (s[i + 1] - 128) * 256.0;
    double expected = a + (c - a) * (t - i);
    ASSERT_NEAR(out[2 * k], expected, 1.0) << k;
    ASSERT_EQ(out[2 * k + 1], out[2 * k]) << k;
  }
  // 1000 source frames at half the output rate last 2000 output frames.
  DWORD play = 0;
  b->GetCurrentPosition(&play, nullptr);
  // 1998 output frames consume 999 source frames of one byte each.
  EXPECT_EQ(play, 999u);
}

TEST_F(ManualDevice, VolumeAndPanScaleEachSide) {
  std::vector<int16_t> s(2 * 256, 20000);
  IDirectSoundBuffer* b = Make16(2, 44100, s);
  // Units are hundredths of a decibel, so the factor is 10^(value / 2000): -600 gives 0.501187.
  // Negative pan lowers the right side, positive pan the left, on top of the volume: -600 with pan
  // 600 leaves the left at -1200, or 0.251189.
  struct Case {
    LONG volume, pan;
    double left, right;
  } cases[] = {
      {0, 0, 1.0, 1.0},          {-600, 0, 0.501187, 0.501187}, {-10000, 0, 0, 0},
      {0, -10000, 1.0, 0},       {0, 10000, 0, 1.0},            {0, -2000, 1.0, 0.1},
      {-600, 600, 0.251189, 0.501187}, {-1, 0, 0.998849, 0.998849},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    // No case uses 1, so a getter that writes nothing is noticed.
    LONG v = 1, p = 1;
    b->GetVolume(&v);
    b->GetPan(&p);
    EXPECT_EQ(v, c.volume);
    EXPECT_EQ(p, c.pan);
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    std::vector<int16_t> out = Render(4);
    EXPECT_NEAR(out[0], 20000 * c.left, 1.0) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], 20000 * c.right, 1.0) << c.volume << " " << c.pan;
    // The tolerance above would let a sample of 1 through; a muted side must be exactly zero.
    if (c.left == 0) {
      EXPECT_EQ(out[0], 0);
    }
    if (c.right == 0) {
      EXPECT_EQ(out[1], 0);
    }
    b->Stop();
  }
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
}

TEST_F(ManualDevice, SumsAreClampedTo16Bits) {
  std::vector<int16_t> hi(2 * 16, 30000), lo(2 * 16, -30000);
  Make16(2, 44100, hi)->Play(0, 0, 0);
  Make16(2, 44100, hi)->Play(0, 0, 0);
  std::vector<int16_t> out = Render(4);
  // 30000 + 30000 = 60000 is held at the maximum; wrapping to 16 bits would give -5536.
  EXPECT_EQ(out[0], 32767);
  // The loud pair has only played 4 of its 16 frames; left running, it would cancel the negative
  // pair to zero.
  buffers_[0]->Stop();
  buffers_[1]->Stop();
  Make16(2, 44100, lo)->Play(0, 0, 0);
  Make16(2, 44100, lo)->Play(0, 0, 0);
  out = Render(4);
  EXPECT_EQ(out[1], -32768);
}

TEST_F(ManualDevice, OneShotStopsAtItsEndWithTheCursorThere) {
  std::vector<int16_t> s(2 * 100, 1000);
  IDirectSoundBuffer* b = Make16(2, 44100, s);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  std::vector<int16_t> out = Render(150);
  EXPECT_EQ(out[2 * 99], 1000);
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_EQ(out[2 * 149 + 1], 0);
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  DWORD play = 0, write = 0;
  b->GetCurrentPosition(&play, &write);
  // 100 frames of 4 bytes: the cursor rests at the buffer's size and is not put back to 0.
  EXPECT_EQ(play, 400u);
  // Played again, it starts over.
  b->Play(0, 0, 0);
  out = Render(10);
  EXPECT_EQ(out[0], 1000);
}

TEST_F(ManualDevice, StopKeepsThePositionAndLoopingWraps) {
  std::vector<int16_t> s(100);
  // Each sample holds its own frame number, so the output tells which frame was played.
  for (int i = 0; i < 100; ++i) s[i] = static_cast<int16_t>(i);
  IDirectSoundBuffer* b = Make16(1, 44100, s);
  b->Play(0, 0, DSBPLAY_LOOPING);
  Render(30);
  b->Stop();
  DWORD play = 0;
  b->GetCurrentPosition(&play, nullptr);
  // 30 mono frames of 2 bytes.
  EXPECT_EQ(play, 60u);
  std::vector<int16_t> out = Render(5);
  EXPECT_EQ(out, std::vector<int16_t>(10, 0));
  b->Play(0, 0, DSBPLAY_LOOPING);
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  out = Render(80);
  // Resumes at frame 30: output frames 0 to 69 are source frames 30 to 99, and output frame 70 is
  // source frame 0 again. After 80 frames the cursor is at frame 10, byte 20.
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[2 * 69], 99);
  EXPECT_EQ(out[2 * 70], 0);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 20u);
  // The buffer has 200 bytes, so 200 is already past the end, while 198 is the start of the last
  // frame.
  EXPECT_EQ(b->SetCurrentPosition(200), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetCurrentPosition(198), DS_OK);
}

TEST_F(ManualDevice, NotificationsFireOncePerPassAcrossTheWrap) {
  // A small copy of a stream buffer: three segments and the wrap marker near the end.
  constexpr DWORD kBytes = 4 * 900;
  std::vector<int16_t> s(kBytes / 2, 0);
  IDirectSoundBuffer* b = Make16(2, 44100, s);
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
  DSBPOSITIONNOTIFY pos[4];
  // At 4 bytes a frame these are frames 100, 400, 700 and 899 of 900.
  DWORD offsets[4] = {400, 1600, 2800, kBytes - 4};
  for (int i = 0; i < 4; ++i) {
    pos[i].dwOffset = offsets[i];
    // Auto-reset: the wait that sees the event also clears it, so the next drain counts only new
    // signals.
    pos[i].hEventNotify = CreateEvent(FALSE, FALSE, nullptr);
  }
  ASSERT_EQ(notify->SetNotificationPositions(4, pos), DS_OK);
  int counts[4] = {};
  // Counts at most one signal per event, so it must run after each render, and a render must stay
  // shorter than a pass of 900 frames.
  auto drain = [&] {
    for (int i = 0; i < 4; ++i)
      if (WaitForSingleObject(pos[i].hEventNotify, 0) == WAIT_OBJECT_0) ++counts[i];
  };
  b->SetCurrentPosition(2000);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Refused while playing.
  EXPECT_EQ(notify->SetNotificationPositions(4, pos), DSERR_INVALIDCALL);
  // 700-frame renders from frame 500: each crosses at most one or two offsets, one the wrap.
  for (int i = 0; i < 9; ++i) {
    // The first render plays frames 500 to 899 and then 0 to 299, which signals the offsets at
    // frames 700, 899 and 100.
    Render(700);
    drain();
  }
  // 6300 frames from frame 500 is seven passes; every offset is crossed seven times.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(counts[i], 7) << i;
  // Frame by frame: an offset fires in the render that plays its frame.
  b->Stop();
  // Byte 396 is frame 99: the first single-frame render plays that one, the second plays frame
  // 100, where offset 400 lies.
  b->SetCurrentPosition(396);
  b->Play(0, 0, DSBPLAY_LOOPING);
  Render(1);
  EXPECT_NE(WaitForSingleObject(pos[0].hEventNotify, 0), WAIT_OBJECT_0);
  Render(1);
  EXPECT_EQ(WaitForSingleObject(pos[0].hEventNotify, 0), WAIT_OBJECT_0);
  b->Stop();
  // One past the last byte. The buffer is stopped first, so the refusal comes from the offset and
  // not from playing.
  DSBPOSITIONNOTIFY bad{kBytes, pos[0].hEventNotify};
  EXPECT_EQ(notify->SetNotificationPositions(1, &bad), DSERR_INVALIDPARAM);
  notify->Release();
  for (auto& p : pos) CloseHandle(p.hEventNotify);
}

TEST_F(ManualDevice, LockWrapsIntoTwoPartsAndUnlockPutsThemInPlace) {
  std::vector<int16_t> s(2 * 10, 0);
  IDirectSoundBuffer* b = Make16(2, 44100, s);
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // The buffer has 40 bytes, so 16 from byte 32 split into 8 up to the end and 8 from the start.
  ASSERT_EQ(b->Lock(32, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 8u);
  EXPECT_EQ(n2, 8u);
  ASSERT_NE(p2, nullptr);
  // A second lock waits for the first to end.
  void* q = nullptr;
  DWORD m = 0;
  EXPECT_EQ(b->Lock(0, 4, &q, &m, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  int16_t a[4] = {1, 2, 3, 4}, c[4] = {5, 6, 7, 8};
  std::memcpy(p1, a, 8);
  std::memcpy(p2, c, 8);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  b->Play(0, 0, 0);
  std::vector<int16_t> out = Render(10);
  // The second part landed in samples 0 to 3 and the first in samples 16 to 19.
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[3], 8);
  EXPECT_EQ(out[16], 1);
  EXPECT_EQ(out[19], 4);
  // No lock is held any more, so these are refused for their range: a start at the size, then a
  // length beyond it.
  EXPECT_EQ(b->Lock(40, 4, &q, &m, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 41, &q, &m, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

// A new buffer holds silence wherever nothing was written, though its memory is not
// written at creation (small and large buffers, after a noisy one of the same size went),
// and a lock shows what the buffer holds however its earlier locks were sized.
TEST_F(ManualDevice, NewBuffersHoldSilenceUntilWritten) {
  for (DWORD size : {4096u, 1587600u}) {
    for (WORD bits : {16, 8}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, " << bits << " bits");
      // Unsigned 8-bit samples rest at the middle of their range, not at zero.
      const uint8_t silence = bits == 8 ? 0x80 : 0;
      std::vector<uint8_t> noise(size);
      // 37 is odd, so the bytes run through all 256 values and leftovers cannot pass for silence.
      for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
      IDirectSoundBuffer* old = Make(Pcm(2, 44100, bits), noise.data(), size);
      ASSERT_NE(old, nullptr);
      // Released by hand on the next line, so TearDown must not see it.
      buffers_.pop_back();
      old->Release();

      DSBUFFERDESC desc;
      desc.dwFlags = kFlags;
      desc.dwBufferBytes = size;
      const WAVEFORMATEX f = Pcm(2, 44100, bits);
      desc.lpwfxFormat = &f;
      IDirectSoundBuffer* b = nullptr;
      ASSERT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
      buffers_.push_back(b);
      void *p1 = nullptr, *p2 = nullptr;
      DWORD n1 = 0, n2 = 0;
      ASSERT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
      std::memset(p1, 0x55, n1);
      ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
      ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
      ASSERT_EQ(n1, size);
      const auto* bytes = static_cast<const uint8_t*>(p1);
      size_t wrong = 0;
      // Mismatches are summed, so a failure reports once instead of for up to 1.5 million bytes.
      for (size_t i = 0; i < n1; ++i) wrong += bytes[i] != (i < 16 ? 0x55 : silence) ? 1 : 0;
      EXPECT_EQ(wrong, 0u);
      ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
      // Skips the 16 written bytes; the 200 frames after them take at most 800 bytes, within even
      // the small buffer.
      ASSERT_EQ(b->SetCurrentPosition(16), DS_OK);
      ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
      std::vector<int16_t> out = Render(200);
      EXPECT_EQ(std::count(out.begin(), out.end(), int16_t{0}), static_cast<std::ptrdiff_t>(out.size()));
      ASSERT_EQ(b->Stop(), DS_OK);
    }
  }
}

TEST_F(ManualDevice, BuffersOutsideTheSupportedFormatsAreRefused) {
  // Sizes must be whole frames: 3 bytes fail where 4, one stereo frame, pass. The bad formats come
  // with 600 bytes, so the size is not what refuses them.
  struct Case {
    WAVEFORMATEX format;
    DWORD bytes;
    HRESULT expected;
  } cases[] = {
      {Pcm(2, 44100, 16), 3, DSERR_INVALIDPARAM},   {Pcm(2, 44100, 16), 4, DS_OK},
      {Pcm(3, 44100, 16), 600, DSERR_BADFORMAT},    {Pcm(0, 44100, 16), 600, DSERR_BADFORMAT},
      {Pcm(1, 44100, 12), 600, DSERR_BADFORMAT},    {Pcm(1, 0, 16), 600, DSERR_BADFORMAT},
      {Pcm(1, 8000, 8), 4, DS_OK},                  {Pcm(1, 48000, 16), 4, DS_OK},
  };
  for (const Case& c : cases) {
    DSBUFFERDESC desc;
    desc.dwFlags = kFlags;
    desc.dwBufferBytes = c.bytes;
    desc.lpwfxFormat = &c.format;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), c.expected) << c.format.nChannels << " " << c.bytes;
    // The pointer is set exactly when creation succeeds. These buffers are not on the fixture's
    // list and are released here.
    EXPECT_EQ(b != nullptr, c.expected == DS_OK);
    if (b != nullptr) b->Release();
  }
  WAVEFORMATEX adpcm = Pcm(1, 22050, 16);
  adpcm.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  WAVEFORMATEX misaligned = Pcm(2, 22050, 16);
  // Two 16-bit channels need 4 bytes a frame; all other fields stay valid, so this contradiction
  // alone causes the refusal.
  misaligned.nBlockAlign = 2;
  for (const WAVEFORMATEX* f : {&adpcm, &misaligned}) {
    DSBUFFERDESC desc;
    desc.dwBufferBytes = 64;
    desc.lpwfxFormat = f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_BADFORMAT);
  }
  // The primary buffer takes the device's format.
  DSBUFFERDESC primary;
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* p = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&primary, &p, nullptr), DS_OK);
  WAVEFORMATEX out = Pcm(2, 44100, 16);
  EXPECT_EQ(p->SetFormat(&out), DS_OK);
  DWORD status = 1;
  EXPECT_EQ(p->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & DSBSTATUS_BUFFERLOST, 0u);
  p->Release();
}

TEST_F(ManualDevice, CaptureTapRecordsWhatWasMixed) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / "kirto_capture_test.wav";
  std::filesystem::remove(file);
  // A second device, opened with the tap set, replaces the fixture's as the manual one.
  setenv("KIRTO_TEST_AUDIO_CAPTURE", file.c_str(), 1);
  IDirectSound8* tapped = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &tapped, nullptr), DS_OK);
  unsetenv("KIRTO_TEST_AUDIO_CAPTURE");
  // The helpers create buffers on ds_, so the tapped device takes its place and the fixture's own
  // waits in the local until it is put back.
  std::swap(tapped, ds_);
  std::vector<int16_t> s = Noise(2 * 500, 11);
  Make16(2, 44100, s)->Play(0, 0, 0);
  std::vector<int16_t> out = Render(500);
  for (IDirectSoundBuffer* b : buffers_) b->Release();
  // Emptied because TearDown would otherwise release these again. The tapped device then goes too,
  // before its file is read.
  buffers_.clear();
  ds_->Release();
  ds_ = tapped;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 44-byte WAV header and 500 frames of 4 bytes.
  ASSERT_EQ(bytes.size(), 44u + 2000u);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  // The low two bytes of the little-endian data size: 0xD0 + 0x07 * 256 = 2000.
  EXPECT_EQ(bytes[40] | bytes[41] << 8, 2000);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, out.data(), 2000), 0);
  std::filesystem::remove(file);
}

// A released device is left paused rather than closed (closing waits for SDL's drain);
// opening the next closes it, so that devices do not pile up past SDL's limit, and the
// callback never reaches a mixer that has gone (the sanitizers watch for that).
TEST(SoundDevice, ReleasedSdlDevicesStopTheirCallbackAndDoNotPileUp) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL's dummy audio driver";
  audiotest::UseManualDevice(false);
  const WAVEFORMATEX f = Pcm(2, 44100, 16);
  for (int round = 0; round < 24; ++round) {
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK) << "round " << round;
    DSBUFFERDESC desc;
    desc.dwFlags = kFlags;
    // A quarter of a second at 176,400 bytes a second; looping keeps it playing until the release.
    desc.dwBufferBytes = 44100;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Rounds 0, 6, 12 and 18 wait for playback to move; the others release right after Play, so
    // both timings are covered.
    if (round % 6 == 0) {
      // Long enough for the callback to have mixed the buffer at least once.
      DWORD start = 0, now = 0;
      ASSERT_EQ(b->GetCurrentPosition(&start, nullptr), DS_OK);
      // Here the device runs in real time: polls for about a second at least before giving up, and
      // leaves as soon as the cursor moves.
      for (int wait = 0; wait < 200 && now == start; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(b->GetCurrentPosition(&now, nullptr), DS_OK);
      }
      EXPECT_NE(now, start);
    }
    // Not stopped first: buffer and device are released while the loop is still playing.
    b->Release();
    ds->Release();
  }
}

TEST(SoundDevice, OpensTheSdlDeviceAndFailsCleanlyWithoutOne) {
  audiotest::UseManualDevice(false);
  IDirectSound8* ds = nullptr;
  // CTest runs with SDL's dummy audio driver.
  if (const char* driver = std::getenv("SDL_AUDIODRIVER"); driver != nullptr && std::string(driver) == "dummy") {
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ds->Release();
  }
  setenv("KIRTO_TEST_AUDIO_FAIL", "1", 1);
  EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
  // After the dummy branch ds still held the released device, so this also shows that a failed
  // call clears the pointer.
  EXPECT_EQ(ds, nullptr);
  unsetenv("KIRTO_TEST_AUDIO_FAIL");
  const char* old = std::getenv("SDL_AUDIODRIVER");
  // Copied because setenv may invalidate the text getenv returned; afterwards old only tells
  // whether the variable was set.
  std::string saved = old != nullptr ? old : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  // Put back as found, including unset, for tests that run later in the same process.
  if (old != nullptr)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  // With no manual device there is nothing to pull frames from, and Render says so by returning
  // false.
  EXPECT_FALSE(audiotest::Render(10));
}

}  // namespace
}  // namespace kirto::platform
