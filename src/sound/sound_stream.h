// Streams: one looping buffer of three 3-second segments per music stream or voice,
// refilled ahead of the play cursor from a WAV file, an Ogg piece or a list of Ogg files,
// everything turned into 44,100 Hz 16-bit stereo. Also the notification events that drive
// the refills and the wait the sound thread sleeps in. Sound thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "files/data_file.h"
#include "platform/dsound.h"
#include "platform/zero_pages.h"
#include "sound/ogg_reader.h"

namespace kirto {

constexpr uint32_t kStreamRate = 44100;
constexpr uint32_t kStreamBytesPerSecond = 176400;
constexpr uint32_t kSegmentBytes = 529200;
constexpr uint32_t kStreamBufferBytes = 3 * kSegmentBytes;
constexpr uint32_t kStagingBytes = 530224;
constexpr uint32_t kWrapNotifyOffset = kStreamBufferBytes - 4;
// The source rates a stream takes; rates other than 22,050 and 44,100 Hz are converted.
constexpr int32_t kMinSourceRate = 4000;
constexpr int32_t kMaxSourceRate = 192000;

enum SoundSourceKind : int32_t { kSourceNone = 0, kSourceWav = 1, kSourceOgg = 2, kSourceOggList = 4 };

struct SoundStream {
  bool sourceOpen = false;
  bool mono = false;
  bool looping = false;
  bool mulaw = false;
  // WAV source. Offsets are file offsets; dataEnd is where the data chunk really ends.
  OpenFileRecord* wavFile = nullptr;
  int32_t dataSize = 0;
  int32_t dataStart = 0;
  int32_t dataEnd = 0;
  int32_t playStart = 0;  // where playing begins
  int32_t passEnd = 0;    // where the first pass and the loop passes end
  int64_t remaining = 0;  // bytes before the loop point or the end
  int32_t sampleRate = 0;
  int32_t loopStart = 0;  // 0: none
  int32_t loopEnd = 0;
  int32_t durationMs = 0;
  int32_t sourceKind = kSourceNone;
  std::unique_ptr<COggReader> ogg;
  std::unique_ptr<COggListReader> oggList;

  platform::IDirectSoundBuffer* buffer = nullptr;
  platform::IDirectSoundNotify* notify = nullptr;
  platform::HANDLE events[4] = {};

