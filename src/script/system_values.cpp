/*
 * Turns numbered reads and writes from the scenario into settings, mode changes, clock queries and
 * main-window commands. SetSystemValue packs a value into a field of the shared SystemSettings, or
 * into a global such as MessageLineFlags, and GetSystemValue unpacks it with the same mask and
 * shift, so the two switches have to change together. Volumes are also passed on to the sound and
 * movie code, while the skip and auto modes go through UpdateSkipMode and UpdateAutoMode, which
 * the waits use as well. The play-time functions work on one counter, split into whole hours and
 * the milliseconds within the hour.
 */
#include "script/system_values.h"

#include "common/frame_clock.h"
#include "common/main_window.h"
#include "graphics/effects/movie.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/interpreter.h"
#include "sound/sound_thread.h"

namespace kirto {

int32_t MessageLineFlags = 0;

namespace {

// The first message parameter picks the direction: 1 enters full screen, 0 leaves it.
constexpr platform::UINT kToggleFullScreenMessage = 0x501;

// Any nonzero value sets the bit, so a script may pass more than 1; the other bits of the word are
// kept.
uint32_t WithBit(uint32_t word, uint32_t bit, int32_t on) { return on != 0 ? word | bit : word & ~bit; }

// The mask is applied after the shift, so a value too wide for its field loses its upper bits
// instead of spilling into the neighbours. With mask 0xF00 and shift 8, storing 5 in 0x1234 gives
// 0x1534. The cast comes first so that a negative value is shifted as unsigned.
uint32_t WithField(uint32_t word, uint32_t mask, int shift, int32_t value) {
  return (word & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
}

// Answers 1 rather than the bit's own weight, so a switch written as 1 reads back as 1.
int32_t Bit(uint32_t word, uint32_t bit) { return (word & bit) != 0 ? 1 : 0; }

int32_t Field(uint32_t word, uint32_t mask, int shift) { return static_cast<int32_t>((word & mask) >> shift); }

bool InFullScreen() { return (GetSystemSettings().configFlags & kConfigFullScreen) != 0; }

// The script's duck modes 1 and 2 are stored crossed, so that a mode written through the
// system value reads back unchanged.
int32_t CrossDuckMode(int32_t v) { return v == 1 ? 2 : v == 2 ? 1 : 0; }

}  // namespace

void SetSystemValue(uint32_t nn, int32_t v) {
  SystemSettings& s = GetSystemSettings();
  switch (nn) {
    case 0x01:
      // The toggle always switches to the other mode, so it is only asked for a change.
      if (v != 0 && !InFullScreen()) platform::PostMessage(MainWindow, kToggleFullScreenMessage, 1, 0);
      // Posted, not sent: the call returns before the switch has happened, and this function
      // leaves the flag that InFullScreen reads untouched.
      if (v == 0 && InFullScreen()) platform::PostMessage(MainWindow, kToggleFullScreenMessage, 0, 0);
      break;
    case 0x02: {
      static constexpr int32_t kSkipCommands[] = {8, 11, 12, 13, 14};
      // Only 0 to 4 are accepted, because the value indexes the table: 3 sends command 13, while
      // -1 or 5 sends nothing.
      if (v >= 0 && v <= 4) UpdateSkipMode(kSkipCommands[v], 0);
      break;
    }
    case 0x04:
      s.bgmVolume = v;
      SetBgmVolume(v);
      break;
    case 0x05:
      s.voiceVolume = v;
      SetVoiceVolume(v, -1);
      break;
    case 0x06:
      s.soundEffectVolume[0] = v;
      SetSoundEffectGroupVolume(v, 0);
      break;
    case 0x07:
      s.configFlags = WithBit(s.configFlags, kConfigVoicePanFollows, v);
      break;
    case 0x08:
      s.configFlags = WithField(s.configFlags, kConfigVoicePanMask, kConfigVoicePanShift, v & 7);
      break;
    case 0x09:
      // Leaves revealSpeed alone, whereas writing 0x13 clears this preset. The order therefore
      // matters: 0x09 followed by 0x13 ends with preset 0.
      s.configFlags = WithField(s.configFlags, kConfigRevealPresetMask, kConfigRevealPresetShift, v & 0xF);
      break;
    case 0x0A:
    case 0x0E:
      UpdateAutoMode(4, v & 0xF);
      break;
    case 0x0B:
      // A mode other than 1 or 2 is stored as 0, so writing 3 reads back 0.
      s.configFlags = WithField(s.configFlags, kConfigDuckModeMask, kConfigDuckModeShift, CrossDuckMode(v));
      break;
    case 0x0C:
      s.configFlags = WithBit(s.configFlags, kConfigEffectsOn, v);
      break;
    case 0x0D:
      BgmDuckRatio2 = v;
      break;
    case 0x0F:
      // StopModesOnClick reads this bit to decide whether the player's input ends skipping; the
      // next value, bit 1, does the same for auto mode.
      s.messageOptionFlags = WithBit(s.messageOptionFlags, 0x1, v);
      break;
    case 0x10:
      s.messageOptionFlags = WithBit(s.messageOptionFlags, 0x2, v);
      break;
    case 0x11:
      s.movieVolume = v;
      SetMovieVolume(nullptr, v);
      break;
    case 0x12:
      if (v == s.fullScreenMode) break;
      // A full-screen display never changes its mode in place: leave full screen, store
      // the new mode, and enter full screen again in it.
      if (InFullScreen()) {
        // Sent rather than posted, so the window has left full screen before the stored mode
        // changes under it.
        platform::SendMessage(MainWindow, kToggleFullScreenMessage, 0, 0);
        s.fullScreenMode = v;
        platform::SendMessage(MainWindow, kToggleFullScreenMessage, 1, 0);
      } else {
        s.fullScreenMode = v;
      }
      break;
    case 0x13:
      s.revealSpeed = v;
      s.configFlags &= ~kConfigRevealPresetMask;
      break;
    case 0x14:
      // Only the low 24 bits are replaced, since bits 24 to 26 are the switches of 0x15, 0x16 and
      // 0x1A: writing 0x01000005 stores 5 and leaves bit 24 as it was. Clearing the auto-wait
      // field makes 0x0A and 0x0E read 0 afterwards.
      s.textSpeedWord = WithField(s.textSpeedWord, 0x00FFFFFFu, 0, v);
      s.configFlags &= ~kConfigAutoWaitMask;
      break;
    case 0x15:
      s.textSpeedWord = WithBit(s.textSpeedWord, 1u << 24, v);
      break;
    case 0x16:
      // With this bit set, confirming a choice item stops auto mode (StopAutoOnConfirm).
      s.textSpeedWord = WithBit(s.textSpeedWord, 1u << 25, v);
      break;
    case 0x17:
      s.activityOptions = WithBit(s.activityOptions, kActivityPauseInactive, v);
      break;
    case 0x18:
      s.activityOptions = WithBit(s.activityOptions, kActivityMuteInactive, v);
      break;
    case 0x19:
      s.voiceMinus2Volume = v;
      SetVoiceVolume(v, -2);
      break;
    case 0x1A:
      s.textSpeedWord = WithBit(s.textSpeedWord, 1u << 26, v);
      break;
    case 0x1B:
      s.messageOptionFlags = WithField(s.messageOptionFlags, 0xF00u, 8, v != 0 ? v & 0xF : 0);
      break;
    case 0x1C:
      s.soundEffectVolume[1] = v;
      SetSoundEffectGroupVolume(v, 1);
      break;
    case 0x1D:
      MessageLineFlags =
          static_cast<int32_t>(WithBit(static_cast<uint32_t>(MessageLineFlags), kMessageLineWaitForWindow, v));
      break;
    case 0x1E:
      s.messageOptionFlags = WithField(s.messageOptionFlags, 0xF000u, 12, v & 0xF);
      break;
    case 0x20:
      // StopVoicesAsTheOptionsSay reads this field when a click wait ends other than by skip or
      // auto: 1 and 2 stop the voice, each with its own first argument to StopVoice, and other
      // values let it play on.
      s.messageOptionFlags = WithField(s.messageOptionFlags, 0xF0u, 4, v & 0xF);
      break;
    default:  // 0x00 and 0x03 take a value and do nothing with it
      break;
  }
}

int32_t GetSystemValue(uint32_t nn) {
  const SystemSettings& s = GetSystemSettings();
  switch (nn) {
    case 0x00:
    case 0x03:
      return 1;
    case 0x01:
      // Full screen reads as the top bit alone, a negative number, so a script has to test for
      // nonzero and not for 1.
      return InFullScreen() ? static_cast<int32_t>(0x80000000u) : 0;
    case 0x04:
      return s.bgmVolume;
    case 0x05:
      return s.voiceVolume;
    case 0x06:
      return s.soundEffectVolume[0];
    case 0x07:
      return Bit(s.configFlags, kConfigVoicePanFollows);
    case 0x08:
      return Field(s.configFlags, kConfigVoicePanMask, kConfigVoicePanShift);
    case 0x09:
      return Field(s.configFlags, kConfigRevealPresetMask, kConfigRevealPresetShift);
    case 0x0A:
    case 0x0E:
      return Field(s.configFlags, kConfigAutoWaitMask, kConfigAutoWaitShift);
    case 0x0B:
      return CrossDuckMode(Field(s.configFlags, kConfigDuckModeMask, kConfigDuckModeShift));
    case 0x0C:
      return Bit(s.configFlags, kConfigEffectsOn);
    case 0x0D:
      return BgmDuckRatio2;
    case 0x0F:
      return Bit(s.messageOptionFlags, 0x1);
    case 0x10:
      return Bit(s.messageOptionFlags, 0x2);
    case 0x11:
      return s.movieVolume;
    case 0x12:
      return s.fullScreenMode;
    case 0x13:
      return s.revealSpeed;
    case 0x14:
      return Field(s.textSpeedWord, 0x00FFFFFFu, 0);
    case 0x15:
      return Bit(s.textSpeedWord, 1u << 24);
    case 0x16:
      return Bit(s.textSpeedWord, 1u << 25);
    case 0x17:
      return Bit(s.activityOptions, kActivityPauseInactive);
    case 0x18:
      return Bit(s.activityOptions, kActivityMuteInactive);
    case 0x19:
      return s.voiceMinus2Volume;
    case 0x1A:
      return Bit(s.textSpeedWord, 1u << 26);
    case 0x1B:
      return Field(s.messageOptionFlags, 0xF00u, 8);
    case 0x1C:
      return s.soundEffectVolume[1];
    case 0x1D:
      return Bit(static_cast<uint32_t>(MessageLineFlags), kMessageLineWaitForWindow);
    case 0x1E:
      return Field(s.messageOptionFlags, 0xF000u, 12);
    case 0x20:
      return Field(s.messageOptionFlags, 0xF0u, 4);
    default:  // 0x02 among them: the skip mode is read through its own query
      return 0;
  }
}

int32_t IsSkipping() { return (AdvanceModeFlags & kAdvanceSkipQueryBits) != 0 ? 1 : 0; }

int32_t IsAutoMode() { return (AdvanceModeFlags & kAdvanceAuto) != 0 ? 1 : 0; }

void StartAutoMode() {
  UpdateAutoMode(6, 0);
  // A zero delay makes StepClickWait compute a new one at its next untimed click wait in auto
  // mode. It is cleared after the update so that no earlier delay survives.
  AutoAdvanceDelay = 0;
}

void StopAutoMode() { UpdateAutoMode(5, 0); }

int32_t QueryLocalTime(uint32_t field) {
  platform::SYSTEMTIME t{};
  platform::GetLocalTime(&t);
  switch (field) {
    case 0: return t.wYear;
    case 1: return t.wMonth;
    case 2: return t.wDay;
    case 3: return t.wHour;
    case 4: return t.wMinute;
    case 5: return t.wSecond;
    default: return 0;
  }
}

// Hours take all the digits above the lowest four and may pass 99. For 123456 that is 12 hours,
// and (34 * 60 + 56) * 1000 = 2096000 milliseconds.
void SetPlayTimeDigits(int32_t v) {
  PlayTime& p = GetPlayTime1();
  int32_t minutes = (v / 100) % 100;
  int32_t seconds = v % 100;
  p.hours = v / 10000;
  p.milliseconds = static_cast<uint32_t>((minutes * 60 + seconds) * 1000);
}

bool QueryPlayTime(int32_t unit, int32_t form, int32_t* out) {
  const PlayTime& p = GetPlayTime1();
  int64_t ms = p.milliseconds;
  int64_t h = p.hours;
  // Has to come before the switch, because form indexes the tables below. On a false return *out
  // is left unwritten.
  if (form < 0 || form > 3) return false;
  int64_t r = 0;
  switch (unit) {
    case 0: {
      const int64_t by_form[] = {ms, ms % 1000, ms % 60000, ms};
      r = by_form[form];
      break;
    }
    case 1: {
      // With 50 hours and 2096000 ms the forms give 2096, 56, 2096 and 2 * 3600 + 2096 = 9296;
      // only form 3 counts the hours of the current day.
      const int64_t by_form[] = {ms / 1000, (ms / 1000) % 60, ms / 1000, (h % 24) * 3600 + ms / 1000};
      r = by_form[form];
      break;
    }
    case 2: {
      // The table has three entries, so form 3 must leave before it is indexed; the hours below
      // need the same guard.
      if (form == 3) return false;
      const int64_t by_form[] = {ms / 60000, ms / 60000, (h % 24) * 60 + ms / 60000};
      r = by_form[form];
      break;
    }
    case 3: {
      if (form == 3) return false;
      // Total hours, hour of the day and hour of the week: 200 gives 200, 8 and 32.
      const int64_t by_form[] = {h, h % 24, h % 168};
      r = by_form[form];
      break;
    }
    case 4:
      // Whole days, the same for all four accepted forms.
      r = h / 24;
      break;
    default:
      return false;
  }
  *out = static_cast<int32_t>(r);
  return true;
}

// Posted like a click on the window's own minimise command, so the script runs on before the
// window goes down.
void MinimiseMainWindow() { platform::PostMessage(MainWindow, platform::WM_SYSCOMMAND, platform::SC_MINIMIZE, 0); }

void BringMainWindowForward(int32_t v) {
  // The window after ours in the window order belongs to another program, which this
  // platform does not let us raise; the request for it does nothing.
  if (v != 0) platform::SetForegroundWindow(MainWindow);
}

void ShowMainWindow(int32_t v) { platform::ShowWindow(MainWindow, v != 0 ? platform::SW_SHOW : platform::SW_HIDE); }

void SetMainWindowCaption(const char* text) { platform::SetWindowText(MainWindow, text != nullptr ? text : ""); }

}  // namespace kirto
