/*
 * Streams WAV and Ogg sources through a looping DirectSound buffer of three 3-second segments. An
 * opened source is decoded one block ahead into the staging buffer, converted to 44,100 Hz 16-bit
 * stereo on the way, and the block is copied into a segment when a notification event reports that
 * the play cursor has come far enough. A first play needs a block staged and written to segment 0
 * before the buffer starts, and then another decode for segment 1. Fades, ducking and the end of a
 * piece advance in the periodic tick, not in the refill. The event table, the queues of unfinished
 * decodes and the count of running ramps are shared by the streams.
 */
#include "sound/sound_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "common/byte_io.h"
#include "common/frame_clock.h"
#include "common/game_folder.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "sound/bgm_definition.h"
#include "sound/sound_thread.h"
#include "sound/wav_decode.h"

namespace kirto {

using platform::DSBPOSITIONNOTIFY;
using platform::DWORD;
using platform::HANDLE;
using platform::LONG;
using platform::FALSE;

namespace {

// CreateStreamBuffer takes four entries for a stream, so 256 is enough for 64 streams.
constexpr int kMaxNotificationEvents = 256;
// GetSoundWaitTime returns the shorter wait while a fade or duck ramp is held, so that a caller
// using it as its timeout can step the volume more often.
constexpr uint32_t kNormalWait = 300;
constexpr uint32_t kFastWait = 100;
// A name of exactly 64 characters is still accepted; 65 or more make the open fail.
constexpr int kMaxSourceName = 64;

// Ties an event to the stream and the segment to refill when it fires. Segment 3 is no real
// segment but stands for the wrap of the buffer.
struct NotificationEntry {
  HANDLE event;
  SoundStream* owner;
  int segment;
};

platform::IDirectSound8* stream_device = nullptr;
std::vector<NotificationEntry> notification_table;
int notification_counter = 1;
// Counts holds, not streams: one stream can hold the fast wait twice, once for its fade and once
// for its duck ramp.
int fade_active_count = 0;
uint32_t wait_time = kNormalWait;

// Each segment is refilled while the cursor is 1 s into the segment before it; the last
// position counts the wrap.
constexpr DWORD kNotifyOffsets[4] = {kStreamBytesPerSecond, kSegmentBytes + kStreamBytesPerSecond,
                                     2 * kSegmentBytes + kStreamBytesPerSecond, kWrapNotifyOffset};
// Runs parallel to kNotifyOffsets. The cursor at 1 s asks for segment 1, at 4 s for segment 2 and
// at 7 s for segment 0, so about 2 s remain before the refilled part is heard. Change both tables
// together.
constexpr int kNotifySegments[4] = {1, 2, 0, 3};

int16_t LoadSample(const uint8_t* p) { return static_cast<int16_t>(LoadLe16(p)); }
void StoreSample(uint8_t* p, int16_t s) {
  p[0] = static_cast<uint8_t>(s & 0xFF);
  p[1] = static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF);
}

// The flag makes repeated calls harmless: a hold is added or removed only on a change, so the
// shared count stays balanced even when a stop follows a fade that has already ended.
void HoldFastWait(bool* flag, bool on) {
  if (on == *flag) return;
  *flag = on;
  SetFadeActive(on);
}

bool EndsWithOgg(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // signed char holds for non-ASCII letters in a path.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".ogg";
}

// Bytes of one source frame before any conversion: 1 for mono mu-law, 2 for stereo mu-law or mono
// PCM, 4 for stereo PCM.
int32_t FrameBytes(const SoundStream* s) { return (s->mono ? 1 : 2) * (s->mulaw ? 1 : 2); }

void SeekWav(SoundStream* s, int32_t offset) { SeekDataFile(s->wavFile, offset); }

// The pass after the bytes ran out of a looping WAV source.
void RewindWavPass(SoundStream* s) {
  // A loopStart of 0 means that no loop point was set. With a loop point, what lies before it is
  // heard in the first pass and the later passes begin at the point.
  if (s->loopStart != 0) {
    SeekWav(s, s->loopStart);
    s->remaining = s->loopEnd - s->loopStart;
  } else {
    SeekWav(s, s->playStart);
    s->remaining = std::min<int64_t>(s->dataSize, s->dataEnd - s->playStart);
  }
}

// Sets up the first pass, from the start position to the pass end. Opening and stopping both use
// it, so a replay hears the part before a loop point again.
void RewindWavSource(SoundStream* s) {
  SeekWav(s, s->playStart);
  s->remaining = s->passEnd - s->playStart;
}

// Reads one block of WAV data, padding with silence where a non-looping source ends.
// Every pass that delivers nothing ends the block, so a source of no length (or a data
// chunk that the file does not hold) can never spin here.
void ReadWavBlock(SoundStream* s, uint8_t* out, int32_t need) {
  // Mu-law 0xFF decodes to zero, whereas 0x00 decodes to a nearly full negative swing, so the
  // padding byte depends on the format.
  const uint8_t silence = s->mulaw ? 0xFF : 0x00;
  int32_t pos = 0;
  bool pass_gave_bytes = true;
  // With 200 bytes left, a 300-byte loop and a need of 600, the rounds deliver 200, then 300, then
  // 100, and 200 bytes of the pass stay in `remaining` for the next block. The seam can therefore
  // fall anywhere in a block.
  while (pos < need) {
    if (s->remaining <= 0) {
      if (!s->looping || !pass_gave_bytes) break;
      RewindWavPass(s);
      pass_gave_bytes = false;
      continue;
    }
    int32_t take = static_cast<int32_t>(std::min<int64_t>(s->remaining, need - pos));
    ReadDataFileBytes(s->wavFile, out + pos, take);
    int32_t got = s->wavFile != nullptr ? s->wavFile->bytesRead : 0;
    // A failed read, or a count that makes no sense, is treated as the end of the pass. A looping
    // source then gets one rewind; if that pass also yields nothing, the block is padded with
    // silence.
    if (got <= 0 || got > take) {
      s->remaining = 0;
      continue;
    }
    pos += got;
    s->remaining -= got;
    pass_gave_bytes = true;
  }
  if (pos < need) std::memset(out + pos, silence, static_cast<size_t>(need - pos));
}

// Linear interpolation from one 3-second block of 16-bit source at any rate to 132,300
// stereo frames. Each block maps exactly onto the next 3 s of output, so positions are
// computed per block without drift; the source runs one frame behind, so the frame after
// each position is always inside the block.
void ResampleBlock(SoundStream* s, const uint8_t* src, uint8_t* out) {
  const int channels = s->mono ? 1 : 2;
  const uint32_t rate = static_cast<uint32_t>(s->sampleRate);
  const uint32_t src_frames = rate * 3;
  const uint32_t out_frames = kSegmentBytes / 4;
  for (uint32_t j = 0; j < out_frames; ++j) {
    // Needs 64 bits: at 48,000 Hz the last output frame gives 132,299 * 48,000, about 6.35
    // billion, which is beyond 32 bits.
    uint64_t scaled = static_cast<uint64_t>(j) * rate;
    uint32_t i = static_cast<uint32_t>(scaled / kStreamRate);
    if (i >= src_frames) i = src_frames - 1;
    // The position's fraction in 1/65536 steps. At 48,000 Hz output frame 1 lies at source
    // position 1 + 3,900/44,100, so i is 1 and frac is 5,795: the result is source frame 0 plus
    // about 9 % of the way to frame 1.
    int32_t frac = static_cast<int32_t>((scaled % kStreamRate) * 65536 / kStreamRate);
    for (int c = 0; c < 2; ++c) {
      int ch = channels == 1 ? 0 : c;
      // Frame 0 has no predecessor in this block, so the last frame of the previous block stands
      // in, which keeps the join between two blocks continuous.
      int32_t a = i == 0 ? s->history[ch] : LoadSample(src + ((i - 1) * channels + ch) * 2);
      int32_t b = LoadSample(src + (i * channels + ch) * 2);
      // The difference of two samples can reach 65,535, and its product with a 16-bit fraction
      // does not fit in 32 bits.
      int32_t v = a + static_cast<int32_t>((static_cast<int64_t>(b - a) * frac) >> 16);
      StoreSample(out + (j * 2 + c) * 2, static_cast<int16_t>(v));
    }
  }
  // Saved after the loop because the loop still needs the old values. Blocks must be converted in
  // playing order for this to join up.
  for (int c = 0; c < channels; ++c) s->history[c] = LoadSample(src + ((src_frames - 1) * channels + c) * 2);
}

// The two rates that ExpandBlock handles by repeating samples. Other rates are read into
// sourceBlock and pass through ResampleBlock.
bool IsDirectRate(int32_t rate) { return rate == 44100 || rate == 22050; }

// Combines the set volume with the duck and fade factors, where 10000 means unchanged. A volume of
// 8000 with duck 5000 and fade 2500 becomes 4000 and then 1000. The result is stored even while
// muted, but does not reach the buffer then.
void ApplyStreamVolume(SoundStream* s) {
  int64_t v = s->volume;
  if (s->duckFactor != 10000) v = v * s->duckFactor / 10000;
  if (s->fadeFactor != 10000) v = v * s->fadeFactor / 10000;
  s->effectiveVolume = static_cast<int32_t>(v);
  if (s->muted || s->buffer == nullptr) return;
  // A refused volume is remembered so that TickStream tries again, even when no ramp is running
  // any more.
  s->volumeFailed = !SetBufferVolume(s->buffer, s->effectiveVolume);
}

// Stops without a fade and puts the cursor back to 0. The events are reset because one signalled
// just before the stop would otherwise trigger a refill after the next start. WAV sources are also
// rewound; an Ogg reader keeps its place.
void StopAtOnce(SoundStream* s) {
  if (s->buffer != nullptr) {
    s->buffer->Stop();
    s->buffer->SetCurrentPosition(0);
  }
  if (s->sourceKind == kSourceWav) RewindWavSource(s);
  ResetStreamEvents(s);
  s->playing = false;
  HoldFastWait(&s->fadeHeld, false);
}

// The WAV steps of opening a source: the header window, the format, the data chunk and the
// entry's positions.
bool OpenWavSource(SoundStream* s, OpenFileRecord* file, const BgmDefinition* entry) {
  // Nothing in the stream is changed until the checks have passed. On success the stream takes
  // over the file handle; on failure it still belongs to the caller, who closes it.
  uint8_t head[kStreamWavWindow] = {};
  int32_t file_size = GetDataFileSize(file);
  int32_t n = std::min<int32_t>(file_size, sizeof(head));
  SeekDataFile(file, 0);
  ReadDataFileBytes(file, head, n);
  if (file->bytesRead != n) return false;
  StreamWavHeader header;
  if (!ParseStreamWavHeader(std::span<const uint8_t>(head, static_cast<size_t>(n)), file_size, &header)) {
    return false;
  }
  int channels = header.channels;
  // Clamped before the cast so that a huge unsigned value from the header cannot turn negative.
  // The offset and size below are treated the same way.
  int32_t rate = static_cast<int32_t>(std::min<uint32_t>(header.sampleRate, 0x7FFFFFFF));
  if (channels != 1 && channels != 2) return false;
  // Streams play 16-bit PCM and 8-bit mu-law; anything else would play as noise.
  bool mulaw;
  if (header.formatTag == platform::WAVE_FORMAT_PCM && header.bitsPerSample == 16) {
    mulaw = false;
  } else if (header.formatTag == platform::WAVE_FORMAT_MULAW && header.bitsPerSample == 8) {
    mulaw = true;
  } else {
    return false;
  }
  int32_t data_start = static_cast<int32_t>(std::min<uint32_t>(header.dataOffset, 0x7FFFFFFF));
  int32_t data_size = static_cast<int32_t>(std::min<uint32_t>(header.dataSize, 0x7FFFFFFF));
  if (rate < kMinSourceRate || rate > kMaxSourceRate) return false;

  // The remaining checks cannot fail, so the handle can change owner here.
  s->wavFile = file;
  s->mono = channels == 1;
  s->mulaw = mulaw;
  s->sampleRate = rate;
  // A data chunk that claims more than the file holds ends where the file ends.
  s->dataStart = data_start;
  // With data starting at 44, a claimed size of 1,000 and a file of 844 bytes, the size becomes
  // 800 and the data ends at 844. A start beyond the file gives a size of 0.
  s->dataEnd = data_start + std::min<int32_t>(data_size, std::max<int32_t>(0, file_size - data_start));
  s->dataSize = s->dataEnd - s->dataStart;
  s->playStart = s->dataStart;
  s->passEnd = s->dataEnd;
  s->loopStart = 0;
  s->loopEnd = s->dataEnd;
  if (entry != nullptr) {
    // The entry's positions are byte offsets in the file, like dataStart, not offsets into the
    // samples. A start outside the data is ignored and the data's beginning stays in force.
    if (entry->start > s->dataStart && entry->start < s->dataEnd) s->playStart = entry->start;
    // An end of 0, or at or before the start, means the data's end.
    if (entry->end > s->playStart) s->passEnd = std::min(entry->end, s->dataEnd);
    s->loopEnd = s->passEnd;
    // A loop point at or past the end, or outside the data, is no loop point.
    if (entry->loop >= s->dataStart && entry->loop < s->passEnd) s->loopStart = entry->loop;
  }
  int32_t frame_bytes = FrameBytes(s);
  // Multiplied in 64 bits because frames times 1,000 would pass the 32-bit limit after about 48 s
  // at 44,100 Hz.
  s->durationMs = static_cast<int32_t>(static_cast<int64_t>(s->dataSize / frame_bytes) * 1000 / rate);
  RewindWavSource(s);
  s->sourceKind = kSourceWav;
  s->sourceOpen = true;
  return true;
}

// Takes over the format and length of a reader that is already open. Negative loops mean endless
// play, and a loop_count of 2 plays the loop part three times. A format the stream cannot handle
// closes the reader, so no half-open source remains.
bool FinishOggSource(SoundStream* s, int32_t loops) {
  COggReader* r = s->ogg.get();
  int channels = r->Channels();
  int rate = r->Rate();
  if ((channels != 1 && channels != 2) || rate < kMinSourceRate || rate > kMaxSourceRate) {
    r->Close();
    return false;
  }
  r->loop_count = loops;
  s->looping = loops < 0;
  // A piece that ends plays its repeats and its outro before it is over.
  s->durationMs = loops < 0 ? r->DurationMs() : r->PieceDurationMs(loops);
  s->mono = channels == 1;
  s->mulaw = false;
  s->sampleRate = rate;
  s->sourceKind = kSourceOgg;
  s->sourceOpen = true;
  return true;
}

// Run after a source opens, since it depends on the rate and channels. Clearing the history keeps
// the old source's last sample from being blended into the new one's first.
void PrepareConverter(SoundStream* s) {
  s->resamplePhase = 0;
  s->history[0] = s->history[1] = 0;
  if (s->sourceOpen && !IsDirectRate(s->sampleRate)) {
    // Sized for 16-bit samples even when the source is mu-law, because mu-law is expanded in
    // place. At 48,000 Hz stereo this is 576,000 bytes, against 529,200 for a segment.
    s->sourceBlock.assign(static_cast<size_t>(s->sampleRate) * 3 * (s->mono ? 1 : 2) * 2, 0);
  } else {
    s->sourceBlock.clear();
    s->sourceBlock.shrink_to_fit();
  }
}

}  // namespace

