// WAV decoding for the sound thread: the volume scale, mu-law expansion, the RIFF walker
// that decodes a sound effect whole into `PcmData`, and the header parser of stream
// sources, which sees only the first 256 bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dsound.h"

namespace kirto {

// The 0-10000 volume as DirectSound attenuation (hundredths of a dB): 0 or less gives
// -10000, 10000 or more gives 0, else 2000 x log10(v / 10000) in single precision,
// truncated toward zero.
int32_t VolumeToAttenuation(int32_t volume);
// Sets the buffer's volume from the 0-10000 scale; true when it reads back as set.
bool SetBufferVolume(platform::IDirectSoundBuffer* buffer, int32_t volume);

// G.711 mu-law decoding of one code (0x00 gives -32124, 0x80 gives 32124).
int16_t MulawToLinear(uint8_t code);
// Expands the n mu-law bytes at the start of `buffer` to n 16-bit samples in place; the
// buffer must hold 2n bytes.
void MulawToPcm16(uint8_t* buffer, size_t n);

// One decoded sound effect: 8- or 16-bit PCM in its own format.
struct PcmData {
  int32_t loaded = 0;
  uint32_t length = 0;      // bytes of samples
  uint32_t durationMs = 0;
  platform::WAVEFORMATEX format;
  std::vector<uint8_t> samples;
};

// A RIFF WAVE file's "fmt " chunk (its first 16 bytes, and cbSize with the extra bytes
// after it when the chunk has them) and its "data" chunk, both inside the file.
struct RiffWave {
  platform::WAVEFORMATEX format;
  std::span<const uint8_t> extra;
  std::span<const uint8_t> data;
};

// Finds "RIFF" of form "WAVE", inside it the "fmt " chunk, and after that the "data"
// chunk. False when one is missing or a chunk runs past the file (the RIFF chunk's own
// size may: it is taken as reaching the file's end).
bool FindRiffWave(std::span<const uint8_t> file, RiffWave* wave);

// Decodes a whole WAV file: PCM as it is, other tags converted to 16-bit PCM. 1, or 0 with
// pcm left empty.
int DecodeWavPcmData(std::span<const uint8_t> file, PcmData* pcm);
// Opens `path`, else path + ".wav", through the data files (pack "SE.dat") and decodes
// it. 1, or 0 with pcm left empty.
int LoadWavPcmData(const char* path, PcmData* pcm);
void FreePcmData(PcmData* pcm);

// What a stream source's header says.
struct StreamWavHeader {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataOffset = 0;  // file offset of the first sample
  uint32_t dataSize = 0;    // clamped to the bytes the file holds after dataOffset
};

// How much of a stream source the header parser looks at.
constexpr size_t kStreamWavWindow = 256;

// Parses the first bytes of a stream source (up to kStreamWavWindow of a file of
// `file_size` bytes): "RIFF" and "WAVE", then the chunks from offset 12 while a chunk
// header starts at offset 248 or before and lies within the bytes given; a "fmt " chunk of
// one or two channels and a "data" chunk must be found there. False otherwise.
bool ParseStreamWavHeader(std::span<const uint8_t> window, int64_t file_size, StreamWavHeader* header);

}  // namespace kirto
