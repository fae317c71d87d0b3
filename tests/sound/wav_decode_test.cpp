// WAV decoding: the volume scale, G.711, round trips of every format through the fixture
// encoders, the stream header window, and hostile headers failing cleanly.
#include "sound/wav_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "files/files_harness.h"
#include "fixture/wav_files.h"
#include "platform/audio_test.h"
#include "sound/wav_convert.h"

namespace kirto {
namespace {

using fixture::WavFormat;

// Copies the bytes out instead of casting the pointer, so alignment does not matter. The values
// come out in the host's byte order, and an odd last byte would be dropped by the division.
std::vector<int16_t> Samples(const PcmData& pcm) {
  std::vector<int16_t> s(pcm.samples.size() / 2);
  std::memcpy(s.data(), pcm.samples.data(), s.size() * 2);
  return s;
}

// Signal-to-noise ratio in decibels over the length of ref, so got must hold at least as many
// samples. The noise sum is held at 1 or more, which keeps the ratio finite when both sides are
// equal.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    double r = ref[i], g = got[i];
    signal += r * r;
    noise += (r - g) * (r - g);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Overwrites four bytes in place, low byte first as RIFF stores numbers. The file is not grown, so
// at + 3 must already lie inside it.
void SetLe32(std::vector<uint8_t>* f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*f)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void SetLe16(std::vector<uint8_t>* f, size_t at, uint16_t v) {
  (*f)[at] = static_cast<uint8_t>(v);
  (*f)[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(Volume, ScaleToAttenuation) {
  // The scale is 2000 * log10(volume / 10000), in hundredths of a decibel: 5000 gives -602 and 100
  // gives -4000. Volume 9999 comes to about -0.09 and so ends at 0. Values of 0 or less give the
  // floor of -10000, and values above 10000 count as full volume.
  struct Case {
    int32_t volume, expected;
  } cases[] = {{5000, -602}, {1, -8000}, {0, -10000}, {-3, -10000}, {10000, 0}, {12000, 0}, {100, -4000}, {9999, 0}};
  for (const Case& c : cases) EXPECT_EQ(VolumeToAttenuation(c.volume), c.expected) << c.volume;

  platform::audiotest::UseManualDevice(true);
  platform::IDirectSound8* ds = nullptr;
  ASSERT_EQ(platform::DirectSoundCreate8(nullptr, &ds, nullptr), platform::DS_OK);
  platform::WAVEFORMATEX f{platform::WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  platform::DSBUFFERDESC desc;
  // DirectSound lets a buffer's volume be changed only when it was created with this flag, so
  // SetBufferVolume depends on it here.
  desc.dwFlags = platform::DSBCAPS_CTRLVOLUME;
  desc.dwBufferBytes = 64;
  desc.lpwfxFormat = &f;
  platform::IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), platform::DS_OK);
  EXPECT_TRUE(SetBufferVolume(b, 5000));
  platform::LONG v = 0;
  b->GetVolume(&v);
  EXPECT_EQ(v, -602);
  b->Release();
  ds->Release();
  platform::audiotest::UseManualDevice(false);
}

TEST(G711, MulawCodesMirrorAndExpandInPlace) {
  EXPECT_EQ(MulawToLinear(0x00), -32124);
  EXPECT_EQ(MulawToLinear(0x80), 32124);
  EXPECT_EQ(MulawToLinear(0x7F), 0);
  EXPECT_EQ(MulawToLinear(0xFF), 0);
  // The 256 codes fill the first half and the samples need all 512 bytes. Since code c expands to
  // bytes 2c and 2c + 1, the output overlaps the input, and the conversion must not overwrite
  // codes it has yet to read.
  std::vector<uint8_t> buffer(512);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(MulawToLinear(static_cast<uint8_t>(c)), -MulawToLinear(static_cast<uint8_t>(c ^ 0x80))) << c;
    buffer[c] = static_cast<uint8_t>(c);
    // The fixture's encoder, written apart, finds every code's own value again.
    if (c != 0x7F) {
      // 0x7F is left out because it and 0xFF both decode to 0, and the encoder can return just one
      // code for that value.
      EXPECT_EQ(fixture::LinearToMulaw(MulawToLinear(static_cast<uint8_t>(c))), c) << c;
    }
  }
  MulawToPcm16(buffer.data(), 256);
  for (int c = 0; c < 256; ++c) {
    int16_t s = static_cast<int16_t>(buffer[2 * c] | buffer[2 * c + 1] << 8);
    ASSERT_EQ(s, MulawToLinear(static_cast<uint8_t>(c))) << c;
  }
}

// A-law through the converter seam, every code: the fixture's encoder gives it back.
TEST(G711, AlawCodesRoundTrip) {
  // No code needs an exception here as in mu-law: A-law has no zero, so its 256 codes stand for
  // 256 different values.
  std::vector<uint8_t> codes(256);
  for (int c = 0; c < 256; ++c) codes[c] = static_cast<uint8_t>(c);
  platform::WAVEFORMATEX f{platform::WAVE_FORMAT_ALAW, 1, 8000, 8000, 1, 8, 0};
  std::vector<uint8_t> out;
  platform::WAVEFORMATEX pcm;
  ASSERT_TRUE(ConvertToPcm16(f, {}, codes, &out, &pcm));
  ASSERT_EQ(out.size(), 512u);
  for (int c = 0; c < 256; ++c) {
    int16_t s = static_cast<int16_t>(out[2 * c] | out[2 * c + 1] << 8);
    EXPECT_EQ(fixture::LinearToAlaw(s), c) << c;
  }
  // 0xAA with the alternate bits flipped back (xor 0x55) is 0xFF: positive, segment 7, mantissa
  // 15. That gives (15 * 16 + 8 + 256) * 64 = 32256.
  int16_t top = static_cast<int16_t>(out[2 * 0xAA] | out[2 * 0xAA + 1] << 8);
  EXPECT_EQ(top, 32256);  // 0xAA: the largest positive A-law value
}

// One encoded file and what its decoding must show. An empty expected list skips the exact
// comparison and a min_snr of 0 skips the noise check, so a case can ask for either or both.
struct RoundTrip {
  const char* name;
  std::vector<uint8_t> file;
  std::vector<int16_t> expected;  // what decoding must give exactly
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  double min_snr;  // against the original tone, for the lossy formats
  std::vector<int16_t> tone;
};

std::vector<RoundTrip> RoundTrips() {
  std::vector<RoundTrip> cases;
  auto tone1 = fixture::SineTone(440, 22050, 3000, 1);
  auto tone2 = fixture::SineTone(660, 44100, 2500, 2, 0.7);
  cases.push_back({"pcm16 stereo", fixture::WritePcmWav(tone2, 2, 44100), tone2, 2, 44100, 16, 0, {}});
  auto t8 = fixture::SineTone8(300, 11025, 999, 1);
  // The expected list holds 16-bit samples and stays empty for this case. The test compares the
  // bytes with a tone made again from the same arguments, so the two calls must be changed
  // together.
  cases.push_back({"pcm8 mono", fixture::WritePcm8Wav(t8, 1, 11025), {}, 1, 11025, 8, 0, {}});
  std::vector<int16_t> mu;
  // Mu-law loses precision, so the exact expectation is the tone after one trip through encoder
  // and decoder, not the tone itself.
  for (int16_t s : tone2) mu.push_back(MulawToLinear(fixture::LinearToMulaw(s)));
  cases.push_back({"mu-law stereo", fixture::WriteMulawWav(tone2, 2, 44100), mu, 2, 44100, 16, 30, tone2});
  cases.push_back({"a-law mono", fixture::WriteAlawWav(tone1, 1, 22050), {}, 1, 22050, 16, 30, tone1});
  std::vector<int16_t> dec;
  // Channel count and block size. For IMA, 256 bytes in mono hold (256 - 4) * 2 + 1 = 505 samples;
  // 512 bytes in stereo hold the same number for each channel.
  for (auto [ch, align] : {std::pair<uint16_t, uint16_t>{1, 256}, {2, 512}, {1, 1024}}) {
    const auto& tone = ch == 1 ? tone1 : tone2;
    // The encoder reports through dec what a decoder should produce. Each push_back copies it into
    // the case before the next encoder call reuses the vector.
    auto file = fixture::WriteImaAdpcmWav(tone, ch, ch == 1 ? 22050 : 44100, align, &dec);
    cases.push_back({"ima adpcm", file, dec, ch, ch == 1 ? 22050u : 44100u, 16, 20, tone});
    file = fixture::WriteMsAdpcmWav(tone, ch, ch == 1 ? 22050 : 44100, align, &dec);
    cases.push_back({"ms adpcm", file, dec, ch, ch == 1 ? 22050u : 44100u, 16, 20, tone});
  }
  return cases;
}

TEST(DecodeWav, EveryFormatRoundTrips) {
  for (const RoundTrip& c : RoundTrips()) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.channels));
    PcmData pcm;
    ASSERT_EQ(DecodeWavPcmData(c.file, &pcm), 1);
    EXPECT_EQ(pcm.loaded, 1);
    EXPECT_EQ(pcm.format.wFormatTag, platform::WAVE_FORMAT_PCM);
    EXPECT_EQ(pcm.format.nChannels, c.channels);
    EXPECT_EQ(pcm.format.nSamplesPerSec, c.rate);
    // Compressed sources must come out as 16-bit PCM, while 8-bit PCM keeps its 8 bits.
    EXPECT_EQ(pcm.format.wBitsPerSample, c.bits);
    EXPECT_EQ(pcm.format.nBlockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(pcm.length, pcm.samples.size());
    // The product is taken in 64 bits, as length * 1000 passes 32 bits at about 4.3 million bytes.
    // The division rounds down: 3030 bytes at 44,100 bytes a second give 68 ms.
    EXPECT_EQ(pcm.durationMs, uint64_t{pcm.length} * 1000 / pcm.format.nAvgBytesPerSec);
    if (c.bits == 8) {
      EXPECT_EQ(pcm.samples, fixture::SineTone8(300, 11025, 999, 1));
      continue;
    }
    std::vector<int16_t> got = Samples(pcm);
    if (!c.expected.empty()) {
      EXPECT_EQ(got, c.expected);
    }
    if (c.min_snr > 0) {
      // Block formats can decode to more samples than were encoded, because the last block has its
      // full size. The surplus is cut off before the comparison with the tone.
      ASSERT_GE(got.size(), c.tone.size());
      got.resize(c.tone.size());
      EXPECT_GT(SnrDb(c.tone, got), c.min_snr);
    }
  }
}