// ---- The device and the notification events --------------------------------------------

void SetStreamDevice(platform::IDirectSound8* sound) { stream_device = sound; }
platform::IDirectSound8* GetStreamDevice() { return stream_device; }

// Closes the events of all streams, but leaves the handles and hold flags stored in the streams as
// they are. It therefore belongs before streams are created, or after they are released.
void InitNotificationEvents() {
  RemoveStreamEvents(nullptr);
  notification_counter = 1;
  fade_active_count = 0;
  wait_time = kNormalWait;
}

// Returns null when the table is full or no name could be had. The event belongs to the table, and
// RemoveStreamEvents closes it.
HANDLE AddNotificationEvent(SoundStream* stream, int segment) {
  if (notification_table.size() >= kMaxNotificationEvents) return nullptr;
  // Names are not unique across processes; a name that cannot be had moves on to the next
  // number, a bounded number of times.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof(name), "KTSTE%04d", notification_counter % 10000);
    // Cycles through 1 to 10000, and 10000 prints as 0000, so the 10,000 attempts try each
    // four-digit name once.
    notification_counter = notification_counter % 10000 + 1;
    // The two FALSE arguments ask for an auto-reset event that starts unsignalled. The wait itself
    // consumes the signal, so WaitForSoundWork has nothing to reset.
    HANDLE event = platform::CreateEvent(FALSE, FALSE, name);
    if (event == nullptr) continue;
    notification_table.push_back({event, stream, segment});
    return event;
  }
  return nullptr;
}

