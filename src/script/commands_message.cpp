// The message commands (family 0x8000): the message windows' boxes, the click wait with an
// icon, and the message line that carries the story text through the text boxes, the
// backlog, the read-text flags, the skip and auto modes, the voice and its wait.
#include <cstring>
#include <string>

#include "files/definition_text.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "save/named_volume.h"
#include "save/system_file.h"
#include "save/system_settings.h"
#include "script/advance_modes.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/save_image.h"
#include "script/scenario.h"
#include "script/script_lists.h"
#include "script/system_menu.h"
#include "script/system_values.h"
#include "script/waits.h"
#include "sound/sound_thread.h"
#include "text/text_box.h"
#include "ui/backlog.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

constexpr int32_t kMessageWindows = 5;
constexpr int32_t kLevelLayerBand = 40;
// Bits 16 to 23 of the line's flags operand hold the wait kind: flags 0x00030000 give 3 after the
// shift. The backlog-only bit, 25, lies outside this mask, so the two are tested independently.
constexpr uint32_t kLineWaitMask = 0x00FF0000u;
constexpr int kLineWaitShift = 16;
constexpr uint32_t kLineBacklogOnly = 1u << 25;
// This bit and the next are tested in MessageLineFlags, which outlives a single line, not in the
// flags operand the line itself carries.
constexpr int32_t kLineFlagContinuation = 0x1;
constexpr int32_t kLineFlagAwaitWindow = 0x100;
constexpr uint32_t kOptionStopSkipOnUnread = 0x100;
constexpr int32_t kCharacterLayer = 4;
constexpr int32_t kVoiceTail = 200;

// Must pass before a window number indexes MessageNameBox or MessageTextBox; the number comes
// straight from a script operand.
bool ValidWindow(int32_t w) { return w >= 0 && w < kMessageWindows; }

// A text the pool does not give becomes an empty string, so callers need only test empty() and
// never hold a null.
std::string Text(uint32_t offset) {
  const char* t = GetPoolText(static_cast<int32_t>(offset));
  return t != nullptr ? std::string(t) : std::string();
}

// True only when no reveal preset bit is set and the speed is 0; a preset alone is enough to make
// the text reveal over time.
bool InstantText() {
  const SystemSettings& s = GetSystemSettings();
  return (s.configFlags & kConfigRevealPresetMask) == 0 && s.revealSpeed == 0;
}

// A negative result counts as 0, so it cannot lower the sum that ScheduleAutoAdvance later
// receives.
int Written(TextBox* box, const char* text) {
  int n = PutTextBoxString(box, text, 1);
  return n > 0 ? n : 0;
}

// The line's text written into its box and shown, or the box hidden for an empty text; the
// characters written.
int WriteOrHide(TextBox* box, const std::string& text) {
  if (text.empty()) {
    SetTextBoxVisible(box, 0);
    return 0;
  }
  const int count = Written(box, text.c_str());
  SetTextBoxVisible(box, 1);
  return count;
}

// -1 marks a missing box in a backlog entry, because 0 is a usable box id.
int32_t BoxIdOrNone(TextBox* box) { return box != nullptr ? box->id : -1; }

void ClearAllMessageBoxes() {
  for (int32_t w = 0; w < kMessageWindows; ++w) {
    ClearTextBox(FindTextBox(MessageNameBox[w]));
    ClearTextBox(FindTextBox(MessageTextBox[w]));
  }
}

void ClearAllNameBoxes() {
  for (int32_t w = 0; w < kMessageWindows; ++w) ClearTextBox(FindTextBox(MessageNameBox[w]));
}