TEST(DecodeWav, TrailingPartialBlockIsDropped) {
  std::vector<int16_t> dec;
  auto tone = fixture::SineTone(500, 22050, 505 * 3, 1);
  auto file = fixture::WriteImaAdpcmWav(tone, 1, 22050, 256, &dec);  // 505 samples a block
  RiffWave wave;
  ASSERT_TRUE(FindRiffWave(file, &wave));
  std::vector<uint8_t> data(wave.data.begin(), wave.data.end());
  // The tone fills three blocks of 256 bytes, so these 100 bytes are a tail too short for a
  // fourth. Read as a block header they would give step index 0x77 = 119, beyond the table's last
  // index of 88.
  data.insert(data.end(), 100, 0x77);
  WavFormat f;
  f.tag = 0x11;
  f.channels = 1;
  f.rate = 22050;
  f.avg_bytes = 22050 * 256 / 505;
  f.block_align = 256;
  f.bits = 4;
  f.with_cb_size = true;
  f.extra = {0xF9, 0x01};  // 505
  PcmData pcm;
  ASSERT_EQ(DecodeWavPcmData(fixture::WriteWav(f, data), &pcm), 1);
  EXPECT_EQ(pcm.length, 3u * 505 * 2);
  EXPECT_EQ(Samples(pcm), dec);
  // 1515 frames at 22,050 Hz: the duration of the converted length.
  EXPECT_EQ(pcm.durationMs, 68u);
}