void ResetStreamEvents(SoundStream* stream) {
  for (auto& e : notification_table) {
    if (e.owner == stream) platform::ResetEvent(e.event);
  }
}

// A null stream matches all entries. The handles are closed here, so a stream's own copies are
// stale afterwards and must be cleared, as ReleaseStream does.
void RemoveStreamEvents(SoundStream* stream) {
  std::erase_if(notification_table, [stream](const NotificationEntry& e) {
    if (stream != nullptr && e.owner != stream) return false;
    platform::CloseHandle(e.event);
    return true;
  });
}

// Calls must come in pairs, which HoldFastWait ensures. With two ramps running, the end of the
// first leaves the count at 1 and the wait short; the end of the second restores the normal wait.
void SetFadeActive(bool on) {
  if (on) {
    ++fade_active_count;
    wait_time = kFastWait;
    return;
  }
  if (fade_active_count > 0) --fade_active_count;
  if (fade_active_count == 0) wait_time = kNormalWait;
}

uint32_t GetSoundWaitTime() { return wait_time; }
int GetFadeActiveCount() { return fade_active_count; }
int GetNotificationEventCount() { return static_cast<int>(notification_table.size()); }

// Serves refills until something else needs the caller: 0 for a timeout or failed wait, 1 for a
// thread message, 2 for a refill that could not be completed. After a refill it waits again with
// the full timeout, so a call can last longer than the timeout.
int WaitForSoundWork(uint32_t timeout) {
  std::vector<HANDLE> handles;
  while (true) {
    handles.clear();
    // Rebuilt in table order for each wait, so that the index returned by the wait also finds the
    // entry in the table.
    for (auto& e : notification_table) handles.push_back(e.event);
    DWORD r = platform::MsgWaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), timeout);
    if (r == platform::WAIT_TIMEOUT || r == platform::WAIT_FAILED) return 0;
    DWORD index = r - platform::WAIT_OBJECT_0;
    // An index just past the handles is how the wait reports a queued message.
    if (index >= handles.size()) return 1;
    const NotificationEntry entry = notification_table[index];
    if (entry.owner == nullptr) continue;
    // The staged block must be written before the next decode overwrites it. The wrap event
    // consumes no block, so nothing is decoded for it.
    if (WriteStagedBlock(entry.owner, entry.segment) &&
        (entry.segment == 3 || DecodeNextBlock(entry.owner))) {
      continue;
    }
    return 2;
  }
}

// ---- Streams -----------------------------------------------------------------------------

