/*
 * Turns compressed WAV data into 16-bit little-endian PCM. ConvertToPcm16 checks the basic format
 * fields, picks a decoder by format tag and completes the output format, or empties the output
 * when decoding fails. The two ADPCM decoders work block by block; each block brings its own
 * starting state, so nothing carries over from one to the next. The G.711 formats map one byte to
 * one sample, and layer 3 data goes to the platform's decoder in one call. The ADPCM decoders rely
 * on the earlier channel check, as their state arrays hold two channels.
 */
#include "sound/wav_convert.h"

#include <algorithm>
#include <climits>

#include "common/byte_io.h"
#include "platform/mpeg_audio.h"
#include "sound/wav_decode.h"

namespace kirto {

using platform::WAVEFORMATEX;

namespace {

constexpr int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole 4-bit code. Bit 3 is only the sign, so the second half repeats the first:
// small magnitudes shrink the step and large ones grow it.
constexpr int kImaIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Factors in 1/256ths, indexed by the raw code: 230 shrinks the step and 768 triples it. Code 8
// means -8, the largest magnitude, and so has the largest factor.
constexpr int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                       768, 614, 512, 409, 307, 230, 230, 230};
// Keeps the step of a damaged block from overflowing as it grows.
constexpr int32_t kMsMaxDelta = INT_MAX / 768;

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The index counts samples over all channels, not bytes, and the output must already be sized to
// hold it.
void Put16(std::vector<uint8_t>* out, size_t sample_index, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  (*out)[2 * sample_index] = static_cast<uint8_t>(u);
  (*out)[2 * sample_index + 1] = static_cast<uint8_t>(u >> 8);
}

uint16_t ExtraWord(std::span<const uint8_t> extra, size_t at) {
  ByteReader r(extra);
  r.Skip(at);
  return r.U16();
}

bool DecodeIma(const WAVEFORMATEX& f, std::span<const uint8_t> extra, std::span<const uint8_t> data,
               std::vector<uint8_t>* out) {
  const uint32_t ch = f.nChannels, align = f.nBlockAlign;
  // After a 4-byte header per channel, the block must hold at least one whole group of 4 bytes per
  // channel.
  if (f.wBitsPerSample != 4 || align <= 4 * ch || (align - 4 * ch) % (4 * ch) != 0) return false;
  // Two samples per byte plus the one in the header: a mono block of 256 bytes gives 252 * 8 / 4 +
  // 1 = 505 frames.
  const uint32_t per_block = (align - 4 * ch) * 8 / (4 * ch) + 1;
  // A count stored in the extra bytes must agree with the derived one; without extra bytes the
  // derived one stands.
  if (extra.size() >= 2 && ExtraWord(extra, 0) != per_block) return false;
  const size_t blocks = data.size() / align;
  out->assign(blocks * per_block * ch * 2, 0);
  for (size_t b = 0; b < blocks; ++b) {
    ByteReader r(data.data() + b * align, align);
    const size_t base = b * per_block;  // first frame of the block
    int32_t predictor[2] = {};
    int index[2] = {};
    for (uint32_t c = 0; c < ch; ++c) {
      predictor[c] = r.I16();
      index[c] = r.U8();
      r.U8();
      // A larger index would read past the end of the step table.
      if (index[c] > 88) return false;
      Put16(out, base * ch + c, static_cast<int16_t>(predictor[c]));
    }
    // Then groups of 4 bytes per channel, 8 samples each, low nibble first.
    for (uint32_t group = 0; group < (per_block - 1) / 8; ++group) {
      for (uint32_t c = 0; c < ch; ++c) {
        uint8_t byte = 0;
        for (int k = 0; k < 8; ++k) {
          if (k % 2 == 0) byte = r.U8();
          int code = (k % 2 == 0) ? byte & 0x0F : byte >> 4;
          int32_t step = kImaSteps[index[c]];
          // Builds about (magnitude + 1/2) * step / 4 from shifts, each truncated on its own. With
          // step 7 and code 5 that is 0 + 7 + 1 = 8, and the index then rises by 4, from 0 to 4,
          // making the next step 11.
          int32_t delta = step >> 3;
          if (code & 4) delta += step;
          if (code & 2) delta += step >> 1;
          if (code & 1) delta += step >> 2;
          predictor[c] = Clamp16(code & 8 ? predictor[c] - delta : predictor[c] + delta);
          index[c] = std::clamp(index[c] + kImaIndexStep[code], 0, 88);
          // The added 1 skips the header's sample, which is already written as the block's first
          // frame.
          size_t frame = base + 1 + group * 8 + static_cast<size_t>(k);
          Put16(out, frame * ch + c, static_cast<int16_t>(predictor[c]));
        }
      }
    }
    if (!r.ok()) return false;
  }
  return true;
}

bool DecodeMsAdpcm(const WAVEFORMATEX& f, std::span<const uint8_t> extra, std::span<const uint8_t> data,
                   std::vector<uint8_t>* out) {
  const uint32_t ch = f.nChannels, align = f.nBlockAlign;
  if (f.wBitsPerSample != 4 || align < 7 * ch) return false;
  // The most frames a block can hold: two seed frames from the 7-byte headers plus two codes per
  // byte. A mono block of 256 bytes gives 249 * 2 + 2 = 500.
  const uint32_t most = (align - 7 * ch) * 2 / ch + 2;
  ByteReader e(extra);
  uint32_t per_block = e.U16();
  uint32_t coef_count = e.U16();
  // A stored count below the maximum is accepted and the rest of the block ignored. Fewer than 2
  // would make the later per_block - 2 wrap around, as it is unsigned.
  if (!e.ok() || per_block < 2 || per_block > most || coef_count == 0 || !e.Has(size_t{4} * coef_count)) return false;
  // Coefficients lie flat in pairs: pair p is at 2p and 2p + 1.
  std::vector<int32_t> coef(2 * coef_count);
  for (auto& c : coef) c = e.I16();
  const size_t blocks = data.size() / align;
  out->assign(blocks * per_block * ch * 2, 0);
  for (size_t b = 0; b < blocks; ++b) {
    ByteReader r(data.data() + b * align, align);
    const size_t base = b * per_block;
    uint32_t predictor[2] = {};
    int32_t delta[2] = {}, s1[2] = {}, s2[2] = {};
    for (uint32_t c = 0; c < ch; ++c) {
      predictor[c] = r.U8();
      // The block chooses its coefficient pair by index, so the index must stay inside the table
      // read above.
      if (predictor[c] >= coef_count) return false;
    }
    // The header is grouped by field, not by channel, so each field is read for all channels
    // before the next one.
    for (uint32_t c = 0; c < ch; ++c) delta[c] = r.I16();
    for (uint32_t c = 0; c < ch; ++c) s1[c] = r.I16();
    for (uint32_t c = 0; c < ch; ++c) s2[c] = r.I16();
    // The block opens with its two seed samples, the older first.
    for (uint32_t c = 0; c < ch; ++c) {
      Put16(out, base * ch + c, static_cast<int16_t>(s2[c]));
      Put16(out, (base + 1) * ch + c, static_cast<int16_t>(s1[c]));
    }
    // Codes in frame order, channels interleaved, high nibble first.
    const size_t codes = static_cast<size_t>(per_block - 2) * ch;
    uint8_t byte = 0;
    for (size_t i = 0; i < codes; ++i) {
      if (i % 2 == 0) byte = r.U8();
      int code = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
      uint32_t c = static_cast<uint32_t>(i % ch);
      int32_t signed_code = code >= 8 ? code - 16 : code;
      // Coefficients are in 1/256ths. With samples 1000 and 500 and coefficients 512 and -256, the
      // prediction is (512000 - 128000) >> 8 = 1500; code 3 at step 16 then gives 1548. The 64-bit
      // products keep large values from overflowing.
      int64_t predicted =
          (int64_t{s1[c]} * coef[2 * predictor[c]] + int64_t{s2[c]} * coef[2 * predictor[c] + 1]) >> 8;
      int16_t value = Clamp16(predicted + int64_t{signed_code} * delta[c]);
      s2[c] = s1[c];
      s1[c] = value;
      // Adapted only after the sample has used the old step. The floor of 16 keeps the step from
      // shrinking to nothing: 16 with code 0 gives 14, which is raised to 16.
      delta[c] = std::clamp((kMsAdaptation[code] * int64_t{delta[c]}) >> 8, int64_t{16}, int64_t{kMsMaxDelta});
      Put16(out, (base + 2 + i / ch) * ch + c, value);
    }
    if (!r.ok()) return false;
  }
  return true;
}

// The XOR restores the alternate bits that A-law inverts. The added 8 puts the result in the
// middle of its interval, so 0xD5 gives 8 and 0x55 gives -8.
int16_t AlawToLinear(uint8_t code) {
  int32_t a = code ^ 0x55;
  int32_t t = (a & 0x0F) << 4;
  int32_t segment = (a & 0x70) >> 4;
  if (segment == 0) {
    t += 8;
  } else {
    // Segments from 1 up have an implied leading bit, 0x100, added along with the 8. Code 0xAA is
    // segment 7 with mantissa 15: (240 + 264) << 6 = 32256.
    t = (t + 0x108) << (segment - 1);
  }
  return static_cast<int16_t>((a & 0x80) != 0 ? t : -t);
}

bool DecodeG711(const WAVEFORMATEX& f, std::span<const uint8_t> data, std::vector<uint8_t>* out, bool alaw) {
  if (f.wBitsPerSample != 8 || f.nBlockAlign != f.nChannels) return false;
  // Rounds down to whole frames, so a stereo file with an odd byte at the end loses that byte.
  const size_t samples = data.size() / f.nBlockAlign * f.nBlockAlign;
  out->assign(samples * 2, 0);
  for (size_t i = 0; i < samples; ++i) Put16(out, i, alaw ? AlawToLinear(data[i]) : MulawToLinear(data[i]));
  return true;
}

bool DecodeLayer3(const WAVEFORMATEX& f, std::span<const uint8_t> data, std::vector<uint8_t>* out,
                  WAVEFORMATEX* out_format) {
  std::vector<int16_t> samples;
  int channels = 0, rate = 0;
  if (!platform::DecodeMpegLayer3(data.data(), data.size(), &samples, &channels, &rate)) return false;
  // The channel count must match the header, because the caller has already put the header's count
  // in the output format. The sample rate is taken from the decoded stream instead.
  if (channels != f.nChannels || rate <= 0) return false;
  out_format->nSamplesPerSec = static_cast<uint32_t>(rate);
  out->assign(samples.size() * 2, 0);
  for (size_t i = 0; i < samples.size(); ++i) Put16(out, i, samples[i]);
  return true;
}

}  // namespace