// The voice of a line; its length in ms with the tail, 0 when none played.
uint32_t PlayLineVoice(const char* voice, const std::string& name) {
  if (voice == nullptr) return 0;
  // The speaker's entry of the named volume table scales the voice volume.
  int32_t voice_id = -1;
  // One lookup gives both the volume scale and the voice id. A scale of 0 returns before the
  // switch below, so a muted speaker's line leaves an earlier voice playing.
  int32_t named = LookupNamedVolumeByPrefix(voice, &voice_id);
  if (named == 0) return 0;
  const SystemSettings& s = GetSystemSettings();
  // Bits 12 to 15 choose what happens to the voice still playing: 1 and 2 stop it with different
  // arguments, any other value leaves it alone.
  switch ((s.messageOptionFlags >> 12) & 0xF) {
    case 1: StopVoice(0, -1); break;
    case 2: StopVoice(1000, -1); break;
    default: break;
  }
  // The scale is in ten-thousandths: a voice volume of 8000 with an entry of 5000 gives 4000. The
  // product is taken in 64 bits so that it cannot overflow before the division.
  int32_t volume = static_cast<int32_t>(static_cast<int64_t>(s.voiceVolume) * named / 10000);
  int32_t pan = static_cast<int32_t>((s.configFlags & kConfigVoicePanMask) >> kConfigVoicePanShift);
  // The configured pan stays in force when the line has no name or no object on the character
  // layer bears it.
  if ((s.configFlags & kConfigVoicePanFollows) && !name.empty()) {
    if (GraphicObject* o = FindObjectByLayerAndName(kCharacterLayer, name.c_str())) pan = GetObjectScreenZone(o);
  }
  int32_t length = PlayVoice(voice, pan, voice_id, volume);
  // The tail is added only to a voice that played: 1500 ms gives 1700, while a length of 0 or less
  // stays 0 and does not turn into a bare 200.
  return length > 0 ? static_cast<uint32_t>(length + kVoiceTail) : 0;
}

void ClickWaitWithoutTimeOut() {
  LevelWaitStart.Set(UiLevel, GetFrameTime());
  LevelWaitLength.Set(UiLevel, 0xFFFFFFFFu);
}

// The wait the line's flags choose; the line's backlog entry is committed when it ends.
void LineWait(uint32_t flags, TextBox* text_box, bool continuation) {
  const bool instant = InstantText();
  // Kinds above 3 match no case and leave WaitState as it was.
  switch ((flags & kLineWaitMask) >> kLineWaitShift) {
    case 0:
      // This kind never stops for the player, so the entry is committed here, before the script
      // runs on.
      CommitLatestBacklogEntry();
      FinishAllTextReveals();
      WaitState = kWaitRedrawThenRun;
      break;
    case 1:
      FinishAllTextReveals();
      WaitState = kWaitRevealThenClick;
      break;
    case 2:
      // With instant text there is no reveal whose end could be awaited, so this kind then acts
      // exactly as kind 0.
      if (instant) {
        CommitLatestBacklogEntry();
        FinishAllTextReveals();
        WaitState = kWaitRedrawThenRun;
      } else {
        StartTextReveal(text_box);
        WaitState = kWaitRevealEnd;
      }
      break;
    case 3:
      if (!instant) StartTextReveal(text_box);
      // With instant text no reveal is started, and only an added text sets the icon here; a new
      // message does not.
      if (instant && continuation && HasClickWaitIcon()) SetClickWaitIcon(1);
      WaitState = kWaitRevealThenClick;
      break;
    default: break;
  }
}