bool CreateStreamBuffer(SoundStream* stream) {
  // Later failures go through ReleaseStream, which copes with a partly built stream, so the caller
  // gets either a complete stream or an empty one.
  if (stream == nullptr || stream_device == nullptr) return false;
  platform::WAVEFORMATEX format;
  // The buffer has one fixed format whatever the source is. That is why sources are converted, and
  // why the byte offsets of the segments can be constants.
  format.wFormatTag = platform::WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = kStreamRate;
  format.nAvgBytesPerSec = kStreamBytesPerSecond;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  platform::DSBUFFERDESC desc;
  // Position notification must be requested here for the notify interface to be usable later.
  // Global focus keeps the stream audible when another program's window is in front.
  desc.dwFlags = platform::DSBCAPS_LOCSOFTWARE | platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_CTRLVOLUME |
                 platform::DSBCAPS_CTRLPOSITIONNOTIFY | platform::DSBCAPS_STICKYFOCUS | platform::DSBCAPS_GLOBALFOCUS |
                 platform::DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = kStreamBufferBytes;
  desc.lpwfxFormat = &format;
  if (stream_device->CreateSoundBuffer(&desc, &stream->buffer, nullptr) != platform::DS_OK ||
      stream->buffer == nullptr) {
    // Cleared first so that ReleaseStream does not stop or release a pointer left behind by a
    // failed call.
    stream->buffer = nullptr;
    ReleaseStream(stream);
    return false;
  }
  void* notify = nullptr;
  if (stream->buffer->QueryInterface(platform::IID_IDirectSoundNotify, &notify) != platform::DS_OK ||
      notify == nullptr) {
    ReleaseStream(stream);
    return false;
  }
  stream->notify = static_cast<platform::IDirectSoundNotify*>(notify);
  DSBPOSITIONNOTIFY positions[4];
  for (int i = 0; i < 4; ++i) {
    stream->events[i] = AddNotificationEvent(stream, kNotifySegments[i]);
    if (stream->events[i] == nullptr) {
      ReleaseStream(stream);
      return false;
    }
    positions[i].dwOffset = kNotifyOffsets[i];
    positions[i].hEventNotify = stream->events[i];
  }
  // Done before the buffer is ever played, since DirectSound takes notification positions only on
  // a stopped buffer.
  if (stream->notify->SetNotificationPositions(4, positions) != platform::DS_OK) {
    ReleaseStream(stream);
    return false;
  }
  // A new staging block comes zeroed without being written; one in use is cleared.
  if (stream->staging.capacity() == 0) {
    stream->staging.resize(kStagingBytes);
  } else {
    stream->staging.assign(kStagingBytes, 0);
  }
  stream->ogg = std::make_unique<COggReader>();
  return true;
}

void CloseSoundSource(SoundStream* stream) {
  // A pending decode still reads from the source, so it has to finish before the files are closed.
  SettlePendingDecode(stream);
  CloseDataFile(stream->wavFile);
  stream->wavFile = nullptr;
  if (stream->ogg) stream->ogg->Close();
  if (stream->oggList) stream->oggList->Close();
  stream->sourceOpen = false;
  stream->sourceKind = kSourceNone;
  stream->looping = false;
  stream->mulaw = false;
  stream->mono = false;
  stream->durationMs = 0;
  stream->remaining = 0;
  stream->dataSize = stream->dataStart = stream->dataEnd = 0;
  stream->playStart = stream->passEnd = stream->loopStart = stream->loopEnd = 0;
  stream->sampleRate = 0;
}

// Music names are first looked up in the definitions. Any other name is tried as an .ogg file,
// then without extension, then with .wav. The previous source is closed even when the new one
// fails to open.
bool OpenSoundSource(SoundStream* stream, const char* name, bool is_music, bool loop) {
  if (stream == nullptr) return false;
  CloseSoundSource(stream);
  if (name == nullptr || std::strlen(name) > kMaxSourceName) return false;
  if (!stream->ogg) stream->ogg = std::make_unique<COggReader>();
  const std::string exe = ExeFolder;
  // Music and voices differ in both the folder and the pack that are searched.
  const char* pack = is_music ? "BGM.dat" : "voice.dat";
  const std::string folder = exe + (is_music ? "bgm\\" : "voice\\");

  BgmDefinition entry;
  const char* ini = GetBgmIniText();
  if (is_music && ini != nullptr && FindBgmDefinition(ini, name, &entry)) {
    if (entry.is_ogg) {
      std::string intro = entry.ogg_intro_src[0] ? folder + entry.ogg_intro_src : "";
      std::string loop_part = entry.ogg_loop_src[0] ? folder + entry.ogg_loop_src : "";
      std::string outro = entry.ogg_outro_src[0] ? folder + entry.ogg_outro_src : "";
      if (!stream->ogg->Open(intro.c_str(), loop_part.c_str(), outro.c_str(), pack)) return false;
      // The caller's loop request overrides the entry's count. Without it, a negative count is
      // taken as 0, so the piece ends after one pass of its loop part.
      if (!FinishOggSource(stream, loop ? -1 : entry.lcount < 0 ? 0 : entry.lcount)) return false;
      PrepareConverter(stream);
      return true;
    }
    std::string path = folder + entry.src;
    OpenFileRecord* file = OpenDataFile(path.c_str(), pack);
    if (file == nullptr) file = OpenDataFile((path + ".wav").c_str(), pack);
    if (file == nullptr) return false;
    if (!OpenWavSource(stream, file, &entry)) {
      CloseDataFile(file);
      stream->wavFile = nullptr;
      return false;
    }
    stream->looping = loop;
    PrepareConverter(stream);
    return true;
  }

  std::string path = folder + name;
  if (!EndsWithOgg(path)) path += ".ogg";
  OpenFileRecord* file = OpenDataFile(path.c_str(), pack);
  if (file != nullptr) {
    // The reader opens the path for itself, so this handle is closed on success. If the content is
    // not Ogg Vorbis, the handle goes on to the WAV steps below, and a WAV file named .ogg still
    // plays.
    if (stream->ogg->Open("", path.c_str(), "", pack)) {
      CloseDataFile(file);
      if (!FinishOggSource(stream, loop ? -1 : 0)) return false;
      PrepareConverter(stream);
      return true;
    }
  } else {
    // The path is certain to end in the four characters of .ogg at this point, whether they came
    // with the name or were appended.
    std::string bare = path.substr(0, path.size() - 4);
    file = OpenDataFile(bare.c_str(), pack);
    if (file == nullptr) file = OpenDataFile((bare + ".wav").c_str(), pack);
    if (file == nullptr) return false;
  }
  if (!OpenWavSource(stream, file, nullptr)) {
    CloseDataFile(file);
    stream->wavFile = nullptr;
    return false;
  }
  stream->looping = loop;
  PrepareConverter(stream);
  return true;
}

bool OpenStream(SoundStream* stream, const char* name, bool loop) {
  if (stream == nullptr) return false;
  if (stream->playing) StopAtOnce(stream);
  CloseSoundSource(stream);
  // The presence of listNode decides the folder: a stream without one opens music, a stream with
  // one opens voices.
  bool ok = OpenSoundSource(stream, name, !stream->listNode, loop);
  // Drops a block left from the previous source, including one that closing it may just have
  // staged. A new decode is needed before anything can be written.
  stream->staged = false;
  return ok && stream->sourceOpen;
}