// Files whose headers lie; each must fail without reading outside the file.
TEST(DecodeWav, HostileHeadersFailCleanly) {
  auto tone = fixture::SineTone(440, 22050, 600, 1);
  const auto good = fixture::WritePcmWav(tone, 1, 22050);  // fmt at 12 (16 bytes), data at 36
  std::vector<int16_t> dec;
  const auto ima = fixture::WriteImaAdpcmWav(tone, 1, 22050, 256, &dec);  // fmt of 20 bytes, samples at 48
  const auto ms = fixture::WriteMsAdpcmWav(tone, 1, 22050, 256, &dec);    // fmt of 50 bytes, samples at 78
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  // Takes the file by value, so each case starts from an unchanged copy and carries only its own
  // change.
  auto edit = [&](const char* name, std::vector<uint8_t> f, auto change) {
    change(&f);
    cases.push_back({name, std::move(f)});
  };
  cases.push_back({"empty", {}});
  cases.push_back({"riff only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
  // The fmt body runs from offset 20 to 36, so this file ends ten bytes into it.
  cases.push_back({"cut inside fmt", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
  edit("not wave", good, [](auto* f) { (*f)[8] = 'X'; });
  edit("fmt past the file", good, [](auto* f) { SetLe32(f, 16, 0x7FFFFFF0); });
  edit("fmt too short", good, [](auto* f) { SetLe32(f, 16, 8); });
  // In 32-bit arithmetic the end, 44 + 0xFFFFFFF0, would wrap round to 28 and seem to lie inside
  // the file. The full decoder refuses such a chunk, whereas the stream header parser shortens it.
  edit("data past the file", good, [](auto* f) { SetLe32(f, 40, 0xFFFFFFF0); });
  edit("zero channels", good, [](auto* f) { SetLe16(f, 22, 0); });
  edit("three channels", good, [](auto* f) { SetLe16(f, 22, 3); });
  edit("zero rate", good, [](auto* f) { SetLe32(f, 24, 0); });
  edit("block align 0", good, [](auto* f) { SetLe16(f, 32, 0); });
  // 33,075 bytes a second disagrees with the other fields, where 22,050 frames of two bytes make
  // 44,100.
  edit("byte rate of 12 bits", good, [](auto* f) { SetLe32(f, 28, 22050 * 3 / 2); });
  edit("no data chunk", good, [](auto* f) { std::memcpy(f->data() + 36, "junk", 4); });
  edit("unknown tag", good, [](auto* f) { SetLe16(f, 20, 0x1234); });
  edit("mp3 without frames", good, [](auto* f) {
    SetLe16(f, 20, 0x55);
    // An MPEG frame starts with a run of set bits, so zeroed data holds no frame to find.
    std::fill(f->begin() + 44, f->end(), 0);
  });
  {
    // "data" first, then "fmt ": the data must come after the format.
    std::vector<uint8_t> f(good.begin(), good.begin() + 12);
    f.insert(f.end(), good.begin() + 36, good.end());
    f.insert(f.end(), good.begin() + 12, good.begin() + 36);
    SetLe32(&f, 4, static_cast<uint32_t>(f.size() - 8));
    cases.push_back({"fmt after data", f});
  }
  // A mono IMA block opens with a four-byte header, which leaves no room for coded samples here.
  edit("ima block align 4", ima, [](auto* f) { SetLe16(f, 32, 4); });
  edit("ima wrong samples per block", ima, [](auto* f) { SetLe16(f, 38, 600); });
  // The third byte of a block is its step index. The table has 89 entries, so 88 is the last valid
  // one.
  edit("ima step index 89", ima, [](auto* f) { (*f)[48 + 2] = 89; });
  edit("ima three bits", ima, [](auto* f) { SetLe16(f, 34, 3); });
  edit("ms predictor past the table", ms, [](auto* f) { (*f)[78] = 7; });
  // 200 coefficient pairs of four bytes need 800 bytes, far more than the 50-byte chunk.
  edit("ms coefficient count past the chunk", ms, [](auto* f) { SetLe16(f, 40, 200); });
  edit("ms samples per block past the block", ms, [](auto* f) { SetLe16(f, 38, 1000); });
  edit("ms no extra bytes", ms, [](auto* f) { SetLe16(f, 36, 0); });
  edit("mu-law block align 2 in mono", fixture::WriteMulawWav(tone, 1, 8000), [](auto* f) { SetLe16(f, 32, 2); });
  for (const Case& c : cases) {
    // A fresh result for each case, so the checks below see what this failure left behind: neither
    // the loaded mark nor partial samples.
    PcmData pcm;
    EXPECT_EQ(DecodeWavPcmData(c.file, &pcm), 0) << c.name;
    EXPECT_EQ(pcm.loaded, 0) << c.name;
    EXPECT_TRUE(pcm.samples.empty()) << c.name;
  }
}

TEST(DecodeWav, RiffSizeLargerThanTheFileIsTolerated) {
  auto tone = fixture::SineTone(440, 22050, 100, 1);
  auto f = fixture::WritePcmWav(tone, 1, 22050);
  // The RIFF size is not taken as a limit; the samples decode in full as long as the chunks
  // themselves fit the file.
  SetLe32(&f, 4, 0xFFFFFFF0);
  PcmData pcm;
  ASSERT_EQ(DecodeWavPcmData(f, &pcm), 1);
  EXPECT_EQ(Samples(pcm), tone);
}

TEST(StreamHeader, FindsFormatAndDataInTheWindow) {
  auto tone = fixture::SineTone(440, 22050, 1000, 1);
  auto file = fixture::WritePcmWav(tone, 1, 22050);
  StreamWavHeader h;
  ASSERT_TRUE(ParseStreamWavHeader(file, static_cast<int64_t>(file.size()), &h));
  EXPECT_EQ(h.formatTag, 1);
  EXPECT_EQ(h.channels, 1);
  EXPECT_EQ(h.sampleRate, 22050u);
  EXPECT_EQ(h.bitsPerSample, 16);
  EXPECT_EQ(h.dataOffset, 44u);
  EXPECT_EQ(h.dataSize, 2000u);
  // A data chunk that claims more than the file holds is cut to the file.
  EXPECT_TRUE(ParseStreamWavHeader(file, 1044, &h));
  // The bytes passed are the same as before; only the stated file size changed. 1044 less the data
  // offset of 44 leaves 1000.
  EXPECT_EQ(h.dataSize, 1000u);

  // A mu-law source whose fmt chunk counts its extra bytes, after an odd-sized chunk:
  // the walk steps over each chunk's own size and its pad byte.
  WavFormat f;
  f.tag = 7;
  f.channels = 2;
  f.rate = 44100;
  f.bits = 8;
  f.block_align = 2;
  f.avg_bytes = 88200;
  f.with_cb_size = true;
  f.extra = {1, 2, 3, 4};
  auto mu = fixture::WriteWav(f, std::vector<uint8_t>(300, 0xFF));
  // Three bytes of content plus one pad byte after the eight-byte header make 12 in all. Without
  // the pad, the walk would look for "fmt " one byte early.
  std::vector<uint8_t> odd = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  mu.insert(mu.begin() + 12, odd.begin(), odd.end());
  ASSERT_TRUE(ParseStreamWavHeader(mu, static_cast<int64_t>(mu.size()), &h));
  EXPECT_EQ(h.formatTag, 7);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.bitsPerSample, 8);
  EXPECT_EQ(h.dataOffset, 12u + 12 + 8 + 22 + 8);
  EXPECT_EQ(h.dataSize, 300u);
}

TEST(StreamHeader, RefusesWhatTheWindowCannotShow) {
  auto tone = fixture::SineTone(440, 22050, 100, 1);
  const auto good = fixture::WritePcmWav(tone, 1, 22050);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* name, auto change) {
    auto f = good;
    change(&f);
    cases.push_back({name, std::move(f)});
  };
  cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 11)});
  edit("not riff", [](auto* f) { (*f)[0] = 'X'; });
  edit("three channels", [](auto* f) { SetLe16(f, 22, 3); });
  edit("zero channels", [](auto* f) { SetLe16(f, 22, 0); });
  edit("zero rate", [](auto* f) { SetLe32(f, 24, 0); });
  edit("fmt size past the window", [](auto* f) { SetLe32(f, 16, 0x7FFFFFFF); });
  {
    // A junk chunk pushes "data" past offset 248.
    auto f = good;
    // These 228 bytes move the "data" header from offset 36 to 264.
    std::vector<uint8_t> junk = {'j', 'u', 'n', 'k', 220, 0, 0, 0};
    junk.resize(8 + 220, 0);
    f.insert(f.begin() + 36, junk.begin(), junk.end());
    cases.push_back({"data past the window", f});
  }
  {
    std::vector<uint8_t> f(good.begin(), good.begin() + 12);
    // Only the eight-byte "data" header is moved ahead of the format; the samples it announces are
    // left out.
    f.insert(f.end(), good.begin() + 36, good.begin() + 44);
    f.insert(f.end(), good.begin() + 12, good.begin() + 36);
    cases.push_back({"fmt after data", f});
  }
  for (const Case& c : cases) {
    StreamWavHeader h;
    EXPECT_FALSE(ParseStreamWavHeader(c.file, static_cast<int64_t>(c.file.size()), &h)) << c.name;
  }
}

class LoadWav : public testing::GameFolderTest {};

TEST_F(LoadWav, FindsTheFileWithOrWithoutItsExtension) {
  auto tone = fixture::SineTone(440, 22050, 441, 1);
  game_.Write("se/beep.wav", fixture::WritePcmWav(tone, 1, 22050));
  // Built after the file is written, so that the indexes can list it.
  BuildIndexes();
  PcmData pcm;
  ASSERT_EQ(LoadWavPcmData(".\\se\\beep", &pcm), 1);
  EXPECT_EQ(pcm.durationMs, 20u);
  // Loads into the struct that still holds the first result, which must be replaced and not added
  // to.
  ASSERT_EQ(LoadWavPcmData(".\\se\\beep.wav", &pcm), 1);
  EXPECT_EQ(Samples(pcm), tone);
  FreePcmData(&pcm);
  EXPECT_EQ(pcm.loaded, 0);
  EXPECT_EQ(LoadWavPcmData(".\\se\\missing", &pcm), 0);
}

}  // namespace
}  // namespace kirto
