/*
 * Reads RIFF WAVE files, whole or by their header alone, and converts volumes and mu-law samples.
 * For a whole file, LoadWavPcmData fetches the bytes and DecodeWavPcmData finds the format and
 * data chunks through FindRiffWave, copies PCM or sends other formats to ConvertToPcm16, then
 * fills in length and duration. For streaming, ParseStreamWavHeader looks only at the opening
 * window of a file and reports where the samples lie, decoding nothing.
 */
#include "sound/wav_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/byte_io.h"
#include "files/data_file.h"
#include "sound/wav_convert.h"

namespace kirto {

using platform::WAVEFORMATEX;

// Maps a linear volume of 0 to 10000 to hundredths of a decibel: 5000 gives 2000 * log10(0.5), cut
// to -602, and 1000 gives -2000. The ends are handled first, as the logarithm of 0 is not finite.
int32_t VolumeToAttenuation(int32_t volume) {
  if (volume <= 0) return -10000;
  if (volume >= 10000) return 0;
  float ratio = static_cast<float>(volume) / 10000.0f;
  float product = 2000.0f * std::log10(ratio);
  int32_t attenuation = static_cast<int32_t>(product);
  return std::max(attenuation, -10000);
}

// Succeeds only when the buffer reports back exactly the attenuation that was set.
bool SetBufferVolume(platform::IDirectSoundBuffer* buffer, int32_t volume) {
  if (buffer == nullptr) return false;
  platform::LONG set = VolumeToAttenuation(volume);
  if (buffer->SetVolume(set) < 0) return false;
  // Attenuations are never above 0, so this start value cannot match by accident.
  platform::LONG got = 1;
  if (buffer->GetVolume(&got) < 0) return false;
  return got == set;
}

// Mu-law stores its bits inverted. The bias 0x84 is added before the shift and taken off
// afterwards, so 0xFF gives 0 and 0x80 gives (252 << 7) - 132 = 32124.
int16_t MulawToLinear(uint8_t code) {
  int32_t u = ~code & 0xFF;
  int32_t t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return static_cast<int16_t>((u & 0x80) != 0 ? 0x84 - t : t - 0x84);
}

// Expands in place: the buffer holds n codes at its start and must have room for 2 * n bytes.
void MulawToPcm16(uint8_t* buffer, size_t n) {
  // From the last sample back, so each 16-bit result lands on bytes already read.
  for (size_t i = n; i-- > 0;) {
    int16_t s = MulawToLinear(buffer[i]);
    uint16_t u = static_cast<uint16_t>(s);
    buffer[2 * i] = static_cast<uint8_t>(u);
    buffer[2 * i + 1] = static_cast<uint8_t>(u >> 8);
  }
}

namespace {

bool TagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Chunks are word-aligned: an odd-sized chunk is followed by a pad byte.
uint64_t NextChunk(uint64_t offset, uint32_t size) { return offset + 8 + size + (size & 1); }

WAVEFORMATEX ReadFormat(ByteReader* r) {
  WAVEFORMATEX f;
  f.wFormatTag = r->U16();
  f.nChannels = r->U16();
  f.nSamplesPerSec = r->U32();
  f.nAvgBytesPerSec = r->U32();
  f.nBlockAlign = r->U16();
  f.wBitsPerSample = r->U16();
  return f;
}

}  // namespace

// The extra bytes and the data are returned as views into `file`, so its bytes must outlive the
// result.
bool FindRiffWave(std::span<const uint8_t> file, RiffWave* wave) {
  *wave = RiffWave{};
  ByteReader r(file);
  uint8_t riff[4], form[4];
  r.Bytes(riff, 4);
  uint32_t riff_size = r.U32();
  r.Bytes(form, 4);
  if (!r.ok() || !TagIs(riff, "RIFF") || !TagIs(form, "WAVE")) return false;
  // Writers often leave the RIFF size wrong; the chunks inside are what must fit.
  uint64_t end = std::min<uint64_t>(file.size(), uint64_t{8} + riff_size);
  bool have_format = false;
  uint64_t offset = 12;
  while (offset + 8 <= end) {
    const uint8_t* id = file.data() + offset;
    uint32_t size = LoadLe32(file.data() + offset + 4);
    uint64_t body = offset + 8;
    // The first format chunk counts and later ones are skipped. A data chunk before it is passed
    // over too, where ParseStreamWavHeader gives up.
    if (!have_format && TagIs(id, "fmt ")) {
      if (body + size > end || size < 16) return false;
      ByteReader f(file.data() + body, size);
      wave->format = ReadFormat(&f);
      if (size >= 18) {
        wave->format.cbSize = f.U16();
        // The stated count is cut to what the chunk holds: a chunk of 50 bytes claiming 40 extra
        // keeps 50 - 18 = 32.
        size_t extra = std::min<size_t>(wave->format.cbSize, f.remaining());
        wave->extra = file.subspan(static_cast<size_t>(body) + 18, extra);
        wave->format.cbSize = static_cast<uint16_t>(extra);
      }
      have_format = true;
    } else if (have_format && TagIs(id, "data")) {
      if (body + size > end) return false;
      wave->data = file.subspan(static_cast<size_t>(body), size);
      return true;
    }
    // The 64-bit offset cannot wrap on a huge size. A 5-byte chunk at 12 leads to 12 + 8 + 5 + 1 =
    // 26.
    offset = NextChunk(offset, size);
  }
  return false;
}

int DecodeWavPcmData(std::span<const uint8_t> file, PcmData* pcm) {
  // Cleared first, so a result of 0 leaves no earlier sound behind.
  FreePcmData(pcm);
  RiffWave wave;
  if (!FindRiffWave(file, &wave)) return 0;
  const WAVEFORMATEX& f = wave.format;
  if (f.nChannels == 0 || f.nSamplesPerSec == 0 || f.nBlockAlign == 0) return 0;
  WAVEFORMATEX out;
  if (f.wFormatTag == platform::WAVE_FORMAT_PCM) {
    out = f;
    out.cbSize = 0;
    // The sample size as the byte rate gives it, as the format's own field may be unset.
    uint64_t per_second = uint64_t{f.nChannels} * f.nSamplesPerSec;
    // For stereo at 44100 Hz, 176400 bytes per second give 176400 / 88200 * 8 = 16 bits. The block
    // size must then agree with this.
    out.wBitsPerSample = static_cast<uint16_t>(f.nAvgBytesPerSec / per_second * 8);
    if (out.wBitsPerSample != 8 && out.wBitsPerSample != 16) return 0;
    if (f.nChannels > 2 || f.nBlockAlign != f.nChannels * out.wBitsPerSample / 8) return 0;
    pcm->samples.assign(wave.data.begin(), wave.data.end());
  } else {
    if (!ConvertToPcm16(f, wave.extra, wave.data, &pcm->samples, &out)) {
      pcm->samples.clear();
      return 0;
    }
  }
  if (pcm->samples.size() > 0xFFFFFFFFu || out.nAvgBytesPerSec == 0) {
    FreePcmData(pcm);
    return 0;
  }
  pcm->format = out;
  pcm->length = static_cast<uint32_t>(pcm->samples.size());
  // The product is taken in 64 bits, as length * 1000 passes 32 bits beyond about 4 MB. For
  // example, 88200 bytes at 176400 per second last 500 ms.
  pcm->durationMs = static_cast<uint32_t>(uint64_t{pcm->length} * 1000 / out.nAvgBytesPerSec);
  pcm->loaded = 1;
  return 1;
}

int LoadWavPcmData(const char* path, PcmData* pcm) {
  FreePcmData(pcm);
  OpenFileRecord* file = OpenDataFile(path, "SE.dat");
  // The name is tried as given first, and with ".wav" added only when that does not open.
  if (file == nullptr) file = OpenDataFile((std::string(path) + ".wav").c_str(), "SE.dat");
  if (file == nullptr) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(GetDataFileSize(file), 0)));
  int read = bytes.empty() ? 0 : ReadDataFile(file, bytes.data());
  // Closed before the result is checked, so a failed read does not leave the file open.
  CloseDataFile(file);
  if (read == 0) return 0;
  return DecodeWavPcmData(bytes, pcm);
}