// Opens up to 16 voice files as one source that does not loop. One unusable name fails the whole
// list, and the old source is already closed by then.
bool OpenStreamList(SoundStream* stream, const char* const* names, int count) {
  if (stream == nullptr) return false;
  if (stream->playing) StopAtOnce(stream);
  CloseSoundSource(stream);
  stream->staged = false;
  if (names == nullptr || count <= 0) return false;
  count = std::min(count, COggListReader::kMaxFiles);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    if (names[i] == nullptr || names[i][0] == '\0' || std::strlen(names[i]) > kMaxSourceName) return false;
    paths.push_back(std::string(ExeFolder) + "voice\\" + names[i] + ".ogg");
  }
  const char* path_list[COggListReader::kMaxFiles] = {};
  // The pointers are taken once the vector is complete, because growing it can move the strings
  // and their characters.
  for (int i = 0; i < count; ++i) path_list[i] = paths[static_cast<size_t>(i)].c_str();
  if (!stream->oggList) stream->oggList = std::make_unique<COggListReader>();
  if (!stream->oggList->Open(path_list, count, "voice.dat")) return false;
  int channels = stream->oggList->Channels();
  int rate = stream->oggList->Rate();
  if ((channels != 1 && channels != 2) || rate < kMinSourceRate || rate > kMaxSourceRate) {
    stream->oggList->Close();
    return false;
  }
  stream->durationMs = stream->oggList->DurationMs();
  stream->mono = channels == 1;
  stream->mulaw = false;
  stream->looping = false;
  stream->sampleRate = rate;
  stream->sourceKind = kSourceOggList;
  stream->sourceOpen = true;
  PrepareConverter(stream);
  return true;
}

// Bytes of source that fill one 3-second segment. Stereo PCM at 44,100 Hz needs 529,200, the
// segment size itself, while mono mu-law at 22,050 Hz needs 66,150.
int32_t SourceBlockBytes(const SoundStream* s) {
  if (!s->sourceOpen) return 0;
  return s->sampleRate * 3 * FrameBytes(s);
}

// Expands a block in place to 44,100 Hz stereo, so the buffer must have room for the result. For
// mono mu-law at 22,050 Hz, 66,150 bytes become 132,300 as 16-bit samples and then, with factor 4,
// the 529,200 bytes of a segment.
void ExpandBlock(SoundStream* s, uint8_t* block, int32_t bytes) {
  if (s->mulaw) {
    MulawToPcm16(block, static_cast<size_t>(bytes));
    bytes *= 2;
  }
  int factor = s->mono ? (s->sampleRate == 22050 ? 4 : 2) : (s->sampleRate == 22050 ? 2 : 1);
  if (factor == 1) return;
  int32_t samples = bytes / 2;
  // Backwards, so that the source and the result can share the buffer.
  if (s->mono) {
    int32_t copies = factor / 2;  // stereo frames per source sample
    for (int32_t i = samples - 1; i >= 0; --i) {
      int16_t v = LoadSample(block + i * 2);
      for (int32_t k = copies * 2 - 1; k >= 0; --k) StoreSample(block + (i * copies * 2 + k) * 2, v);
    }
  } else {
    // A 22,050 Hz stereo frame is written twice in a row. Both samples are loaded before storing
    // because at f = 0 the result overlaps the frame being read.
    for (int32_t f = samples / 2 - 1; f >= 0; --f) {
      int16_t l = LoadSample(block + f * 4);
      int16_t r = LoadSample(block + f * 4 + 2);
      StoreSample(block + f * 8, l);
      StoreSample(block + f * 8 + 2, r);
      StoreSample(block + f * 8 + 4, l);
      StoreSample(block + f * 8 + 6, r);
    }
  }
}

namespace {

// Streams waiting for a decode, in the order it was asked for. A stream is listed once at most,
// and its decodePending flag must match the list.
std::vector<SoundStream*> pending_decodes;

void DropPendingDecode(SoundStream* s) {
  if (!s->decodePending) return;
  s->decodePending = false;
  std::erase(pending_decodes, s);
}

}  // namespace

// Puts off a decode so that a caller is not held up by it. Code that needs the block need not
// check for this, because DecodeNextBlock and WriteStagedBlock settle it first.
void DecodeNextBlockLater(SoundStream* s) {
  if (s == nullptr) return;
  // Two decodes asked for in turn run in turn.
  SettlePendingDecode(s);
  s->decodePending = true;
  pending_decodes.push_back(s);
}

void SettlePendingDecode(SoundStream* s) {
  if (s == nullptr) return;
  // The rest of a first block read in parts comes before anything else read from the
  // source.
  FinishBlockInParts(s);
  if (!s->decodePending) return;
  // Cleared before decoding, since DecodeNextBlock calls back into this function and would
  // otherwise recurse without end.
  DropPendingDecode(s);
  // Part of the block is already in the staging buffer, so the read continues behind it. Such a
  // source needs no conversion, as CanStartInParts requires.
  if (s->partDecoded > 0) {
    const int32_t from = s->partDecoded;
    s->partDecoded = 0;
    s->ogg->Read(s->staging.data() + from, kSegmentBytes - from);
    s->staged = true;
    return;
  }
  DecodeNextBlock(s);
}

namespace {

bool MessageQueued() {
  platform::MSG msg;
  // The message is left in the queue for the caller to handle.
  return platform::PeekThreadMessage(&msg, 0, 0, platform::PM_NOREMOVE) != FALSE;
}

bool RunDecodes(bool yield_to_messages) {
  // These streams are already sounding with an incomplete segment 0, so they come before streams
  // that merely want their next block.
  FinishBlocksInParts();
  while (!pending_decodes.empty()) {
    SoundStream* s = pending_decodes.front();
    if (yield_to_messages && s->decodePending && CanStartInParts(s)) {
      while (s->partDecoded < static_cast<int32_t>(kSegmentBytes)) {
        // Checked before each part, so a message waits for one part at most. On return the stream
        // stays at the front with its progress in partDecoded, and the next call continues there.
        if (MessageQueued()) return false;
        DecodePendingPart(s);
      }
    }
    // Removed before DecodeNextBlock runs, because that call may itself change the list.
    pending_decodes.erase(pending_decodes.begin());
    if (!s->decodePending) continue;
    s->decodePending = false;
    if (s->partDecoded > 0) {
      s->partDecoded = 0;
      s->staged = true;
    } else {
      DecodeNextBlock(s);
    }
  }
  return true;
}

}  // namespace

void RunPendingDecodes() { RunDecodes(false); }

bool RunPendingDecodesUntilMessage() { return RunDecodes(true); }

int GetPendingDecodeCount() { return static_cast<int>(pending_decodes.size()); }

