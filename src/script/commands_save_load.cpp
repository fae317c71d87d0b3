// The save, load, slot and thumbnail commands (family 0x0103): saving the current image to
// a slot, loading one with its music and effects, the slot queries and the texts of a
// slot's title, date and time.
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "common/game_folder.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "graphics/scene/pixel_buffer.h"
#include "save/system_file.h"
#include "script/call_stack.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/save_image.h"
#include "script/scenario.h"
#include "script/script_lists.h"
#include "script/sound_commands.h"
#include "script/system_menu.h"
#include "text/text_box.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

// Carries out slot commands through one dispatcher, SaveLoadCommand, which picks a case by opcode
// and hands the operands to the slot functions. The commands that write text share one path: they
// read a slot's core block or file time, a helper turns a mode number and the values into a list
// of pieces, and WritePieces prints the list into a text box. Queries answer through
// ResultRegister. Loading is the case that does not simply go on to the next instruction:
// LoadCommand returns the offset in the scenario at which the loaded game resumes. Thumbnails
// become graphic objects on a layer that follows UiLevel.
constexpr uint32_t kMessageCommandWord = 0x80000307;
// The group motion, snow, rain and falling sprites.
constexpr int32_t kRestartAllEffects = 0xF;

// Shift-JIS texts of the date and time forms.
constexpr const char kYear[] = "\x94\x4E";
constexpr const char kMonth[] = "\x8C\x8E";
constexpr const char kDay[] = "\x93\xFA";
constexpr const char kDayCount[] = "\x93\xFA\x96\xDA";
constexpr const char kSlash[] = "\x81\x5E";
constexpr const char kHour[] = "\x8E\x9E";
constexpr const char kMinute[] = "\x95\xAA";
constexpr const char kSecond[] = "\x95\x62";
constexpr const char kMorning[] = "\x8C\xDF\x91\x4F";
constexpr const char kAfternoon[] = "\x8C\xDF\x8C\xE3";
constexpr const char kColon[] = "\x81\x46";
constexpr const char kAm[] = "\x82\x60\x82\x6C";
constexpr const char kPm[] = "\x82\x6F\x82\x6C";
constexpr const char kWeekdaySuffix[] = "\x97\x6A";
// Indexed directly by a saved weekday word, so the order is part of the save data's meaning; the
// caller checks for 0 to 6 first.
constexpr const char* kWeekdays[7] = {"\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85", "\x96\xD8", "\x8B\xE0", "\x93\x79"};
// Indexed by the seventh user word in time mode 40, which checks for 0 to 5 before the lookup.
constexpr const char* kTimesOfDay[6] = {"\x91\x81\x92\xA9", "\x92\xA9", "\x92\x8B", "\x97\x5B\x95\xFB", "\x96\xE9",
                                        "\x90\x5B\x96\xE9"};

// One piece of a date or time text: a text, or a number (width 0 plain, else zero-padded).
struct Piece {
  // A non-null text decides the kind of piece; value and width count only when it is null.
  const char* text = nullptr;
  int32_t value = 0;
  int32_t width = 0;
};
Piece T(const char* text) { return Piece{text, 0, 0}; }
Piece N(int32_t value, int32_t width = 0) { return Piece{nullptr, value, width}; }

// Prints the pieces one after another from the given column and row, relying on each put to carry
// the cursor on. A missing box or an empty list returns before the cursor is set, so an unknown
// mode, which yields an empty list, leaves the box untouched.
void WritePieces(int32_t box_id, int32_t column, int32_t row, const std::vector<Piece>& pieces) {
  TextBox* box = FindTextBox(box_id);
  if (box == nullptr || pieces.empty()) return;
  SetTextBoxCursor(box, column, row);
  for (const Piece& p : pieces) {
    if (p.text != nullptr)
      PutTextBoxString(box, p.text, 0);
    else if (p.width == 0)
      PutTextBoxNumber(box, p.value, 0);
    else
      PutTextBoxNumberPadded(box, p.value, p.width, 0);
  }
}