// Both early returns below give c.pc, so the same instruction runs again later. Anything with a
// lasting effect, such as backlog entries, read marks or voices, must stay after them or it would
// happen once per retry.
uint32_t MessageLine(Command& c) {
  // The backlog screen's idle program runs meanwhile; the line waits a frame and tries again
  // (run again at once, it would spin the interpreter for ever).
  if (IsSystemMenuOpen()) {
    WaitState = kWaitRedrawThenRun;
    return c.pc;
  }
  if ((MessageLineFlags & kLineFlagAwaitWindow) && !ShowMessageLayer(0, 0, 1)) {
    ShowMessageLayer(1, 0, 0);
    WaitState = kWaitMessageWindowOpen;
    return c.pc;
  }
  // Operands: 0 voice, 1 name, 2 text, 3 text id, 4 flags, 5 window. MessageContinuation has no
  // text id, so its flags and window sit one place earlier.
  const int32_t w = c.args[5];
  if (!ValidWindow(w)) return c.next;
  const int32_t text_id = c.args[3];
  const uint32_t flags = c.Raw(4);
  const std::string name = Text(c.Raw(1));
  const std::string text = Text(c.Raw(2));
  BuildSaveImage(text_id);
  const char* voice = c.Raw(0) != 0 ? GetFileNameEntry(c.args[0]) : nullptr;
  const std::string voice_name = voice != nullptr ? voice : "";
  // Null is kept apart from an empty name: PlayLineVoice and the backlog take null as no voice.
  const char* voice_or_none = voice != nullptr ? voice_name.c_str() : nullptr;
  // The name operand may carry two parts: part 1 is what the player sees, part 2 is the key for
  // LookupNamedValue.
  const std::string shown = name.empty() ? std::string() : std::string(SplitAtNameMark(name.c_str(), 1));
  const std::string key = name.empty() ? std::string() : std::string(SplitAtNameMark(name.c_str(), 2));
  const int32_t value = name.empty() ? 0 : LookupNamedValue(key.c_str());
  TextBox* name_box = FindTextBox(MessageNameBox[w]);
  TextBox* text_box = FindTextBox(MessageTextBox[w]);
  int count = 0;

  if (MessageLineFlags & kLineFlagContinuation) {
    if (text_box == nullptr) return c.next;
    // Text already in the box is kept and the line starts below it; a cursor still at 0 needs no
    // break, which would leave an empty first row.
    if (GetTextBoxCursor(text_box) != 0) TextBoxNewLine(text_box);
    MarkTextBoxStart(text_box);
    if (!name.empty()) count += Written(text_box, shown.c_str());
    if (!text.empty()) count += Written(text_box, text.c_str());
    // -1: no name box, as every other entry says it (0 is a real box id).
    AddBacklogEntry(-1, value, MessageTextBox[w], voice_or_none, 1);
    SetTextBoxVisible(text_box, 1);
  } else if (flags & kLineBacklogOnly) {
    // This form only records the line: the boxes are written while hidden and without sprites,
    // then the entry is added and committed at once, since no wait follows to do it. It returns
    // before the voice, the read mark and the skip mode are touched.
    ClearAllMessageBoxes();
    auto write_hidden = [](TextBox* box, const std::string& s) {
      if (box == nullptr || s.empty()) return;
      SetTextBoxVisible(box, 0);
      SetTextBoxFlags(box, GetTextBoxFlags(box) | kTextBoxNoSprites);
      PutTextBoxString(box, s.c_str(), 1);
      SetTextBoxFlags(box, GetTextBoxFlags(box) & ~kTextBoxNoSprites);
    };
    write_hidden(name_box, shown);
    write_hidden(text_box, text);
    AddBacklogEntry(name.empty() ? -1 : BoxIdOrNone(name_box), value, text.empty() ? -1 : BoxIdOrNone(text_box),
                    voice_or_none, 0);
    CommitLatestBacklogEntry();
    return c.next;
  } else {
    // All five windows are cleared, not just window w, so a line that changes window leaves no old
    // text in the previous one.
    ClearAllMessageBoxes();
    if (name_box != nullptr) {
      if (!name.empty()) {
        PutTextBoxString(name_box, shown.c_str(), 1);
        SetTextBoxVisible(name_box, 1);
      } else {
        SetTextBoxVisible(name_box, 0);
      }
    }
    // Only the text counts here; the name has its own box. In the continuation branch the name is
    // written into the text box and is counted too.
    if (text_box != nullptr) count = WriteOrHide(text_box, text);
    AddBacklogEntry(name.empty() ? -1 : BoxIdOrNone(name_box), value, text.empty() ? -1 : BoxIdOrNone(text_box),
                    voice_or_none, 0);
  }

  ShowMessageLayer(1, 0, 0);
  const SystemSettings& s = GetSystemSettings();
  // The read state must be tested before MarkTextRead below, or each line would pass as already
  // read on its first showing.
  if (IsTextRead(text_id)) {
    UpdateSkipMode(10, 0);
  } else {
    if (s.messageOptionFlags & kOptionStopSkipOnUnread) {
      UpdateSkipMode(9, 1);
      UpdateSkipMode(8, 0);
    } else {
      UpdateSkipMode(9, 0);
    }
    MarkTextRead(text_id);
  }
  const uint32_t voice_length = PlayLineVoice(voice_or_none, name);
  if (IsAutoOn(AdvanceModeFlags)) {
    ScheduleAutoAdvance(kScheduleNewMessage, voice_length, static_cast<uint32_t>(count));
  } else {
    ClickWaitWithoutTimeOut();
  }
  LineWait(flags, text_box, false);
  return c.next;
}