namespace {

// Streams that play while segment 0 holds just the beginning of its block. A nonzero partWritten
// marks membership, and it also tells where the rest begins.
std::vector<SoundStream*> blocks_in_parts;

void DropBlockInParts(SoundStream* s) {
  if (s->partWritten == 0) return;
  s->partWritten = 0;
  std::erase(blocks_in_parts, s);
}

// The caller must tell the two failures apart: without a lock nothing was written and another
// attempt makes sense, while a failed unlock counts the block as used.
enum PartWrite { kPartNotLocked, kPartWritten, kPartNotUnlocked };

// Writes bytes [from, kSegmentBytes) of the staging block into segment 0; bytes from
// `silent_from` on are written as silence.
PartWrite WriteSegmentZeroPart(SoundStream* s, int32_t from, int32_t silent_from) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  const DWORD bytes = static_cast<DWORD>(kSegmentBytes - from);
  if (s->buffer->Lock(static_cast<DWORD>(from), bytes, &p1, &n1, &p2, &n2, 0) != platform::DS_OK) {
    return kPartNotLocked;
  }
  // Segment 0 never wraps, so the whole part is in the first region.
  const DWORD sound = std::min<DWORD>(n1, static_cast<DWORD>(silent_from - from));
  if (p1 != nullptr) {
    std::memcpy(p1, s->staging.data() + from, sound);
    // If the cursor gets this far before the rest is written, it meets silence instead of whatever
    // the segment held before.
    std::memset(static_cast<uint8_t*>(p1) + sound, 0, n1 - sound);
  }
  if (p2 != nullptr && n2 > 0) std::memset(p2, 0, n2);
  return s->buffer->Unlock(p1, n1, p2, n2) == platform::DS_OK ? kPartWritten : kPartNotUnlocked;
}

void ReadRestOfBlock(SoundStream* s, int32_t from) {
  s->ogg->Read(s->staging.data() + from, kSegmentBytes - from);
}

}  // namespace

void DecodePendingPart(SoundStream* s) {
  if (!CanStartInParts(s) || s->partDecoded >= static_cast<int32_t>(kSegmentBytes)) return;
  const int32_t n = std::min(kDecodePartBytes, static_cast<int32_t>(kSegmentBytes) - s->partDecoded);
  s->ogg->Read(s->staging.data() + s->partDecoded, n);
  // Advances by the full amount even at the end of the piece, because the reader fills what it
  // cannot deliver with silence.
  s->partDecoded += n;
}

// Restricted to Ogg at 44,100 Hz stereo because its decoded bytes go into the buffer unchanged.
// Other formats are converted as whole blocks, so a part of one could not be written directly.
bool CanStartInParts(const SoundStream* s) {
  return s != nullptr && s->decodePending && s->partWritten == 0 && s->sourceOpen && s->sourceKind == kSourceOgg &&
         s->ogg && s->sampleRate == static_cast<int32_t>(kStreamRate) && !s->mono && !s->mulaw &&
         s->buffer != nullptr && s->staging.size() >= kStagingBytes;
}

// Starts playing after a short first part instead of a full 3-second decode. The rest must follow
// through FinishBlockInParts before the cursor passes the written part, or silence is heard.
bool StartInParts(SoundStream* s) {
  if (!CanStartInParts(s)) return false;
  DropPendingDecode(s);
  // What was decoded before the play was asked for is all written at once.
  const int32_t decoded = std::max(s->partDecoded, kFirstPartBytes);
  if (s->partDecoded < decoded) s->ogg->Read(s->staging.data() + s->partDecoded, decoded - s->partDecoded);
  s->partDecoded = 0;
  const PartWrite written = WriteSegmentZeroPart(s, 0, decoded);
  if (written != kPartWritten) {
    // Brings the reader to the end of the block, where it would stand after a whole decode, so
    // that the fallback or a later decode does not repeat or skip sound.
    ReadRestOfBlock(s, decoded);
    // A failed unlock leaves the block used up, as a whole block's does.
    s->staged = false;
    if (written == kPartNotUnlocked) return false;
    // The block whole, and the write and play as they are for one (which may lock the
    // following segment instead).
    s->staged = true;
    bool started = WriteStagedBlock(s, 0) && PlayStream(s, 0);
    if (started) DecodeNextBlockLater(s);
    return started;
  }
  s->staged = false;
  // When the play fails, the rest of segment 0 is still filled, so the buffer and reader are left
  // as after an ordinary whole block.
  if (!PlayStream(s, 0)) {
    ReadRestOfBlock(s, decoded);
    WriteSegmentZeroPart(s, decoded, kSegmentBytes);
    return false;
  }
  s->partWritten = decoded;
  blocks_in_parts.push_back(s);
  return true;
}

void FinishBlockInParts(SoundStream* s) {
  if (s == nullptr || s->partWritten == 0) return;
  const int32_t from = s->partWritten;
  // Must come before DecodeNextBlockLater, which settles the stream and so calls this function
  // again; the cleared partWritten ends that second call at once.
  DropBlockInParts(s);
  ReadRestOfBlock(s, from);
  // A part that cannot be written stays silent; the stream plays on as after a failed
  // refill.
  WriteSegmentZeroPart(s, from, kSegmentBytes);
  // Segment 0 used up this block, and the event at 1 s will want the next one for segment 1.
  DecodeNextBlockLater(s);
}

void FinishBlocksInParts() {
  while (!blocks_in_parts.empty()) FinishBlockInParts(blocks_in_parts.front());
}

int GetBlocksInPartsCount() { return static_cast<int>(blocks_in_parts.size()); }

// Stages the next 3 s of the source as finished output. An ended source still yields a block of
// silence and returns true, so refills go on until TickStream stops the stream.
bool DecodeNextBlock(SoundStream* s) {
  SettlePendingDecode(s);
  if (s == nullptr || !s->sourceOpen || s->staging.size() < kStagingBytes) return false;
  int32_t bytes = SourceBlockBytes(s);
  bool convert = !IsDirectRate(s->sampleRate);
  uint8_t* target = s->staging.data();
  if (convert) {
    // A block of 3 s at a rate above 44,100 Hz is larger than the staging buffer: it is
    // read into a block of its own and converted into the staging buffer.
    int32_t pcm_bytes = s->mulaw ? bytes * 2 : bytes;
    if (s->sourceBlock.size() < static_cast<size_t>(pcm_bytes)) return false;
    target = s->sourceBlock.data();
  }
  if (s->sourceKind == kSourceWav) {
    if (!s->looping && s->remaining <= 0) {
      std::memset(s->staging.data(), 0, kSegmentBytes);
      s->staged = true;
      return true;
    }
    ReadWavBlock(s, target, bytes);
  } else if (s->sourceKind == kSourceOgg) {
    s->ogg->Read(target, bytes);
  } else if (s->sourceKind == kSourceOggList && s->oggList) {
    s->oggList->Read(target, bytes);
  } else {
    return false;
  }
  if (convert) {
    // Expanded first because ResampleBlock reads 16-bit samples. ExpandBlock does this step itself
    // for the direct rates.
    if (s->mulaw) MulawToPcm16(target, static_cast<size_t>(bytes));
    ResampleBlock(s, target, s->staging.data());
  } else {
    ExpandBlock(s, target, bytes);
  }
  s->staged = true;
  return true;
}