// Numbers here are unpadded, unlike the file dates: 2024, 3, 5 in mode 10 gives 2024, 3 and 5 with
// slashes between. Modes from 10 up are the slash forms, and an unknown mode gives an empty list.
std::vector<Piece> UserDatePieces(int32_t mode, int32_t y, int32_t m, int32_t d) {
  switch (mode) {
    case 0: return {N(y), T(kYear), N(m), T(kMonth), N(d), T(kDay)};
    case 1: return {N(m), T(kMonth), N(d), T(kDay)};
    case 2: return {N(d), T(kDay)};
    case 3: return {N(d), T(kDayCount)};
    case 10: return {N(y), T(kSlash), N(m), T(kSlash), N(d)};
    case 11: return {N(m), T(kSlash), N(d)};
    case 12: return {N(d)};
    default: return {};
  }
}

// Pads the month and day to two digits, so 2024, 3, 5 in mode 10 gives 2024, 03 and 05 with
// slashes between. The mode numbers do not match those of UserDatePieces: mode 1 here still has a
// year, there it starts at the month.
std::vector<Piece> FileDatePieces(int32_t mode, int32_t y, int32_t m, int32_t d) {
  switch (mode) {
    case 0: return {N(y, 4), T(kYear), N(m, 2), T(kMonth), N(d, 2), T(kDay)};
    // The remainder keeps the last two digits of the year, so 2024 prints as 24 and 2005 as 05.
    case 1: return {N(y % 100, 2), T(kYear), N(m, 2), T(kMonth), N(d, 2), T(kDay)};
    case 2: return {N(m, 2), T(kMonth), N(d, 2), T(kDay)};
    case 10: return {N(y, 4), T(kSlash), N(m, 2), T(kSlash), N(d, 2)};
    case 11: return {N(y % 100, 2), T(kSlash), N(m, 2), T(kSlash), N(d, 2)};
    case 12: return {N(m, 2), T(kSlash), N(d, 2)};
    default: return {};
  }
}

// all_modes: the user-word time command, which knows the hour-only and time-of-day forms.
std::vector<Piece> TimePieces(int32_t mode, int32_t h, int32_t m, int32_t s, bool all_modes, int32_t word7) {
  bool pm = h >= 12;
  // The half-day clock runs from 0 to 11: hour 15 becomes 3, and both midnight and noon become 00,
  // told apart only by the morning or afternoon text.
  int32_t h12 = pm ? h - 12 : h;
  const char* jp = pm ? kAfternoon : kMorning;
  const char* en = pm ? kPm : kAm;
  switch (mode) {
    case 0: return {N(h, 2), T(kHour), N(m, 2), T(kMinute), N(s, 2), T(kSecond)};
    case 1: return {N(h, 2), T(kHour), N(m, 2), T(kMinute)};
    case 10: return {T(jp), N(h12, 2), T(kHour), N(m, 2), T(kMinute), N(s, 2), T(kSecond)};
    case 11: return {T(jp), N(h12, 2), T(kHour), N(m, 2), T(kMinute)};
    case 20: return {N(h, 2), T(kColon), N(m, 2), T(kColon), N(s, 2)};
    case 21: return {N(h, 2), T(kColon), N(m, 2)};
    case 30: return {T(en), N(h12, 2), T(kColon), N(m, 2), T(kColon), N(s, 2)};
    case 31: return {T(en), N(h12, 2), T(kColon), N(m, 2)};
    default: break;
  }
  // The modes below are for the user-word command alone; for a file time they give an empty list,
  // and nothing is written.
  if (!all_modes) return {};
  switch (mode) {
    case 2: return {N(h, 2), T(kHour)};
    case 12: return {T(jp), N(h12, 2), T(kHour)};
    case 13: return {T(jp)};
    case 22: return {N(h, 2)};
    case 32: return {T(en), N(h12, 2)};
    case 33: return {T(en)};
    // Uses word7 alone and ignores the clock values: 0 to 5 pick a time-of-day text, 10 and 11 the
    // morning and afternoon texts, and other values write nothing.
    case 40:
      if (word7 >= 0 && word7 <= 5) return {T(kTimesOfDay[word7])};
      if (word7 == 10) return {T(kMorning)};
      if (word7 == 11) return {T(kAfternoon)};
      return {};
    default: return {};
  }
}