  int32_t playStartTime = 0;
  int32_t volume = 10000;
  int32_t duckFactor = 10000;
  int32_t duckTarget = 10000;
  int32_t duckStart = 10000;
  int32_t duckStep = 0;
  int32_t duckState = 0;  // 0 normal, 1 ducking, 2 ducked, 3 returning
  int32_t fadeFactor = 10000;
  int32_t fadeDuration = 0;
  uint32_t fadeStart = 0;
  int32_t fadeState = 0;  // 0 none, 1 in, 2 out
  bool listNode = false;
  int64_t wrapCount = 0;
  std::vector<uint8_t, platform::ZeroPageAllocator<uint8_t>> staging;
  bool staged = false;
  // A decode of the next block asked for by DecodeNextBlockLater and not yet run.
  bool decodePending = false;
  // A first block being decoded and written in parts while the stream already plays:
  // the bytes of segment 0 written so far (0: none in progress).
  int32_t partWritten = 0;
  // The bytes of a pending block already decoded into the staging buffer, by parts run
  // while no message waits.
  int32_t partDecoded = 0;
  // Sources at rates other than 22,050 and 44,100 Hz: one block of source in 16-bit PCM,
  // and the converter's position carried from block to block.
  std::vector<uint8_t> sourceBlock;
  uint64_t resamplePhase = 0;
  int16_t history[2] = {};
  int32_t pan = 0;
  bool playing = false;
  uint8_t pauseBits = 0;
  // Each stream holds at most one count of the fast wait for its fade and one for its
  // duck ramp, and gives back only what it holds.
  bool fadeHeld = false;
  bool duckHeld = false;
  bool volumeFailed = false;
  int32_t effectiveVolume = 10000;
  bool muted = false;
  SoundStream* next = nullptr;
  SoundStream* previous = nullptr;
  int32_t voiceId = -1;
};

// ---- The device and the notification events --------------------------------------------

// The sound thread's DirectSound object, which stream buffers are created on.
void SetStreamDevice(platform::IDirectSound8* sound);
platform::IDirectSound8* GetStreamDevice();

void InitNotificationEvents();
platform::HANDLE AddNotificationEvent(SoundStream* stream, int segment);
void ResetStreamEvents(SoundStream* stream);
// Closes the stream's events (null: every event) and closes the gaps in order.
void RemoveStreamEvents(SoundStream* stream);
void SetFadeActive(bool on);
// The sound thread's wait: 300 ms, 100 ms while a fade or duck ramp runs.
uint32_t GetSoundWaitTime();
int GetFadeActiveCount();
int GetNotificationEventCount();

// Waits up to `timeout` ms for a notification event or a queued thread message, doing the
// refills the events ask for: 0 on timeout, 1 when a message waits, 2 when a refill
// failed.
int WaitForSoundWork(uint32_t timeout);

// ---- Streams -----------------------------------------------------------------------------

bool CreateStreamBuffer(SoundStream* stream);
// Opens a source by name (music, or a voice when is_music is false). Names longer than 64
// characters are refused; the previous source is closed first.
bool OpenSoundSource(SoundStream* stream, const char* name, bool is_music, bool loop);
void CloseSoundSource(SoundStream* stream);
bool OpenStream(SoundStream* stream, const char* name, bool loop);
// Opens up to 16 voice files, ExeFolder + "voice\" + name + ".ogg" (pack "voice.dat"),
// played one after another without a loop; a list with an empty name is refused whole.
bool OpenStreamList(SoundStream* stream, const char* const* names, int count);
bool DecodeNextBlock(SoundStream* stream);
// The decode of the next block, run later: before anything reads or decodes the stream's
// staging or source, and at the latest when the sound thread has handled the messages
// queued (RunPendingDecodes), so always before the next notification wants the block.
// Requests that need an answer are answered first, and the block comes out the same.
void DecodeNextBlockLater(SoundStream* stream);
// Runs the stream's pending decode now (nothing when none is pending).
void SettlePendingDecode(SoundStream* stream);
void RunPendingDecodes();
// The same, except that a block that can be decoded in parts stops between its parts as
// soon as a message is queued (the decoded part is kept): false then, so that the message
// is handled first.
bool RunPendingDecodesUntilMessage();
int GetPendingDecodeCount();
bool WriteStagedBlock(SoundStream* stream, int segment);
// The bytes of a stream's first block decoded before it starts, when the block is decoded
// in parts: half a second, long enough for any one message between the parts.
constexpr int32_t kFirstPartBytes = kStreamBytesPerSecond / 2;
// Whether the stream's pending first block can be decoded in parts: an Ogg piece at
// 44,100 Hz stereo, whose block needs no expansion or conversion in place.
bool CanStartInParts(const SoundStream* stream);
// Starts a stream whose first block is pending from the first part of that block: the
// part is decoded and written into segment 0 (the rest of the segment silent until its
// part comes), and the stream plays. The rest of the block is decoded and written by
// FinishBlockInParts, which anything that reads the stream's source or staging runs
// first; after it the next block's decode is pending, as after a whole first block. True
// when the stream plays; when it does not, the block is decoded whole, left as a failed
// write or play of it would leave it.
bool StartInParts(SoundStream* stream);
constexpr int32_t kDecodePartBytes = kStreamBytesPerSecond / 4;
// Decodes one more part of a pending block that can be decoded in parts.
void DecodePendingPart(SoundStream* stream);
void FinishBlockInParts(SoundStream* stream);
void FinishBlocksInParts();
int GetBlocksInPartsCount();
bool PlayStream(SoundStream* stream, int32_t fade_in_ms);
void StopStream(SoundStream* stream, int32_t fade_out_ms);
void SetStreamPause(SoundStream* stream, int32_t mode, bool on);
void SetStreamVolume(SoundStream* stream, int32_t volume);
void SetStreamPan(SoundStream* stream, int32_t pan);
void SetStreamMute(SoundStream* stream, bool on);
void DuckStream(SoundStream* stream, int32_t ratio);
void SetStreamDuckRatio(SoundStream* stream, int32_t ratio);
void TickStream(SoundStream* stream, bool voice_playing);
int64_t GetStreamPosition(SoundStream* stream);
void ReleaseStream(SoundStream* stream);

// A duck ratio word (numerator in the high 16 bits, 0 counting as 1; denominator in the
// low 16 bits, 0 meaning no ducking) as a factor of 10000.
int32_t DuckRatioFactor(int32_t ratio);

// The bytes of one 3-second block of source for the stream's format (0 without a source).
int32_t SourceBlockBytes(const SoundStream* stream);
// Turns `bytes` of source (16-bit PCM, or mu-law bytes) held at the start of the staging
// buffer into one 529,200-byte block of 44,100 Hz stereo, in place.
void ExpandBlock(SoundStream* stream, uint8_t* block, int32_t bytes);

}  // namespace kirto