void FreePcmData(PcmData* pcm) { *pcm = PcmData{}; }

bool ParseStreamWavHeader(std::span<const uint8_t> window, int64_t file_size, StreamWavHeader* header) {
  *header = StreamWavHeader{};
  window = window.first(std::min(window.size(), kStreamWavWindow));
  if (window.size() < 12 || !TagIs(window.data(), "RIFF") || !TagIs(window.data() + 8, "WAVE")) return false;
  bool have_format = false;
  uint64_t offset = 12;
  while (offset <= kStreamWavWindow - 8 && offset + 8 <= window.size()) {
    const uint8_t* id = window.data() + offset;
    uint32_t size = LoadLe32(window.data() + offset + 4);
    uint64_t body = offset + 8;
    if (TagIs(id, "fmt ")) {
      // Only the 16 fixed bytes must lie in the window; extra format bytes are not read here.
      if (size < 16 || body + 16 > window.size()) return false;
      ByteReader r(window.data() + body, 16);
      WAVEFORMATEX f = ReadFormat(&r);
      // A rate of 0 would make every duration a division by zero.
      if (f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec == 0) return false;
      header->formatTag = f.wFormatTag;
      header->channels = f.nChannels;
      header->sampleRate = f.nSamplesPerSec;
      header->bitsPerSample = f.wBitsPerSample;
      have_format = true;
    } else if (TagIs(id, "data")) {
      if (!have_format) return false;
      header->dataOffset = static_cast<uint32_t>(body);
      // The data size is cut to what the file really holds: with data at 44 in a file of 1044
      // bytes, a stated 5000 becomes 1000. It is 0 when the file ends at or before the data.
      uint64_t held = file_size > static_cast<int64_t>(body) ? static_cast<uint64_t>(file_size) - body : 0;
      header->dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, held));
      return true;
    }
    // A chunk that reaches past the window ends the search, so the data chunk's header must begin
    // inside it.
    offset = NextChunk(offset, size);
  }
  return false;
}

}  // namespace kirto