bool ConvertToPcm16(const WAVEFORMATEX& format, std::span<const uint8_t> extra, std::span<const uint8_t> data,
                    std::vector<uint8_t>* out, WAVEFORMATEX* out_format) {
  out->clear();
  if (format.nChannels < 1 || format.nChannels > 2 || format.nSamplesPerSec == 0 || format.nBlockAlign == 0) {
    return false;
  }
  WAVEFORMATEX pcm;
  pcm.wFormatTag = platform::WAVE_FORMAT_PCM;
  pcm.nChannels = format.nChannels;
  pcm.nSamplesPerSec = format.nSamplesPerSec;
  pcm.wBitsPerSample = 16;
  bool ok = false;
  switch (format.wFormatTag) {
    case platform::WAVE_FORMAT_IMA_ADPCM:
      ok = DecodeIma(format, extra, data, out);
      break;
    case platform::WAVE_FORMAT_ADPCM:
      ok = DecodeMsAdpcm(format, extra, data, out);
      break;
    case platform::WAVE_FORMAT_ALAW:
      ok = DecodeG711(format, data, out, true);
      break;
    case platform::WAVE_FORMAT_MULAW:
      ok = DecodeG711(format, data, out, false);
      break;
    case platform::WAVE_FORMAT_MPEGLAYER3:
      ok = DecodeLayer3(format, data, out, &pcm);
      break;
    default:
      break;
  }
  // A decoder can fail in a later block with earlier ones already written, so the partial output
  // is dropped. The caller's format is left untouched.
  if (!ok) {
    out->clear();
    return false;
  }
  // Worked out after decoding, since layer 3 may have replaced the sample rate. Stereo at 44100 Hz
  // gives 4 bytes per frame and 176400 per second.
  pcm.nBlockAlign = static_cast<uint16_t>(pcm.nChannels * 2);
  pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
  *out_format = pcm;
  return true;
}

}  // namespace kirto
