// The sound thread and its message protocol. The thread owns the sound device and every
// sound buffer; the rest of the program talks to it only through the request functions
// here, which post SoundThreadMessages and, for the few that need an answer, wait on one
// of four reply events.
#pragma once

#include <cstdint>

#include "platform/dsound.h"
#include "platform/types.h"

namespace kirto {

// The two music duck ratios (high 16 bits numerator, low 16 bits denominator) that voices
// duck the music by; saves keep them. The second is a system value.
extern int32_t BgmDuckRatio1;
extern int32_t BgmDuckRatio2;

// SoundThreadMessage ids.
enum SoundThreadMessage : platform::UINT {
  kSoundQuit = 0x500,
  kSoundLoadBgm = 0x501,
  kSoundPlayBgm = 0x502,
  kSoundStopBgm = 0x503,
  kSoundPauseBgm = 0x504,
  kSoundBgmVolume = 0x505,
  kSoundLoadEffect = 0x506,
  kSoundStopEffect = 0x507,
  kSoundPlayEffect = 0x508,
  kSoundFadeOutEffect = 0x509,
  kSoundEffectVolume = 0x50A,
  kSoundEffectGroupVolume = 0x50B,
  kSoundPlayVoice = 0x50E,
  kSoundStopVoice = 0x510,
  kSoundToggleVoicePause = 0x511,
  kSoundVoiceVolume = 0x512,
  kSoundEffectPan = 0x513,
  kSoundFadeOutBgm = 0x515,
  kSoundCrossFadeBgm = 0x516,
  kSoundVoiceInfo = 0x517,
  kSoundPauseEffects = 0x518,
  kSoundPauseAll = 0x519,
  kSoundPlayVoiceList = 0x51A,
  kSoundMuteAll = 0x51B,
  kSoundBgmDuckRatio = 0x51D,
  kSoundEffectGroup = 0x51E,
};

// A voice list: a count, then at most 16 names.
struct VoiceNameList {
  int32_t count = 0;
  const char* names[16] = {};
};

// The request of a voice, on the poster's stack while it waits for the thread.
struct VoiceRequest {
  const void* name = nullptr;  // a file name (0x50E) or a VoiceNameList (0x51A)
  int32_t duckRatio = 0;
  int32_t duration = 0;  // written by the thread: the voice's length in ms, 0 when not started
  int32_t voiceId = -1;
  int32_t volume = 0;
  int32_t pan = 0;
};

// DirectSound pan units of a PanCode (0 full left to 6 full right; others centre).
int32_t PanFromCode(int32_t pan_code);

// ---- Start and stop (main thread) --------------------------------------------------------

// Stops a running thread first, reads "BGM.ini", starts the thread. 1, or 0x80000001
// when the thread cannot be created.
int32_t StartSoundThread(platform::HWND main_window);
// Asks the thread to end and waits up to 3 s; a thread that does not end is left to run
// on its own with everything it uses.
void StopSoundThread();
// True from StartSoundThread until StopSoundThread, or until the thread found no device.
bool IsSoundRunning();

// The sound thread's device once it is set up, with a reference added for the caller (who
// releases it); null before that, after the thread's end, or when there is no device. Any
// thread; the movies play their sound through it.
platform::IDirectSound8* AcquireSoundDevice();

// ---- Requests (any thread) -----------------------------------------------------------------

// Every request returns at once (0, -1 or the noted value) while the thread is not running.
void LoadBgm(const char* name, int32_t loop);
void PlayBgm();
void StopBgm();
void PauseBgm(int32_t mode, int32_t on);
void SetBgmVolume(int32_t volume);
void FadeOutBgm(int32_t ms);
// 1 when posted.
int32_t CrossFadeBgm(int32_t ms);
void ApplyBgmDuckRatio();
// The effect's id (a negative id takes the next automatic one); -1 when it cannot be asked
// or nothing loaded.
int32_t LoadSoundEffect(const char* name, int32_t id, int32_t pan_code, int32_t group);
// After a load restored effects under their saved ids: automatic ids continue past
// `largest`, so that they never address a restored effect.
void ReserveAutoEffectIds(int32_t largest);
void StopSoundEffect(int32_t target, int32_t ms);
void PlaySoundEffect(int32_t id, int32_t loop);
void FadeOutSoundEffect(int32_t target, int32_t ms);
void SetSoundEffectGroupVolume(int32_t volume, int32_t group);
void PauseSoundEffects(int32_t on);
// The voice's length in ms as the thread reported it.
int32_t PlayVoice(const char* name, int32_t pan_code, int32_t id, int32_t volume);
int32_t PlayVoiceList(const VoiceNameList* list, int32_t pan_code, int32_t id, int32_t volume);
// 1 when posted.
int32_t StopVoice(int32_t ms, int32_t id);
void ToggleVoicePause();
void SetVoiceVolume(int32_t volume, int32_t id);
// 1 when a voice plays; 0 when none does, no answer came within 3 s, or the thread is not
// running.
int32_t IsAnyVoicePlaying();
int32_t IsVoicePlaying(int32_t id);
// 1 when posted.
int32_t PauseAllSound(int32_t on);
int32_t MuteAllSound(int32_t on);

// ---- The thread's side, one step at a time (the thread runs these; tests call them on
// their own thread with the manual device) ----------------------------------------------

// Thread start: the device, the primary buffer, the event table, the music streams.
// 0 when it is ready; else the error code it reports to the main window.
uint32_t BeginSoundThreadWork(platform::HWND main_window);
// One pass of the thread's loop: waits up to `timeout` ms (refilling as notifications
// fire), handles every queued message, steps every stream. 1 once 0x500 ended the work.
int StepSoundThread(uint32_t timeout);
// The thread's action for one message, the block decodes it asks for included; 1 for 0x500
// (everything released).
int HandleSoundMessage(platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam);
// Releases everything the thread holds (as 0x500 does, without reporting).
void EndSoundThreadWork();

// Sets up the callers' side as StartSoundThread does, with the calling thread standing in
// for the sound thread: it runs BeginSoundThreadWork and StepSoundThread itself while
// other threads make requests. DetachSoundThreadFromCaller undoes it.
void AttachSoundThreadToCaller();
void DetachSoundThreadFromCaller();

// The "BGM.ini" text read at start (null: none). Tests may set their own.
const char* GetBgmIniText();
void SetBgmIniText(const char* text);

}  // namespace kirto