// Adds to the message already on display: the latest backlog entry is extended instead of a new
// one made, the text box is not cleared, and no save image, read mark or skip update is made.
uint32_t MessageContinuation(Command& c) {
  const int32_t w = c.args[4];
  if (!ValidWindow(w)) return c.next;
  const uint32_t flags = c.Raw(3);
  const std::string name = Text(c.Raw(1));
  const std::string text = Text(c.Raw(2));
  const char* voice = c.Raw(0) != 0 ? GetFileNameEntry(c.args[0]) : nullptr;
  const std::string voice_name = voice != nullptr ? voice : "";
  const char* voice_or_none = voice != nullptr ? voice_name.c_str() : nullptr;
  TextBox* name_box = FindTextBox(MessageNameBox[w]);
  TextBox* text_box = FindTextBox(MessageTextBox[w]);
  int count = 0;
  if (MessageLineFlags & kLineFlagContinuation) {
    if (text_box == nullptr) return c.next;
    // The whole name, unsplit: this form writes what the scenario gave.
    if (!name.empty()) count += Written(text_box, name.c_str());
    if (!text.empty()) count += Written(text_box, text.c_str());
    AppendLatestBacklogEntry(-1, MessageTextBox[w], voice_or_none, 1);
    SetTextBoxVisible(text_box, 1);
  } else {
    // A new name replaces the names of all windows, while an empty one only hides this window's
    // name box.
    if (!name.empty()) {
      ClearAllNameBoxes();
      if (name_box != nullptr) {
        PutTextBoxString(name_box, SplitAtNameMark(name.c_str(), 1), 1);
        SetTextBoxVisible(name_box, 1);
      }
    } else {
      SetTextBoxVisible(name_box, 0);
    }
    if (text_box != nullptr) count = WriteOrHide(text_box, text);
    AppendLatestBacklogEntry(name.empty() ? -1 : BoxIdOrNone(name_box), text.empty() ? -1 : BoxIdOrNone(text_box),
                             voice_or_none, 0);
  }
  ShowMessageLayer(1, 0, 0);
  const uint32_t voice_length = PlayLineVoice(voice_or_none, name);
  if (IsAutoOn(AdvanceModeFlags)) {
    ScheduleAutoAdvance(kScheduleAddedText, voice_length, static_cast<uint32_t>(count));
  } else {
    ClickWaitWithoutTimeOut();
  }
  LineWait(flags, text_box, true);
  return c.next;
}

// The click-wait icon of the mode as an object of the level's layers.
void AddMessageIcon() {
  const SystemSettings& s = GetSystemSettings();
  int32_t id = -1;
  // The auto icon needs both auto mode and an id other than -1; otherwise the normal click icon
  // serves, and AutoAdvanceDelay is left unchanged.
  if (IsAutoOn(AdvanceModeFlags) && s.autoClickIconId != -1) {
    id = s.autoClickIconId;
    AutoAdvanceDelay = 0;
  } else {
    id = s.clickIconId;
  }
  if (id == -1) return;
  // The icon goes on the first layer of the level's band, so level 2 puts it on layer 80. Without
  // a file name no object is added, but the caller still waits for the click.
  if (const char* file = GetFileNameEntry(id)) AddObject(file, -1, 0, UiLevel * kLevelLayerBand);
}

}  // namespace

uint32_t MessageCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpSetMessageBoxes:
      // Nothing outside the five windows' tables is touched.
      if (ValidWindow(a[0])) {
        // Only the ids are stored; each line looks the boxes up again with FindTextBox.
        MessageNameBox[a[0]] = a[1];
        MessageTextBox[a[0]] = a[2];
      }
      break;
    case kOpMessageClickWait:
      LevelWaitStart.Set(UiLevel, GetFrameTime());
      // An operand of -1 becomes 0xFFFFFFFF, the same length ClickWaitWithoutTimeOut sets.
      LevelWaitLength.Set(UiLevel, static_cast<uint32_t>(a[0]));
      AddMessageIcon();
      WaitState = kWaitClick;
      break;
    // The line's own return value must be passed on, because it may be c.pc to run the instruction
    // again.
    case kOpMessage: return MessageLine(c);
    case kOpMessageWithFlags: return MessageContinuation(c);
    default: break;
  }
  return c.next;
}

}  // namespace kirto