// Returns the offset to run next: the instruction after this one when the load fails, else the
// saved text's instruction, or the target of call_offset when one is given and can be entered.
uint32_t LoadCommand(Command& c, uint32_t call_offset) {
  int32_t slot = c.args[0];
  // The whole slot is checked before anything is cleared: a damaged or newer save ends
  // the program with its message and leaves the game as it was.
  if (!IsSlotLoadable(slot)) {
    WaitState = kWaitSaveTooNew;
    return c.next;
  }
  // The lists are emptied and set up again before LoadSlot runs, so a failure from here on, unlike
  // one in the check above, comes after they have been cleared.
  FreeScriptLists();
  InitScriptLists();
  if (!LoadSlot(slot)) {
    WaitState = kWaitSaveTooNew;
    return c.next;
  }
  // Set before the call frame is pushed below, so that frame records level 0 and not the level the
  // load command was given on.
  UiLevel = 0;
  EffectFlags = RestartEffectsAfterLoad(kRestartAllEffects, 0);
  RestartSoundAfterLoad();
  // The call stack the menu nested on is the save's now; the next show with texts brings
  // the window back.
  MarkSystemMenuClosed();
  SetMessageWindowShownAtHide(true);
  // The save names its place by text id, not by code offset, so the id is looked up in the
  // scenario to get the offset.
  uint32_t line = FindInstructionById(CurrentSaveTextId());
  if (call_offset != 0) {
    // The called code runs first, with the resume offset kept in the pushed frame. If the target
    // is rejected or the frame cannot be pushed, the load still stands and play resumes at the
    // saved text.
    uint32_t target = CheckedCodeTarget(call_offset);
    if (target != 0 && PushCallFrame(static_cast<int32_t>(line), 0, 0, UiLevel)) return target;
  }
  return line;
}

// Each UI level spans 40 layers and thumbnails sit at the 30th of their level: level 0 gives 30,
// level 2 gives 110.
int32_t ThumbnailLayer() { return UiLevel * 40 + 30; }

uint32_t AddThumbnailObject(int32_t id, int32_t slot) {
  std::string name = GetThumbnailFileName(slot);
  if (name.empty()) return 0;
  // The bare name: the graphic cache looks for ".gra" files in the save folder itself.
  GraphicObject* o = AddObjectAtLayer(name.c_str(), 0, static_cast<uint32_t>(id), ThumbnailLayer());
  return o != nullptr ? o->id : 0;
}

// Stands in for a missing thumbnail with an object of all-zero pixels at the set thumbnail size,
// so a menu still gets an object under that id. Without a positive width and height there is
// nothing to build and the result is 0.
uint32_t AddEmptyThumbnail(int32_t id) {
  int32_t w = GetThumbnailWidth(), h = GetThumbnailHeight();
  if (w <= 0 || h <= 0) return 0;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  return AddObjectFromPixels(pixels.data(), w, h, ThumbnailLayer(), static_cast<uint32_t>(id));
}