// Copies the staged block into a segment and uses it up, so a second write without a decode in
// between fails. Segment 3 just counts a wrap and leaves the block staged for the next real
// segment.
bool WriteStagedBlock(SoundStream* s, int segment) {
  SettlePendingDecode(s);
  if (s == nullptr || !s->staged) return false;
  if (segment == 3) {
    ++s->wrapCount;
    return true;
  }
  if (s->buffer == nullptr || segment < 0 || segment > 2) return false;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // When the segment cannot be locked, the one after it is tried, and after segment 2 that is
  // segment 0.
  if (s->buffer->Lock(segment * kSegmentBytes, kSegmentBytes, &p1, &n1, &p2, &n2, 0) != platform::DS_OK) {
    int following = (segment + 1) % 3;
    if (s->buffer->Lock(following * kSegmentBytes, kSegmentBytes, &p1, &n1, &p2, &n2, 0) != platform::DS_OK) {
      return false;
    }
  }
  DWORD first = std::min<DWORD>(n1, kSegmentBytes);
  if (p1 != nullptr) std::memcpy(p1, s->staging.data(), first);
  if (p2 != nullptr && n2 > 0) std::memcpy(p2, s->staging.data() + first, std::min<DWORD>(n2, kSegmentBytes - first));
  // Cleared before the unlock, so the block counts as used even if the unlock fails.
  s->staged = false;
  return s->buffer->Unlock(p1, n1, p2, n2) == platform::DS_OK;
}

// Starts the buffer but writes nothing into it: segment 0 must already hold the first block. A
// stream that is playing is stopped first.
bool PlayStream(SoundStream* s, int32_t fade_in_ms) {
  if (s == nullptr || !s->sourceOpen || s->buffer == nullptr) return false;
  if (s->playing) StopAtOnce(s);
  if (fade_in_ms > 0) {
    s->fadeState = 1;
    s->fadeDuration = fade_in_ms;
    s->fadeStart = platform::timeGetTime();
    // Set before the volume is applied below, so that a fade-in starts from silence and not with a
    // burst at the old level.
    s->fadeFactor = 0;
    HoldFastWait(&s->fadeHeld, true);
  } else {
    s->fadeState = 0;
    s->fadeFactor = 10000;
  }
  s->buffer->SetCurrentPosition(0);
  ApplyStreamVolume(s);
  if (s->buffer->Play(0, 0, platform::DSBPLAY_LOOPING) != platform::DS_OK) return false;
  s->playStartTime = GetFrameTime();
  s->wrapCount = 0;
  // A pause set before the start does not carry over into the new play.
  s->pauseBits = 0;
  s->playing = true;
  return true;
}

// With a fade time the stream goes on playing, and TickStream stops it when the fade is over.
// Asking again during a fade-out does not restart it, but a call without a fade time stops at
// once.
void StopStream(SoundStream* s, int32_t fade_out_ms) {
  if (s == nullptr || !s->playing) return;
  if (fade_out_ms > 0) {
    if (s->fadeState == 2) return;
    s->fadeState = 2;
    s->fadeDuration = fade_out_ms;
    s->fadeStart = platform::timeGetTime();
    s->fadeFactor = 10000;
    HoldFastWait(&s->fadeHeld, true);
    return;
  }
  StopAtOnce(s);
}

// Two independent pause bits: mode 0 toggles the first and ignores `on`, other modes set or clear
// the second. With both set, clearing one leaves the stream paused; the buffer runs again when the
// bits reach 0.
void SetStreamPause(SoundStream* s, int32_t mode, bool on) {
  if (s == nullptr) return;
  uint8_t before = s->pauseBits;
  if (mode == 0) {
    s->pauseBits ^= 1;
  } else if (on) {
    s->pauseBits |= 2;
  } else {
    s->pauseBits &= static_cast<uint8_t>(~2);
  }
  if (!s->playing || s->buffer == nullptr) return;
  if (before == 0 && s->pauseBits != 0) {
    s->buffer->Stop();
  } else if (before != 0 && s->pauseBits == 0) {
    ApplyStreamVolume(s);
    // The cursor is not moved, so the sound resumes where it stopped.
    s->buffer->Play(0, 0, platform::DSBPLAY_LOOPING);
  }
}

void SetStreamVolume(SoundStream* s, int32_t volume) {
  if (s == nullptr || s->volume == volume) return;
  s->volume = volume;
  ApplyStreamVolume(s);
}

void SetStreamPan(SoundStream* s, int32_t pan) {
  if (s == nullptr || s->pan == pan) return;
  s->pan = pan;
  if (s->buffer != nullptr) s->buffer->SetPan(pan);
}

// While muted, ApplyStreamVolume goes on computing the level without passing it to the buffer, so
// unmuting lands on the current volume and not on the one from before the mute.
void SetStreamMute(SoundStream* s, bool on) {
  if (s == nullptr) return;
  if (on) {
    if (s->buffer != nullptr) s->buffer->SetVolume(platform::DSBVOLUME_MIN);
    s->muted = true;
  } else {
    s->muted = false;
    ApplyStreamVolume(s);
  }
}

// The upper 16 bits are the numerator and the lower 16 the denominator, so 0x00010002 gives 5000,
// half volume. A numerator of 0 counts as 1, and a denominator of 0 means no ducking.
int32_t DuckRatioFactor(int32_t ratio) {
  uint32_t word = static_cast<uint32_t>(ratio);
  int64_t numerator = word >> 16;
  int64_t denominator = word & 0xFFFF;
  if (numerator == 0) numerator = 1;
  if (denominator == 0) return 10000;
  return static_cast<int32_t>(numerator * 10000 / denominator);
}

