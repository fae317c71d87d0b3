// Any bytes as a WAV file: the effect decoder (RIFF walker and every converter), the
// RIFF walker alone and the stream header parser.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/wav_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  kirto::RiffWave wave;
  if (kirto::FindRiffWave(file, &wave)) {
    if (wave.data.data() < data || wave.data.data() + wave.data.size() > data + size) __builtin_trap();
    if (!wave.extra.empty() && wave.extra.data() + wave.extra.size() > data + size) __builtin_trap();
  }
  kirto::PcmData pcm;
  if (kirto::DecodeWavPcmData(file, &pcm) == 1) {
    if (pcm.length != pcm.samples.size() || pcm.format.nBlockAlign == 0) __builtin_trap();
  }
  kirto::StreamWavHeader header;
  if (kirto::ParseStreamWavHeader(file, static_cast<int64_t>(size), &header)) {
    if (uint64_t{header.dataOffset} + header.dataSize > size) __builtin_trap();
    if (header.channels < 1 || header.channels > 2 || header.sampleRate == 0) __builtin_trap();
  }
  return 0;
}