// The object's pixels behind a thumbnail header. The header gives the object's own size,
// so that the file always reads back whole, whatever the thumbnail size is set to.
int WriteSlotThumbnail(int32_t id, int32_t slot) {
  GraphicObject* o = FindObjectById(static_cast<uint32_t>(id));
  std::string name = GetThumbnailFileName(slot);
  // An object may exist without a graphic, so both are checked before the size is read; 0 reports
  // that nothing was written.
  if (o == nullptr || o->graphic == nullptr || name.empty()) return 0;
  uint8_t header[16];
  GetThumbnailHeader(header);
  // Bytes 8 to 15 of the common header are overwritten, width first, as little-endian words: a
  // width of 320 is stored as 40 01 00 00 in hex.
  StoreLe32(header + 8, static_cast<uint32_t>(o->graphic->width));
  StoreLe32(header + 12, static_cast<uint32_t>(o->graphic->height));
  // Folder and name are joined with nothing between them, so SaveFolder has to end in its
  // separator.
  std::string path = std::string(SaveFolder) + name;
  return WriteObjectPixels(o, path.c_str(), header, sizeof header);
}

// Finds the message a slot was saved at and writes its name and its text, each to its own box,
// column and row. The texts come from the scenario, not from the save, which only supplies the id.
void WriteSlotText(const Command& c) {
  SaveCoreBlock core;
  if (!ReadSlotCore(c.args[0], &core)) return;
  uint32_t at = FindInstructionById(core.saveTextId);
  // The id must lead to a message instruction before its words are read as text offsets; on
  // another kind of instruction the words would mean something else.
  if (at == 0 || ReadCodeWord(at) != kMessageCommandWord) return;
  // The words are read straight from the code without decoding. An offset of 0 means that part is
  // absent, so narration without a name leaves the name's box alone.
  uint32_t name = ReadCodeWord(at + 8), text = ReadCodeWord(at + 12);
  if (name != 0) WritePieces(c.args[1], c.args[2], c.args[3], {T(GetPoolText(static_cast<int32_t>(name)))});
  if (text != 0) WritePieces(c.args[4], c.args[5], c.args[6], {T(GetPoolText(static_cast<int32_t>(text)))});
}

}  // namespace