void DuckStream(SoundStream* s, int32_t ratio) {
  if (s == nullptr) return;
  int32_t r = DuckRatioFactor(ratio);
  // A stream that does not play is never ticked, so a ramp on it would hold the fast wait
  // for good: it takes the ducked level at once, and ramps back once it plays without a
  // voice.
  if (!s->playing) {
    s->duckFactor = s->duckTarget = s->duckStart = r;
    s->duckStep = 0;
    s->duckState = r == 10000 ? 0 : 2;
    HoldFastWait(&s->duckHeld, false);
    ApplyStreamVolume(s);
    return;
  }
  // State 0 is full level, 1 the ramp to the ducked level, 2 the ducked level held and 3 the ramp
  // back up.
  switch (s->duckState) {
    case 0:
      if (r == s->duckFactor) return;
      s->duckStart = s->duckFactor;
      s->duckTarget = r;
      s->duckStep = 0;
      s->duckState = 1;
      HoldFastWait(&s->duckHeld, true);
      break;
    case 1:
      // The ramp keeps its start and step and merely heads for the new level.
      s->duckTarget = r;
      break;
    case 2:
      s->duckFactor = r;
      ApplyStreamVolume(s);
      break;
    case 3:
      s->duckTarget = r;
      s->duckStart = s->duckFactor;
      if (s->duckStart == s->duckTarget) {
        s->duckState = 2;
        HoldFastWait(&s->duckHeld, false);
        ApplyStreamVolume(s);
      } else {
        s->duckState = 1;
      }
      break;
  }
}

// Changes the depth of a duck that is under way without starting one; in state 0 the call has no
// effect.
void SetStreamDuckRatio(SoundStream* s, int32_t ratio) {
  if (s == nullptr) return;
  int32_t r = DuckRatioFactor(ratio);
  if (s->duckState == 1) {
    s->duckTarget = r;
  } else if (s->duckState == 2) {
    s->duckFactor = r;
    ApplyStreamVolume(s);
  } else if (s->duckState == 3) {
    s->duckStart = r;
  }
}

// Advances the duck ramp by one step per call, so its length depends on how often this is called,
// while fades follow the clock. Paused and stopped streams are skipped.
void TickStream(SoundStream* s, bool voice_playing) {
  if (s == nullptr || !s->playing || s->pauseBits != 0) return;
  if (!s->looping) {
    int32_t elapsed = GetFrameTime() - s->playStartTime;
    // The frame clock is a cheap first test and the buffer position decides. If a 10,000 ms piece
    // is at 7,000 ms after 10,050 ms, the start time is moved to 7,000 ms ago and the next
    // position check comes about 3 s later.
    if (s->durationMs < elapsed) {
      int64_t position = GetStreamPosition(s);
      if (position < s->durationMs) {
        s->playStartTime = GetFrameTime() - static_cast<int32_t>(position);
      } else {
        StopAtOnce(s);
        return;
      }
    }
  }

  bool duck_changed = false;
  // From 10000 to 5000 the first four steps give 9000, 8000, 7000 and 6000; the fifth sets the
  // target directly, so rounding cannot leave it slightly off.
  auto interpolate = [s] { return s->duckStart + (s->duckTarget - s->duckStart) * s->duckStep / 5; };
  if (s->duckState == 1 && voice_playing) {
    ++s->duckStep;
    if (s->duckStep < 5) {
      s->duckFactor = interpolate();
    } else {
      s->duckState = 2;
      s->duckFactor = s->duckTarget;
      HoldFastWait(&s->duckHeld, false);
    }
    duck_changed = true;
  } else if ((s->duckState == 1 || s->duckState == 2) && !voice_playing) {
    // The way back starts at the current factor, so a voice that ends in the middle of the ramp
    // causes no jump.
    s->duckStart = s->duckFactor;
    s->duckTarget = 10000;
    s->duckStep = 0;
    s->duckState = 3;
    HoldFastWait(&s->duckHeld, true);
  } else if (s->duckState == 3) {
    ++s->duckStep;
    if (s->duckStep < 5) {
      s->duckFactor = interpolate();
    } else {
      s->duckState = 0;
      s->duckFactor = 10000;
      HoldFastWait(&s->duckHeld, false);
    }
    duck_changed = true;
  }

  if (s->fadeState != 0) {
    // Unsigned subtraction stays correct when the millisecond clock wraps around after about 49.7
    // days.
    uint32_t elapsed = platform::timeGetTime() - s->fadeStart;
    // At least 1, so the divisions below cannot divide by zero.
    uint32_t duration = static_cast<uint32_t>(std::max(s->fadeDuration, 1));
    if (s->fadeState == 1) {
      if (elapsed >= duration) {
        s->fadeState = 0;
        s->fadeFactor = 10000;
        HoldFastWait(&s->fadeHeld, false);
      } else {
        // After 500 ms of a 2,000 ms fade-in the factor is 2500; a fade-out would stand at 7500.
        s->fadeFactor = static_cast<int32_t>(10000ull * elapsed / duration);
      }
    } else {
      if (elapsed < duration) {
        s->fadeFactor = static_cast<int32_t>(10000 - 10000ull * elapsed / duration);
      } else {
        StopAtOnce(s);
        s->fadeState = 0;
        s->fadeFactor = 0;
      }
    }
    // Also applies a duck step made above, because both factors enter the same product.
    ApplyStreamVolume(s);
    return;
  }
  if (duck_changed || s->volumeFailed) ApplyStreamVolume(s);
}

// Milliseconds of buffer played since the start, pauses excluded. The buffer lasts 9 s, so two
// wraps and a cursor at 176,400 bytes give 19,000 ms. A failed position query counts as cursor 0.
int64_t GetStreamPosition(SoundStream* s) {
  if (s == nullptr || s->buffer == nullptr) return 0;
  DWORD play = 0, write = 0;
  if (s->buffer->GetCurrentPosition(&play, &write) != platform::DS_OK) play = 0;
  return (s->wrapCount * static_cast<int64_t>(kStreamBufferBytes) + play) * 1000 / kStreamBytesPerSecond;
}

// Also clears up after a failed CreateStreamBuffer, so the members may be partly set. Pending work
// is dropped first because CloseSoundSource would otherwise carry it out.
void ReleaseStream(SoundStream* s) {
  if (s == nullptr) return;
  // What a pending decode would stage is never played now.
  DropPendingDecode(s);
  DropBlockInParts(s);
  s->partDecoded = 0;
  if (s->buffer != nullptr) s->buffer->Stop();
  s->playing = false;
  CloseSoundSource(s);
  s->ogg.reset();
  s->oggList.reset();
  // The notify interface and the buffer go before the events are closed, so DirectSound is not
  // left with handles that no longer exist.
  if (s->notify != nullptr) s->notify->Release();
  s->notify = nullptr;
  if (s->buffer != nullptr) s->buffer->Release();
  s->buffer = nullptr;
  s->staging.clear();
  s->staging.shrink_to_fit();
  s->sourceBlock.clear();
  s->staged = false;
  // A ramp cut off here would otherwise keep the shared wait short for good.
  HoldFastWait(&s->fadeHeld, false);
  HoldFastWait(&s->duckHeld, false);
  RemoveStreamEvents(s);
  for (HANDLE& e : s->events) e = nullptr;
}


}  // namespace kirto
