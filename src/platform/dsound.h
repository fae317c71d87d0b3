// The sound device: our own mixer in the shape of the DirectSound subset the sound thread
// uses. One device plays 44,100 Hz 16-bit stereo; secondary buffers hold PCM of any rate,
// 8-bit unsigned or 16-bit signed, one or two channels, and are mixed into it with their
// volume and pan. Names and numeric values are the ones the player's code uses.
//
// Thread-safe: one lock guards every buffer's state, and the device's mixing thread only
// reads the buffers and sets notification events.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace kirto::platform {

using ULONG = uint32_t;

// Result codes.
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000A);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001E);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096);

// Wave formats.
constexpr WORD WAVE_FORMAT_PCM = 0x0001;
constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;

// The 18-byte format header of a WAV file's "fmt " chunk, as the device takes it.
struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};

// Buffer capabilities.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;

struct DSBUFFERDESC {
  DWORD dwSize = sizeof(DSBUFFERDESC);
  DWORD dwFlags = 0;
  DWORD dwBufferBytes = 0;  // 0 for the primary buffer
  DWORD dwReserved = 0;
  const WAVEFORMATEX* lpwfxFormat = nullptr;  // null for the primary buffer
};

struct DSBPOSITIONNOTIFY {
  DWORD dwOffset = 0;
  HANDLE hEventNotify = nullptr;
};

// The one interface besides the buffer's own that a buffer answers to.
enum REFIID_DS : DWORD {
  IID_IDirectSoundBuffer = 1,
  IID_IDirectSoundNotify = 2,
};

class IDirectSoundNotify {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Replaces the buffer's notification positions (offsets inside the buffer). Each event
  // is set once every time the play cursor moves past its offset, across the loop's wrap
  // too. Refused while the buffer plays.
  virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;

 protected:
  virtual ~IDirectSoundNotify() = default;
};

class IDirectSoundBuffer {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // IID_IDirectSoundNotify on a buffer created with DSBCAPS_CTRLPOSITIONNOTIFY.
  virtual HRESULT QueryInterface(REFIID_DS iid, void** object) = 0;

  // Play cursor and write cursor in bytes (both the mixing position: everything ahead of
  // it may be written). A one-shot buffer that played to its end reports its end.
  virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
  // Hundredths of a decibel, -10000 (silence) to 0; reads back exactly what was set.
  virtual HRESULT GetVolume(LONG* volume) = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;
  // -10000 to 10000: a negative pan attenuates the right channel by |pan| / 100 dB, a
  // positive one the left.
  virtual HRESULT GetPan(LONG* pan) = 0;
  virtual HRESULT SetPan(LONG pan) = 0;
  // The primary buffer's format; the device output stays 44,100 Hz 16-bit stereo.
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;

  // Locks `bytes` from `offset` (the write cursor with DSBLOCK_FROMWRITECURSOR, the whole
  // buffer with DSBLOCK_ENTIREBUFFER); a region past the buffer's end continues at its start
  // as the second part (null, 0 otherwise). One lock at a time; the bytes written reach the
  // buffer on Unlock.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;

  // Plays from the current position, once or (DSBPLAY_LOOPING) without end. A one-shot
  // buffer stops by itself at its end.
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  // Stops where the cursor is; the position is kept.
  virtual HRESULT Stop() = 0;
  // Buffers of our mixer are never lost; kept for the player's lost-buffer check.
  virtual HRESULT Restore() = 0;

 protected:
  virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound8 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  // A primary buffer (DSBCAPS_PRIMARYBUFFER, no size, no format) or a secondary buffer of
  // at least DSBSIZE_MIN bytes in PCM, 8 or 16 bits, 1 or 2 channels, DSBFREQUENCY_MIN to
  // DSBFREQUENCY_MAX Hz.
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) = 0;

 protected:
  virtual ~IDirectSound8() = default;
};

// Opens the sound device (device must be null: the default). DSERR_NODRIVER when there is
// no audio device or it cannot be opened; *sound is null then.
HRESULT DirectSoundCreate8(const void* device, IDirectSound8** sound, void* outer);

}  // namespace kirto::platform
