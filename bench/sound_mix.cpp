// Mixing one second of output with what a busy scene plays at once: two music streams
// (44,100 Hz stereo, one of them cross-fading), eight sound effects of mixed formats and
// two voices. One iteration mixes one second of output, so the time per iteration (ms)
// is the figure; it must stay at or below 10 (1 % of a core in real time).
#include <benchmark/benchmark.h>

#include <vector>

#include "fixture/wav_files.h"
#include "platform/audio_test.h"
#include "platform/dsound.h"

namespace {

using namespace kirto::platform;

IDirectSoundBuffer* MakeBuffer(IDirectSound8* ds, WORD channels, DWORD rate, WORD bits, const std::vector<uint8_t>& bytes,
                               LONG volume, LONG pan) {
  WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, 0, static_cast<WORD>(channels * bits / 8), bits, 0};
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  DSBUFFERDESC desc;
  desc.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY;
  desc.dwBufferBytes = static_cast<DWORD>(bytes.size());
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  if (ds->CreateSoundBuffer(&desc, &b, nullptr) != DS_OK) return nullptr;
  void *p1, *p2;
  DWORD n1, n2;
  b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
  std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(p1));
  b->Unlock(p1, n1, p2, n2);
  b->SetVolume(volume);
  b->SetPan(pan);
  b->Play(0, 0, DSBPLAY_LOOPING);
  return b;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& s) {
  std::vector<uint8_t> out(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    out[2 * i] = static_cast<uint8_t>(s[i]);
    out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s[i]) >> 8);
  }
  return out;
}

void BM_MixOneSecond(benchmark::State& state) {
  using kirto::fixture::SineTone;
  audiotest::UseManualDevice(true);
  IDirectSound8* ds = nullptr;
  if (DirectSoundCreate8(nullptr, &ds, nullptr) != DS_OK) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<IDirectSoundBuffer*> buffers;
  // Music: the stream buffers' 9 s of 44,100 Hz stereo.
  buffers.push_back(MakeBuffer(ds, 2, 44100, 16, Bytes(SineTone(220, 44100, 396900, 2)), 0, 0));
  buffers.push_back(MakeBuffer(ds, 2, 44100, 16, Bytes(SineTone(330, 44100, 396900, 2)), -600, 0));
  // Effects in the formats effects come in.
  for (int i = 0; i < 8; ++i) {
    LONG pan = (i - 4) * 500;
    switch (i % 4) {
      case 0: buffers.push_back(MakeBuffer(ds, 1, 22050, 16, Bytes(SineTone(500 + i, 22050, 30000)), -300, pan)); break;
      case 1: buffers.push_back(MakeBuffer(ds, 2, 44100, 16, Bytes(SineTone(600 + i, 44100, 40000, 2)), -100, pan)); break;
      case 2: buffers.push_back(MakeBuffer(ds, 1, 11025, 8, kirto::fixture::SineTone8(700 + i, 11025, 9000), 0, pan)); break;
      default: buffers.push_back(MakeBuffer(ds, 2, 48000, 16, Bytes(SineTone(800 + i, 48000, 20000, 2)), -1000, pan)); break;
    }
  }
  // Voices: stream buffers too, as every stream is widened to 44,100 Hz stereo.
  buffers.push_back(MakeBuffer(ds, 2, 44100, 16, Bytes(SineTone(250, 44100, 396900, 2)), -200, -100));
  buffers.push_back(MakeBuffer(ds, 2, 44100, 16, Bytes(SineTone(270, 44100, 396900, 2)), -200, 100));
  std::vector<int16_t> out;
  out.reserve(2 * 44100);
  for (auto _ : state) {
    out.clear();
    audiotest::Render(44100, &out);
    benchmark::DoNotOptimize(out.data());
  }
  for (IDirectSoundBuffer* b : buffers)
    if (b != nullptr) b->Release();
  ds->Release();
  audiotest::UseManualDevice(false);
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
