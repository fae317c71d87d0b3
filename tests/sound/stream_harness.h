// Stream tests on the manual device: the test's thread is the sound thread, mixing and
// stepping the thread's loop in 10 ms slices with the clocks moved to match.
#pragma once

#include <string>
#include <vector>

#include "common/frame_clock.h"
#include "platform/audio_test.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "sound/bgm_pair.h"
#include "sound/sound_harness.h"
#include "sound/sound_stream.h"
#include "sound/sound_thread.h"
#include "sound/voice_list.h"

namespace kirto::testing {

// A WAV file of the given "fmt " fields and data; data_size overrides the data chunk's
// declared size (for files that claim more than they hold).
inline std::string StreamWav(int tag, int channels, int rate, int bits, const std::vector<uint8_t>& data,
                             int64_t data_size = -1) {
  std::string out = "RIFF";
  auto le32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto le16 = [&out](uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  le32(static_cast<uint32_t>(36 + data.size()));
  out += "WAVEfmt ";
  le32(16);
  le16(tag);
  le16(channels);
  le32(rate);
  le32(rate * channels * bits / 8);
  le16(channels * bits / 8);
  le16(bits);
  out += "data";
  le32(data_size >= 0 ? static_cast<uint32_t>(data_size) : static_cast<uint32_t>(data.size()));
  out.append(data.begin(), data.end());
  return out;
}

inline std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) {
    out.push_back(static_cast<uint8_t>(s & 0xFF));
    out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
  }
  return out;
}

class StreamTest : public SoundFolderTest {
 protected:
  void SetUp() override {
    SoundFolderTest::SetUp();
    platform::UseVirtualClock(true, 1000);
    GetFrameClock().frameTime = 0;
    platform::audiotest::UseManualDevice(true);
    ASSERT_EQ(BeginSoundThreadWork(nullptr), 0u);
  }
  void TearDown() override {
    EndSoundThreadWork();
    SetBgmIniText(nullptr);
    platform::audiotest::UseManualDevice(false);
    platform::UseVirtualClock(false);
    SoundFolderTest::TearDown();
  }

  void SetIni(const std::string& text) {
    ini_ = text;
    SetBgmIniText(ini_.c_str());
  }

  // The thread's side of the music messages, as the thread handles them.
  void Load(const char* name, bool loop) {
    HandleSoundMessage(kSoundLoadBgm, reinterpret_cast<platform::WPARAM>(name), loop ? 1 : 0);
  }
  void Send(platform::UINT message, platform::WPARAM w = 0, platform::LPARAM l = 0) {
    HandleSoundMessage(message, w, l);
  }
  // A message left in the thread's queue, for StepSoundThread to take with the others.
  void Queue(platform::UINT message, platform::WPARAM w = 0, platform::LPARAM l = 0) {
    ASSERT_TRUE(platform::PostThreadMessage(platform::GetCurrentThreadId(), message, w, l));
  }
  // Starts the thread's work afresh with the clocks where the test began.
  void Restart() {
    ReleaseVoices();
    EndSoundThreadWork();
    GetFrameClock().frameTime = 0;
    ASSERT_EQ(BeginSoundThreadWork(nullptr), 0u);
    out_.clear();
  }

  // Mixes `ms` of output in 10 ms slices, each followed by one pass of the thread's loop;
  // the output is appended to out_.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 10) {
      platform::audiotest::Render(441, &out_);
      platform::AdvanceVirtualClock(10);
      GetFrameClock().frameTime += 10;
      StepSoundThread(0);
    }
  }

  // The strongest candidate of each window of `window_ms` of the left channel.
  std::vector<int> Track(const std::vector<double>& freqs, int window_ms, size_t from_ms = 0) const {
    std::vector<int> track;
    size_t window = static_cast<size_t>(window_ms) * 441 / 10;
    for (size_t f = from_ms * 441 / 10; f + window <= out_.size() / 2; f += window) {
      track.push_back(StrongestTone(out_.data() + f * 2, window, 2, freqs, 44100));
    }
    return track;
  }
  double RmsAt(int from_ms, int length_ms) const {
    size_t from = static_cast<size_t>(from_ms) * 441 / 10;
    size_t n = static_cast<size_t>(length_ms) * 441 / 10;
    if ((from + n) * 2 > out_.size()) return -1;
    return Rms(out_.data() + from * 2, n, 2);
  }

  std::vector<int16_t> out_;
  std::string ini_;
};

}  // namespace kirto::testing
