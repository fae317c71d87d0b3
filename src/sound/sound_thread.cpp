#include "sound/sound_thread.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/game_folder.h"
#include "common/main_window.h"
#include "graphics/effects/movie.h"
#include "files/data_file.h"
#include "platform/clock.h"
#include "platform/dsound.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "sound/bgm_pair.h"
#include "sound/effect_channel.h"
#include "sound/sound_stream.h"
#include "sound/voice_list.h"

namespace kirto {

int32_t BgmDuckRatio1 = 0;
int32_t BgmDuckRatio2 = 0;

using platform::DWORD;
using platform::HANDLE;
using platform::LONG;
using platform::FALSE;
using platform::TRUE;
using platform::LPARAM;
using platform::UINT;
using platform::WPARAM;

namespace {

constexpr DWORD kJoinTimeout = 3000;
constexpr DWORD kVoiceInfoTimeout = 3000;
constexpr int kPostAttempts = 100;
constexpr int32_t kFirstAutoEffectId = 9;

// A reply event with the sequence number of the last request it answered and the value it
// carries. A waiter knows its own answer by its number, so a reply that comes after its
// waiter gave up neither lands in a stack frame that is gone nor answers a later request.
struct ReplyChannel {
  HANDLE event = nullptr;
  std::atomic<uint32_t> issued{0};
  std::atomic<uint32_t> answered{0};
  std::atomic<int32_t> value{0};
};

enum ReplyIndex { kReplyBgm = 0, kReplyVoice = 1, kReplyEffect = 2, kReplyInfo = 3, kReplyCount = 4 };
constexpr const char* kReplyNames[kReplyCount] = {"DSEBGMNew", "DSELVNew", "DSESENew", "DSEGETInfo"};

// The callers' side.
std::atomic<bool> sound_running{false};
HANDLE thread_handle = nullptr;
DWORD thread_id = 0;
std::atomic<ReplyChannel*> replies{nullptr};
std::vector<char>* bgm_ini = nullptr;
std::atomic<const char*> bgm_ini_text{nullptr};
std::atomic<int32_t> auto_effect_id{kFirstAutoEffectId};

// The thread's side.
platform::HWND thread_window = nullptr;
platform::IDirectSound8* direct_sound = nullptr;
platform::IDirectSoundBuffer* primary_buffer = nullptr;
bool global_pause = false;
bool global_mute = false;

// The thread's device as the main thread may take it (for the movies), with a reference of
// its own so that the thread's release never frees it under a taker.
std::mutex published_lock;
platform::IDirectSound8* published_device = nullptr;

void PublishSoundDevice(platform::IDirectSound8* device) {
  std::lock_guard<std::mutex> lock(published_lock);
  if (device != nullptr) device->AddRef();
  if (published_device != nullptr) published_device->Release();
  published_device = device;
}

// The sequence number travels in the high half of lParam, the request's own word in the
// low half.
LPARAM PackParam(int32_t low, uint32_t sequence) {
  return static_cast<LPARAM>((static_cast<uint64_t>(sequence) << 32) | static_cast<uint32_t>(low));
}
int32_t LowParam(LPARAM l) { return static_cast<int32_t>(static_cast<uint64_t>(l) & 0xFFFFFFFFu); }
uint32_t SequenceOf(LPARAM l) { return static_cast<uint32_t>(static_cast<uint64_t>(l) >> 32); }

bool Post(UINT message, WPARAM wparam, LPARAM lparam) {
  return platform::PostThreadMessage(thread_id, message, wparam, lparam) != 0;
}

bool PostWithRetries(UINT message, WPARAM wparam, LPARAM lparam, DWORD spacing = 10) {
  for (int attempt = 0; attempt < kPostAttempts; ++attempt) {
    if (Post(message, wparam, lparam)) return true;
    if (!IsSoundRunning()) return false;
    platform::Sleep(spacing);
  }
  return false;
}

bool Answered(const ReplyChannel& channel, uint32_t sequence) {
  return static_cast<int32_t>(channel.answered.load() - sequence) >= 0;
}

// Waits until the thread has answered `sequence`, the thread has ended, or the time is up
// (INFINITE: no limit). True with the answer in *value.
bool WaitForReply(ReplyChannel* channels, ReplyIndex index, uint32_t sequence, DWORD timeout, int32_t* value) {
  ReplyChannel& channel = channels[index];
  DWORD start = platform::timeGetTime();
  while (!Answered(channel, sequence)) {
    DWORD wait = platform::INFINITE;
    if (timeout != platform::INFINITE) {
      DWORD spent = platform::timeGetTime() - start;
      if (spent >= timeout) return false;
      wait = timeout - spent;
    }
    HANDLE handles[2] = {channel.event, thread_handle};
    DWORD r = platform::WaitForMultipleObjects(2, handles, FALSE, wait);
    if (r == platform::WAIT_OBJECT_0 + 1 && !Answered(channel, sequence)) return false;
    if (r == platform::WAIT_TIMEOUT || r == platform::WAIT_FAILED) return Answered(channel, sequence);
  }
  if (channel.answered.load() != sequence) return false;
  if (value != nullptr) *value = channel.value.load();
  return true;
}

// Posts a request that is answered on a reply event and waits for the answer; false when
// it could not be posted or no answer came.
bool Ask(ReplyIndex index, UINT message, WPARAM wparam, int32_t low, bool retries, DWORD timeout, int32_t* value) {
  ReplyChannel* channels = replies.load();
  if (!IsSoundRunning() || channels == nullptr) return false;
  uint32_t sequence = channels[index].issued.fetch_add(1) + 1;
  LPARAM lparam = PackParam(low, sequence);
  bool posted = retries ? PostWithRetries(message, wparam, lparam) : Post(message, wparam, lparam);
  if (!posted) return false;
  return WaitForReply(channels, index, sequence, timeout, value);
}

void Reply(ReplyIndex index, LPARAM lparam, int32_t value) {
  ReplyChannel* channels = replies.load();
  if (channels == nullptr) return;
  ReplyChannel& channel = channels[index];
  channel.value.store(value);
  channel.answered.store(SequenceOf(lparam));
  platform::SetEvent(channel.event);
}

int32_t DuckRatioForVoices() {
  uint32_t mode = (GetSystemSettings().configFlags & kConfigDuckModeMask) >> kConfigDuckModeShift;
  if (mode == 1) return BgmDuckRatio1;
  if (mode == 2) return BgmDuckRatio1 != 0 ? BgmDuckRatio1 : BgmDuckRatio2;
  return 0;
}

void ReadBgmIni() {
  delete bgm_ini;
  bgm_ini = nullptr;
  bgm_ini_text = nullptr;
  std::string path = std::string(ExeFolder) + "BGM.ini";
  OpenFileRecord* file = OpenDataFile(path.c_str(), "BGM.dat");
  if (file == nullptr) return;
  int32_t size = GetDataFileSize(file);
  auto* text = new std::vector<char>(static_cast<size_t>(size) + 8, '\0');
  if (size > 0 && ReadDataFile(file, text->data())) {
    bgm_ini = text;
    bgm_ini_text = text->data();
  } else {
    delete text;
  }
  CloseDataFile(file);
}

DWORD SoundThreadProc(void* parameter) {
  auto window = static_cast<platform::HWND>(parameter);
  uint32_t error = BeginSoundThreadWork(window);
  if (error != 0) {
    // Without a device there is nothing to ask: requests return at once from now on.
    sound_running.store(false);
    platform::PostMessage(window, kWindowMessageErrorReport, error, 0);
    return 1;
  }
  while (StepSoundThread(GetSoundWaitTime()) == 0) {
  }
  return 0;
}

}  // namespace

int32_t PanFromCode(int32_t pan_code) {
  static constexpr int32_t kPans[7] = {-10000, -100, -10, 0, 10, 100, 10000};
  return pan_code >= 0 && pan_code <= 6 ? kPans[pan_code] : 0;
}

const char* GetBgmIniText() { return bgm_ini_text; }
void SetBgmIniText(const char* text) { bgm_ini_text = text; }

bool IsSoundRunning() { return sound_running.load(); }

// ---- Start and stop ----------------------------------------------------------------------

int32_t StartSoundThread(platform::HWND main_window) {
  StopSoundThread();
  auto* channels = new ReplyChannel[kReplyCount];
  for (int i = 0; i < kReplyCount; ++i) channels[i].event = platform::CreateEvent(FALSE, FALSE, kReplyNames[i]);
  replies.store(channels);
  ReadBgmIni();
  auto_effect_id.store(kFirstAutoEffectId);
  // Set before the thread runs, so that a thread that finds no device can clear it.
  sound_running.store(true);
  thread_handle = platform::CreateThread(SoundThreadProc, main_window, &thread_id);
  if (thread_handle == nullptr) {
    sound_running.store(false);
    return static_cast<int32_t>(0x80000001u);
  }
  return 1;
}

void StopSoundThread() {
  if (thread_handle == nullptr) {
    sound_running.store(false);
    return;
  }
  Post(kSoundQuit, 0, 0);
  bool ended = platform::WaitForSingleObject(thread_handle, kJoinTimeout) == platform::WAIT_OBJECT_0;
  sound_running.store(false);
  // Closing our handle lets a thread that did not end run on alone. Linux has no safe
  // forced end, so what it uses (the reply events, the "BGM.ini" text) stays allocated.
  platform::CloseHandle(thread_handle);
  thread_handle = nullptr;
  thread_id = 0;
  if (!ended) {
    replies = nullptr;
    bgm_ini = nullptr;
    bgm_ini_text = nullptr;
    return;
  }
  if (ReplyChannel* channels = replies.exchange(nullptr)) {
    for (int i = 0; i < kReplyCount; ++i) platform::CloseHandle(channels[i].event);
    delete[] channels;
  }
  delete bgm_ini;
  bgm_ini = nullptr;
  bgm_ini_text = nullptr;
}

void AttachSoundThreadToCaller() {
  StopSoundThread();
  auto* channels = new ReplyChannel[kReplyCount];
  for (int i = 0; i < kReplyCount; ++i) channels[i].event = platform::CreateEvent(FALSE, FALSE, kReplyNames[i]);
  replies.store(channels);
  auto_effect_id.store(kFirstAutoEffectId);
  // An event never set stands for the thread's handle: this thread does not end.
  thread_handle = platform::CreateEvent(TRUE, FALSE, nullptr);
  thread_id = platform::GetCurrentThreadId();
  sound_running.store(true);
}

void DetachSoundThreadFromCaller() {
  sound_running.store(false);
  platform::CloseHandle(thread_handle);
  thread_handle = nullptr;
  thread_id = 0;
  if (ReplyChannel* channels = replies.exchange(nullptr)) {
    for (int i = 0; i < kReplyCount; ++i) platform::CloseHandle(channels[i].event);
    delete[] channels;
  }
}

// ---- Requests ----------------------------------------------------------------------------

void LoadBgm(const char* name, int32_t loop) {
  Ask(kReplyBgm, kSoundLoadBgm, reinterpret_cast<WPARAM>(name), loop, true, platform::INFINITE, nullptr);
}

void PlayBgm() {
  if (IsSoundRunning()) PostWithRetries(kSoundPlayBgm, 0, 0);
}

void StopBgm() {
  if (IsSoundRunning()) PostWithRetries(kSoundStopBgm, 0, 0);
}

void PauseBgm(int32_t mode, int32_t on) {
  if (IsSoundRunning()) PostWithRetries(kSoundPauseBgm, static_cast<WPARAM>(mode), on);
}

void SetBgmVolume(int32_t volume) {
  if (IsSoundRunning()) PostWithRetries(kSoundBgmVolume, static_cast<WPARAM>(volume), 0);
}

void FadeOutBgm(int32_t ms) {
  if (IsSoundRunning()) PostWithRetries(kSoundFadeOutBgm, static_cast<WPARAM>(ms), 0);
}

int32_t CrossFadeBgm(int32_t ms) {
  if (!IsSoundRunning()) return 0;
  return PostWithRetries(kSoundCrossFadeBgm, 0, ms) ? 1 : 0;
}

void ApplyBgmDuckRatio() {
  if (!IsSoundRunning()) return;
  uint32_t mode = (GetSystemSettings().configFlags & kConfigDuckModeMask) >> kConfigDuckModeShift;
  if (mode == 3) return;
  Post(kSoundBgmDuckRatio, 0, DuckRatioForVoices());
}

int32_t LoadSoundEffect(const char* name, int32_t id, int32_t pan_code, int32_t group) {
  if (!IsSoundRunning()) return -1;
  if (id < 0) {
    int32_t current = auto_effect_id.load();
    int32_t next;
    do {
      next = current == INT32_MAX ? kFirstAutoEffectId : current + 1;
    } while (!auto_effect_id.compare_exchange_weak(current, next));
    id = current;
  }
  // The reply says whether anything loaded: an id that names no effect is of no use to
  // the caller, which must not play or remember it.
  int32_t loaded = 0;
  if (!Ask(kReplyEffect, kSoundLoadEffect, reinterpret_cast<WPARAM>(name), id, false, platform::INFINITE,
           &loaded) ||
      loaded == 0) {
    return -1;
  }
  int32_t g = group != 0 ? 1 : 0;
  Post(kSoundEffectPan, static_cast<WPARAM>(PanFromCode(pan_code)), id);
  Post(kSoundEffectGroup, static_cast<WPARAM>(g), id);
  Post(kSoundEffectVolume, static_cast<WPARAM>(GetSystemSettings().soundEffectVolume[g]), id);
  return id;
}

void ReserveAutoEffectIds(int32_t largest) {
  if (largest < kFirstAutoEffectId - 1) return;
  int32_t current = auto_effect_id.load();
  int32_t wanted = largest == INT32_MAX ? kFirstAutoEffectId : largest + 1;
  while (current <= largest && !auto_effect_id.compare_exchange_weak(current, wanted)) {
  }
}

void StopSoundEffect(int32_t target, int32_t ms) {
  if (IsSoundRunning()) Post(kSoundStopEffect, static_cast<WPARAM>(ms), target);
}

void PlaySoundEffect(int32_t id, int32_t loop) {
  if (IsSoundRunning()) Post(kSoundPlayEffect, loop != 0 ? 1 : 0, id);
}

void FadeOutSoundEffect(int32_t target, int32_t ms) {
  if (IsSoundRunning()) Post(kSoundFadeOutEffect, static_cast<WPARAM>(ms), target);
}

void SetSoundEffectGroupVolume(int32_t volume, int32_t group) {
  if (IsSoundRunning()) Post(kSoundEffectGroupVolume, static_cast<WPARAM>(volume), group);
}

void PauseSoundEffects(int32_t on) {
  if (IsSoundRunning()) Post(kSoundPauseEffects, static_cast<WPARAM>(on), 0);
}

namespace {

int32_t AskVoice(UINT message, const void* name, int32_t pan_code, int32_t id, int32_t volume) {
  VoiceRequest request;
  request.name = name;
  request.pan = PanFromCode(pan_code);
  request.voiceId = id;
  request.volume = volume;
  request.duckRatio = DuckRatioForVoices();
  int32_t duration = 0;
  // The request stays on this stack until the thread has answered it, or has ended.
  if (!Ask(kReplyVoice, message, reinterpret_cast<WPARAM>(&request), 0, false, platform::INFINITE, &duration)) {
    return 0;
  }
  return duration;
}

}  // namespace

int32_t PlayVoice(const char* name, int32_t pan_code, int32_t id, int32_t volume) {
  if (!IsSoundRunning()) return 0;
  if (((GetSystemSettings().messageOptionFlags >> 4) & 0xF) == 3) StopVoice(1000, -1);
  return AskVoice(kSoundPlayVoice, name, pan_code, id, volume);
}

int32_t PlayVoiceList(const VoiceNameList* list, int32_t pan_code, int32_t id, int32_t volume) {
  if (!IsSoundRunning()) return 0;
  return AskVoice(kSoundPlayVoiceList, list, pan_code, id, volume);
}

int32_t StopVoice(int32_t ms, int32_t id) {
  if (!IsSoundRunning()) return 0;
  return PostWithRetries(kSoundStopVoice, static_cast<WPARAM>(ms), id, 100) ? 1 : 0;
}

void ToggleVoicePause() {
  if (IsSoundRunning()) PostWithRetries(kSoundToggleVoicePause, 0, -1);
}

void SetVoiceVolume(int32_t volume, int32_t id) {
  if (IsSoundRunning()) PostWithRetries(kSoundVoiceVolume, static_cast<WPARAM>(volume), id);
}

int32_t IsAnyVoicePlaying() {
  int32_t result = 0;
  if (!Ask(kReplyInfo, kSoundVoiceInfo, 0, 0, true, kVoiceInfoTimeout, &result)) return 0;
  return result;
}

int32_t IsVoicePlaying(int32_t id) {
  int32_t result = 0;
  if (!Ask(kReplyInfo, kSoundVoiceInfo, 1, id, true, kVoiceInfoTimeout, &result)) return 0;
  return result;
}

int32_t PauseAllSound(int32_t on) {
  if (!IsSoundRunning()) return 0;
  return PostWithRetries(kSoundPauseAll, 0, on) ? 1 : 0;
}

int32_t MuteAllSound(int32_t on) {
  // The movies belong to the main thread, which is the caller here.
  MuteAllMovies(on);
  if (!IsSoundRunning()) return 0;
  return PostWithRetries(kSoundMuteAll, 0, on & 0xFF) ? 1 : 0;
}

platform::IDirectSound8* AcquireSoundDevice() {
  std::lock_guard<std::mutex> lock(published_lock);
  if (published_device != nullptr) published_device->AddRef();
  return published_device;
}

// ---- The thread's side -------------------------------------------------------------------

uint32_t BeginSoundThreadWork(platform::HWND main_window) {
  thread_window = main_window;
  global_pause = false;
  global_mute = false;
  if (platform::DirectSoundCreate8(nullptr, &direct_sound, nullptr) != platform::DS_OK || direct_sound == nullptr) {
    direct_sound = nullptr;
    return 0x80000000u;
  }
  platform::DSBUFFERDESC desc;
  desc.dwFlags = platform::DSBCAPS_PRIMARYBUFFER;
  platform::WAVEFORMATEX format;
  format.wFormatTag = platform::WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.nAvgBytesPerSec = 176400;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  if (direct_sound->SetCooperativeLevel(main_window, platform::DSSCL_PRIORITY) != platform::DS_OK ||
      direct_sound->CreateSoundBuffer(&desc, &primary_buffer, nullptr) != platform::DS_OK ||
      primary_buffer == nullptr || primary_buffer->SetFormat(&format) != platform::DS_OK) {
    if (primary_buffer != nullptr) primary_buffer->Release();
    primary_buffer = nullptr;
    direct_sound->Release();
    direct_sound = nullptr;
    return 0x80000000u;
  }
  SetStreamDevice(direct_sound);
  InitNotificationEvents();
  InitEffectChannels();
  // The music streams' buffers; a stream whose buffer fails stays silent, as a failed
  // refill would leave it.
  CreateBgmStreams();
  PublishSoundDevice(direct_sound);
  return 0;
}

void EndSoundThreadWork() {
  PublishSoundDevice(nullptr);
  ReleaseEffectChannels();
  ReleaseVoices();
  ReleaseBgmStreams();
  RemoveStreamEvents(nullptr);
  SetStreamDevice(nullptr);
  if (primary_buffer != nullptr) primary_buffer->Release();
  primary_buffer = nullptr;
  if (direct_sound != nullptr) direct_sound->Release();
  direct_sound = nullptr;
}

namespace {

// The thread's action for one message; decodes it asks for may still be pending.
bool DecodesSound(UINT message) {
  return message == kSoundLoadBgm || message == kSoundPlayBgm || message == kSoundCrossFadeBgm ||
         message == kSoundLoadEffect || message == kSoundPlayVoice || message == kSoundPlayVoiceList;
}

int HandleOneMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  int32_t low = LowParam(lparam);
  switch (message) {
    case kSoundQuit:
      EndSoundThreadWork();
      platform::PostMessage(thread_window, kWindowMessageErrorReport, 0, 0);
      return 1;
    case kSoundLoadBgm:
      LoadBgmStream(reinterpret_cast<const char*>(wparam), low != 0);
      Reply(kReplyBgm, lparam, 0);
      break;
    case kSoundPlayBgm:
      PlayLoadedBgm();
      break;
    case kSoundStopBgm:
      StopBgmStreams(0);
      break;
    case kSoundPauseBgm:
      PauseBgmStreams(static_cast<int32_t>(wparam), low != 0);
      break;
    case kSoundBgmVolume:
      SetBgmStreamsVolume(static_cast<int32_t>(wparam));
      break;
    case kSoundFadeOutBgm:
      StopBgmStreams(static_cast<int32_t>(wparam));
      break;
    case kSoundCrossFadeBgm:
      CrossFadeLoadedBgm(low);
      break;
    case kSoundBgmDuckRatio:
      SetBgmStreamsDuckRatio(low);
      break;
    case kSoundPauseAll:
      if ((low != 0) != global_pause) {
        global_pause = low != 0;
        PauseBgmStreams(1, global_pause);
        for (SoundEffectChannel& c : GetEffectChannels()) SetChannelPause(&c, 1, global_pause);
        PauseVoices(global_pause);
      }
      break;
    case kSoundMuteAll:
      if ((low != 0) != global_mute) {
        global_mute = low != 0;
        SetStreamMute(&GetBgmPair().a, global_mute);
        SetStreamMute(&GetBgmPair().b, global_mute);
        for (SoundEffectChannel& c : GetEffectChannels()) SetChannelMute(&c, global_mute);
        MuteVoices(global_mute);
      }
      break;
    case kSoundLoadEffect:
      Reply(kReplyEffect, lparam, LoadEffectById(reinterpret_cast<const char*>(wparam), low, global_mute));
      break;
    case kSoundStopEffect:
      StopEffects(low, static_cast<int32_t>(wparam));
      break;
    case kSoundPlayEffect:
      if (SoundEffectChannel* c = FindEffectChannel(low)) PlayChannel(c, wparam == 1);
      break;
    case kSoundFadeOutEffect:
      FadeOutEffects(low, static_cast<int32_t>(wparam));
      break;
    case kSoundEffectVolume:
      if (SoundEffectChannel* c = FindEffectChannel(low)) SetChannelVolume(c, static_cast<int32_t>(wparam));
      break;
    case kSoundEffectGroupVolume:
      SetEffectGroupVolume(low, static_cast<int32_t>(wparam));
      break;
    case kSoundEffectPan:
      if (SoundEffectChannel* c = FindEffectChannel(low)) SetChannelPan(c, static_cast<int32_t>(wparam));
      break;
    case kSoundEffectGroup:
      SetEffectGroup(low, static_cast<int32_t>(wparam));
      break;
    case kSoundPauseEffects:
      for (SoundEffectChannel& c : GetEffectChannels()) SetChannelPause(&c, 1, wparam != 0);
      break;
    case kSoundPlayVoice:
    case kSoundPlayVoiceList: {
      auto* request = reinterpret_cast<VoiceRequest*>(wparam);
      int32_t duration = 0;
      if (request != nullptr) duration = StartVoice(request, message == kSoundPlayVoiceList, global_mute);
      Reply(kReplyVoice, lparam, duration);
      break;
    }
    case kSoundStopVoice:
      StopVoices(static_cast<int32_t>(wparam), low);
      break;
    case kSoundToggleVoicePause:
      ToggleVoicesPause();
      break;
    case kSoundVoiceVolume:
      SetVoicesVolume(static_cast<int32_t>(wparam), low);
      break;
    case kSoundVoiceInfo:
      Reply(kReplyInfo, lparam, (wparam == 0 ? IsAnyIdVoicePlaying() : IsVoiceIdPlaying(low)) ? 1 : 0);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

int HandleSoundMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (HandleOneMessage(message, wparam, lparam) != 0) return 1;
  RunPendingDecodes();
  return 0;
}

int StepSoundThread(uint32_t timeout) {
  int work = WaitForSoundWork(timeout);
  if (work == 1) {
    // The messages queued are handled before the decodes they asked for, so that a
    // request waiting for its answer (a voice after a music start) waits for no decode
    // but its own. The decodes run before anything else: the streams' ticks read what
    // they leave, and the next notification wants their blocks.
    platform::MSG msg;
    do {
      while (platform::PeekThreadMessage(&msg, 0, 0, platform::PM_REMOVE)) {
        // A music started from the first part of its block gets the rest before any other
        // message that decodes, and right after the voice asked for with it (what the block
        // was split for): well before the cursor leaves the first part, since the messages
        // let through meanwhile only set values.
        const bool voice = msg.message == kSoundPlayVoice || msg.message == kSoundPlayVoiceList;
        if (!voice && DecodesSound(msg.message)) FinishBlocksInParts();
        if (HandleOneMessage(msg.message, msg.wParam, msg.lParam) != 0) return 1;
        if (voice) FinishBlocksInParts();
      }
      // A block that is decoded in parts makes way for a message that comes meanwhile
      // (the play of a music just loaded, the voice after it).
    } while (!RunPendingDecodesUntilMessage());
  }
  if (primary_buffer != nullptr) {
    DWORD status = 0;
    if (primary_buffer->GetStatus(&status) == platform::DS_OK && (status & platform::DSBSTATUS_BUFFERLOST)) {
      primary_buffer->Restore();
    }
  }
  TickEffectChannels();
  bool voice_playing = TickVoices();
  TickBgmStreams(voice_playing);
  return 0;
}

}  // namespace kirto