uint32_t SaveLoadCommand(Command& c) {
  const int32_t* a = c.args;
  SaveCoreBlock core;
  platform::SYSTEMTIME time{};
  switch (c.opcode) {
    case kOpSaveSlot: SaveSlot(a[0]); break;
    case kOpLoadSlot: return LoadCommand(c, 0);
    // The call target is taken raw because it is a code offset, not a value to decode; LoadCommand
    // checks it after the load.
    case kOpLoadSlotAndCall: return LoadCommand(c, c.Raw(1));
    case kOpSlotExists: ResultRegister = SlotExists(a[0]); break;
    case kOpNewestSlot: ResultRegister = NewestSlot(); break;
    case kOpAddSlotThumbnailAt: {
      uint32_t id = AddThumbnailObject(a[0], a[1]);
      ResultRegister = static_cast<int32_t>(id);
      if (id != 0) SetObjectPosition(FindObjectById(id), static_cast<float>(a[2]), static_cast<float>(a[3]), 0);
      break;
    }
    case kOpWriteSlotTitle:
      if (ReadSlotCore(a[0], &core)) WritePieces(a[1], a[2], a[3], {T(core.stringBuffer)});
      break;
    case kOpWriteSlotUserDate:
      if (ReadSlotCore(a[0], &core))
        WritePieces(a[1], a[2], a[3], UserDatePieces(a[4], core.userWords[0], core.userWords[1], core.userWords[2]));
      break;
    case kOpWriteSlotFileDate:
      if (GetSlotFileTime(a[0], &time)) WritePieces(a[1], a[2], a[3], FileDatePieces(a[4], time.wYear, time.wMonth, time.wDay));
      break;
    case kOpWriteSlotFileTime:
      if (GetSlotFileTime(a[0], &time))
        WritePieces(a[1], a[2], a[3], TimePieces(a[4], time.wHour, time.wMinute, time.wSecond, false, 0));
      break;
    case kOpSetThumbnailSize: SetThumbnailSize(a[0], a[1]); break;
    case kOpReadSlotVariables:
      // Takes only variable table 1 from the save and overwrites the live table with it; the rest
      // of the running game stays as it is.
      if (ReadSlotCore(a[0], &core)) std::copy(core.table1.begin(), core.table1.end(), GetVariableTable(1)->begin());
      break;
    case kOpWriteSlotUserWeekday:
      // Modes 0 and 1 write the same text, and other modes write nothing.
      if (ReadSlotCore(a[0], &core) && (a[4] == 0 || a[4] == 1)) {
        int32_t w = core.userWords[3];
        if (w >= 0 && w <= 6)
          WritePieces(a[1], a[2], a[3], {T(kWeekdays[w]), T(kWeekdaySuffix)});
        else
          WritePieces(a[1], a[2], a[3], {T(kWeekdaySuffix)});
      }
      break;
    case kOpWriteSlotUserTime:
      // The seventh user word is passed twice, as the seconds and as the time-of-day choice; the
      // mode decides which meaning counts. With 10 in it, mode 0 prints ten seconds and mode 40
      // the morning text.
      if (ReadSlotCore(a[0], &core))
        WritePieces(a[1], a[2], a[3],
                    TimePieces(a[4], core.userWords[4], core.userWords[5], core.userWords[6], true, core.userWords[6]));
      break;
    case kOpSavePoint: BuildSaveImage(a[0]); break;
    case kOpWriteSlotText: WriteSlotText(c); break;
    case kOpWriteSystemFile: WriteSystemFile(); break;
    case kOpWriteSlotThumbnail: ResultRegister = WriteSlotThumbnail(a[0], a[1]); break;
    case kOpAddSlotThumbnail: {
      uint32_t id = AddThumbnailObject(a[0], a[1]);
      if (id == 0) id = AddEmptyThumbnail(a[0]);
      ResultRegister = static_cast<int32_t>(id);
      break;
    }
    case kOpAddSlotThumbnailWithMode: {
      uint32_t id = AddThumbnailObject(a[0], a[1]);
      if (id == 0 && a[2] == 0) id = AddEmptyThumbnail(a[0]);
      ResultRegister = static_cast<int32_t>(id);
      break;
    }
    case kOpCopySlot: ResultRegister = CopySlot(a[0], a[1]); break;
    case kOpDeleteSlot: ResultRegister = DeleteSlot(a[0]); break;
    case kOpNewestSlotInRange: ResultRegister = NewestSlotInRange(a[0], a[1]); break;
    case kOpDeleteSlotThumbnail: ResultRegister = DeleteSlotThumbnail(a[0]); break;
    case kOpSlotUserWord1:
    case kOpSlotUserWord2:
    case kOpSlotUserWord3:
    case kOpSlotUserWord4:
    case kOpSlotUserWord5:
    case kOpSlotUserWord6:
    case kOpSlotUserWord7:
      // The opcode's second byte selects the word: 0x20 gives index 0 and 0x23 index 3. An
      // unreadable slot leaves ResultRegister at its old value, unlike the file time queries
      // below, which set 0.
      if (ReadSlotCore(a[0], &core)) ResultRegister = core.userWords[(c.opcode >> 8 & 0xFF) - 0x20];
      break;
    case kOpSlotFileYear:
    case kOpSlotFileMonth:
    case kOpSlotFileDay:
    case kOpSlotFileHour:
    case kOpSlotFileMinute:
    case kOpSlotFileSecond: {
      if (!GetSlotFileTime(a[0], &time)) {
        ResultRegister = 0;
        break;
      }
      // The 0 at index 3 is a filler that keeps the fields in step with the opcode byte: 0x32
      // gives the day and 0x34 the hour.
      const uint16_t fields[7] = {time.wYear, time.wMonth, time.wDay, 0, time.wHour, time.wMinute, time.wSecond};
      ResultRegister = fields[(c.opcode >> 8 & 0xFF) - 0x30];
      break;
    }
    case kOpClearScreenBusy: ClearScreenBusy(); break;
    case kOpSetScreenBusy: SetScreenBusy(); break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
