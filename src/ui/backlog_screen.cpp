/*
 * Shows the committed backlog lines as a column stacked upwards from the newest, and lets the
 * player scroll it and press buttons on a line. OpenBacklogScreen numbers the entries, creates the
 * background and calls LayoutBacklogScreen, which binds visible lines to slots by serial and runs
 * again for a new scroll offset. A slot owns its line's renderer, graphics and buttons until
 * EmptySlot releases them. SelectBacklogButton stores the pick that the getters at the end read.
 * The settings are file-wide, and MeasureBacklogHeight uses them as soon as a line is added, long
 * before the screen opens.
 */
#include "ui/backlog_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "common/byte_io.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "platform/sjis.h"
#include "save/named_volume.h"
#include "text/text_box.h"
#include "text/text_renderer.h"
#include "text/text_snapshot.h"
#include "ui/backlog.h"
#include "ui/button_set.h"

namespace kirto {
namespace {

// Level n owns the layers from 40n to 40n + 39, so the offsets below must stay under 40: at level
// 2 the overlay lies on layer 115.
constexpr int32_t kLayersPerLevel = 40;
constexpr int32_t kNameGraphicLayer = 23;
constexpr int32_t kOverlayLayer = 35;
// The column runs from this top to this bottom of the 640-pixel screen.
constexpr float kColumnTop = 45.0f;
constexpr float kColumnBottom = 595.0f;
// Equals what the column leaves free of the 640 pixels, 45 above and 45 below. The total
// OpenBacklogScreen returns, less 640, is therefore how far the lines' heights exceed the column.
constexpr int32_t kHeightPadding = 90;
constexpr int32_t kMaxLineHeight = 1 << 16;
constexpr uint32_t kFixedHeightFlags = 0x80000000u | 0x100000u;
constexpr int32_t kPositionTopLeft = 0;

// As the code below uses them: word 0 is the left edge and 1 the right; 2 to 6 are the text's
// pitch, line pitch, size, style and colour, and 8 to 12 the same for the name; 14 to 17 are the
// left, top, right and bottom margins; 18 and 19 are the name and text flags.
constexpr int32_t kDefaultLayout[kBacklogLayoutWords] = {
    0, 1004, 32, 36, 32, 1, 0xFFFFFF, 0x80FFFF, 32, 32, 32, 1, 0xFFFFFF, 0x80FFFF, 10, 10, 10, 10, 0, 0};

// The position is relative to the line's top left corner, and a width or height of 0 takes the
// line's own. In flags, bit 1 makes the button active on lines with a known voice and bit 2 on
// lines with a save copy.
struct ButtonDef {
  bool used = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t flags = 0;
  std::string active, inactive;
  int32_t value = 0;
};

struct EntryGraphic {
  std::string name;  // empty: none
  int32_t anchor = 0;
  float x = 0, y = 0;
};

// One line on the screen. The serial ties the slot to its entry, so the entries must not be
// renumbered while slots are in use. The button indices belong to the owner set, and seen marks
// the slots that the current layout pass has placed.
struct BacklogSlot {
  bool used = false;
  int32_t serial = -1;
  uint32_t entryGraphic = 0;
  TextRenderer* renderer = nullptr;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  bool seen = false;
  int32_t buttons = 0;
  int32_t buttonIndex[2] = {-1, -1};
  int32_t buttonValue[2] = {};
  uint32_t nameGraphic = 0;
};

BacklogSetup setup;
int32_t layout[kBacklogLayoutWords];
int32_t more[kBacklogMoreWords];
int32_t font_record[4];  // 0, ruby size, font style, ruby offset
EntryGraphic entry_graphic;
std::array<ButtonDef, 2> defs;
Rect clip{};

std::array<BacklogSlot, kBacklogSlotCount> slots;
bool screen_open = false;
int32_t screen_level = 0;
uint32_t backdrop = 0, overlay = 0;
int32_t selected_serial = -1, selected_value = 0;
float origin_x = 0;

int32_t S(int i) { return layout[i]; }

const char* FileName(int32_t index) {
  const BacklogHooks& h = GetBacklogHooks();
  return index > 0 && h.fileName != nullptr ? h.fileName(index) : nullptr;
}

void DeleteById(uint32_t& id) {
  if (id != 0) {
    if (GraphicObject* o = FindObjectById(id)) DeleteObject(o);
  }
  id = 0;
}

void OffsetById(uint32_t id, float dx, float dy) {
  if (id == 0) return;
  if (GraphicObject* o = FindObjectById(id)) OffsetObjectPosition(o, dx, dy, 0);
}

// With a null owner the buttons are left to whoever owns the set. Resetting the slot at the end is
// what makes it free for FillSlot.
void EmptySlot(BacklogSlot& s, CButton* owner) {
  if (owner != nullptr)
    for (int32_t n = 0; n < s.buttons; ++n) owner->RemoveButton(s.buttonIndex[n]);
  FreeTextRenderer(s.renderer);
  DeleteById(s.nameGraphic);
  DeleteById(s.entryGraphic);
  s = BacklogSlot{};
}

// The renderer and buttons move by whole pixels, the slot and graphics by floats. Layout passes
// whole distances, so the two agree; a fractional dy would make them drift apart over repeated
// moves.
void MoveSlot(BacklogSlot& s, CButton* owner, float dy) {
  s.y += dy;
  const int32_t d = static_cast<int32_t>(std::lround(dy));
  if (s.renderer != nullptr) MoveTextRendererBy(s.renderer, 0, d);
  OffsetById(s.entryGraphic, 0, dy);
  OffsetById(s.nameGraphic, 0, dy);
  if (owner != nullptr)
    for (int32_t n = 0; n < s.buttons; ++n) owner->MoveButtonBy(s.buttonIndex[n], 0, d);
}

TextLineStyle BuildStyle() {
  TextLineStyle st;
  st.nameFlags = static_cast<uint32_t>(S(18));
  st.textFlags = static_cast<uint32_t>(S(19));
  if (setup.mode == 2) {
    st.nameFlags |= kFixedHeightFlags;
    st.textFlags |= kFixedHeightFlags;
  }
  st.nameColour = static_cast<uint32_t>(S(12));
  st.textColour = static_cast<uint32_t>(S(6));
  st.rubyColour = static_cast<uint32_t>(S(6));
  st.namePitch = S(8);
  st.textPitch = S(2);
  st.nameLinePitch = S(9);
  st.textLinePitch = S(3);
  // With the default words this is 1004 - 10 - 10 - 0 = 984, the same width that
  // MeasureBacklogHeight wraps within.
  st.width = S(1) - S(16) - S(14) - S(0);
  st.height = 200;
  st.nameStyle = static_cast<FontStyle>(S(11));
  st.textStyle = static_cast<FontStyle>(S(5));
  st.nameSize = S(10);
  st.textSize = S(4);
  st.unused[1] = more[0];
  st.unused[2] = more[1];
  st.nameXOffset = more[2];
  st.nameYOffset = more[3];
  st.textXOffset = more[4];
  st.textYOffset = more[5];
  return st;
}

// The committed run the screen shows, newest first: lines newer than the newest committed
// one (the line being shown) are passed over, and the run stops at the first line that is
// not committed.
std::vector<BacklogEntry*> CommittedRun() {
  std::vector<BacklogEntry*> run;
  for (int32_t age = 0;; ++age) {
    BacklogEntry* e = GetBacklogEntryByAge(age);
    if (e == nullptr) break;
    if (e->state != kBacklogCommitted) {
      if (run.empty()) continue;
      break;
    }
    run.push_back(e);
  }
  return run;
}

// One shared bit is enough to make a button active: flags of 3 match a mask of 1. An inactive
// button is still added with its other graphic, but gets no rectangle here. A slot has room for
// two buttons.
int32_t AddBacklogButtons(CButton* owner, int32_t mask, int32_t slot_index) {
  BacklogSlot& s = slots[static_cast<size_t>(slot_index)];
  if (owner == nullptr) return 0;
  for (const ButtonDef& d : defs) {
    if (!d.used || s.buttons >= 2) continue;
    const bool active = (d.flags & mask) != 0;
    const int32_t w = d.width != 0 ? d.width : s.width;
    const int32_t h = d.height != 0 ? d.height : s.height;
    ButtonDescriptor bd;
    bd.type = 0;
    if (active) {
      bd.x1 = d.x;
      bd.y1 = d.y;
      bd.x2 = d.x + w;
      bd.y2 = d.y + h;
    }
    const std::string& graphic = active ? d.active : d.inactive;
    uint32_t stand_in = 0;
    if (graphic.empty()) {
      // An invisible colour object takes the place of a missing graphic, so that the button
      // still hits.
      stand_in = AddColorObject(1, 0, screen_level * kLayersPerLevel, 0);
      if (stand_in == 0) continue;
      bd.objectId = stand_in;
    } else {
      bd.graphicName = graphic.c_str();
    }
    bd.value = d.value;
    bd.command = kBacklogButtonCommand;
    const int32_t index = owner->AddButton(kButtonSlotCount, bd);
    if (index < 0) {
      DeleteById(stand_in);
      continue;
    }
    if (GraphicObject* g = owner->GetButtonSprite(index))
      SetObjectPosition(g, static_cast<float>(d.x), static_cast<float>(d.y), 0);
    if (d.flags & 1) {
      const uint32_t colours[4] = {static_cast<uint32_t>(S(12)), static_cast<uint32_t>(S(13)),
                                   static_cast<uint32_t>(S(6)), static_cast<uint32_t>(S(7))};
      owner->SetButtonHighlight(index, 2, slot_index, colours);
    }
    // Up to here the button stands at its place within the line; this shifts graphic and rectangle
    // together to where the line is.
    owner->MoveButtonBy(index, static_cast<int32_t>(std::lround(s.x)), static_cast<int32_t>(std::lround(s.y)));
    s.buttonIndex[s.buttons] = index;
    s.buttonValue[s.buttons] = d.value;
    ++s.buttons;
  }
  return s.buttons;
}

uint32_t AddGraphic(const char* name, int32_t layer) {
  if (name == nullptr || name[0] == '\0') return 0;
  return AddObjectWithDefinition(name, kPositionTopLeft, layer, 0, nullptr);
}

// A new line in a free slot at the top y; false when no slot is free.
bool FillSlot(BacklogEntry* e, float& y, CButton* owner, const TextLineStyle& style) {
  int32_t index = -1;
  for (int32_t i = 0; i < kBacklogSlotCount; ++i) {
    if (!slots[static_cast<size_t>(i)].used) {
      index = i;
      break;
    }
  }
  if (index < 0) return false;
  BacklogSlot& s = slots[static_cast<size_t>(index)];
  s.used = true;
  const int32_t L = screen_level;
  s.renderer = CreateTextRenderer(style, L);
  TextSnapshotView name, text;
  const bool has_name = ReadTextSnapshot(e->name.data(), e->name.size(), &name);
  const bool has_text = ReadTextSnapshot(e->message.data(), e->message.size(), &text);
  if (s.renderer != nullptr && has_text) {
    // The same four words as a snapshot's ruby section header, here with a count of 0. It is
    // passed on once SetBacklogFontFromTextBox has found a box with a ruby size.
    uint8_t header[16];
    for (int i = 0; i < 4; ++i) StoreLe32(header + 4 * i, static_cast<uint32_t>(font_record[i]));
    RenderBacklogText(s.renderer, has_name ? static_cast<int32_t>(name.length) : 0, has_name ? name.text : nullptr,
                      static_cast<int32_t>(text.length), text.text, text.ruby, text.rubySize,
                      font_record[1] != 0 ? header : nullptr, text.columns);
  }
  if (!entry_graphic.name.empty()) s.entryGraphic = AddGraphic(entry_graphic.name.c_str(), L * kLayersPerLevel);
  s.width = (s.renderer != nullptr ? s.renderer->width : 0) + S(16) + S(14);
  // The stored height is used, not a new measurement, because LayoutBacklogScreen sums the same
  // stored heights to find the scroll position.
  s.height = std::clamp(e->height, 0, kMaxLineHeight);
  if (e->value != 0) s.nameGraphic = AddGraphic(FileName(e->value), L * kLayersPerLevel + kNameGraphicLayer);
  // y comes in as the line's bottom edge and goes out as its top, which is the bottom of the next
  // older line: 595 with a height of 80 becomes 515.
  y -= static_cast<float>(s.height);
  s.x = origin_x;
  s.y = y;
  if (s.renderer != nullptr)
    MoveTextRendererTo(s.renderer, static_cast<int32_t>(std::lround(origin_x)) + S(14),
                       static_cast<int32_t>(std::lround(y)) + S(15));
  if (s.entryGraphic != 0) {
    const float top = entry_graphic.anchor == 1 ? y + static_cast<float>(s.height) : y;
    if (GraphicObject* g = FindObjectById(s.entryGraphic))
      SetObjectPosition(g, origin_x + entry_graphic.x, top + entry_graphic.y, 0);
  }
  OffsetById(s.nameGraphic, static_cast<float>(S(0)), y);
  // Entries loaded from a slot file have neither voices nor a save copy, so their mask stays 0 and
  // their buttons are inactive.
  int32_t mask = 0;
  if (e->voices.count > 0) {
    int32_t voice_id = -1;
    if (LookupNamedVolumeByPrefix(e->voices.names[0], &voice_id) != 0) mask |= 1;
  }
  if (!e->extra.empty()) mask |= 2;
  AddBacklogButtons(owner, mask, index);
  s.serial = e->serial;
  // Without this mark the clean-up at the end of the same layout pass would empty the slot again.
  s.seen = true;
  return true;
}

}  // namespace

void ResetBacklogScreenSettings() {
  setup = BacklogSetup{};
  std::copy(std::begin(kDefaultLayout), std::end(kDefaultLayout), layout);
  std::fill(std::begin(more), std::end(more), 0);
  std::fill(std::begin(font_record), std::end(font_record), 0);
  entry_graphic = EntryGraphic{};
  defs = {};
  clip = Rect{};
  selected_serial = -1;
  selected_value = 0;
}

void SetBacklogSetup(const BacklogSetup& s) { setup = s; }
const BacklogSetup& GetBacklogSetup() { return setup; }

void SetBacklogLayoutWords(const int32_t* words, int32_t count) {
  for (int32_t i = 0; i < count && i < kBacklogLayoutWords; ++i) layout[i] = words[i];
}
int32_t GetBacklogLayoutWord(int32_t index) {
  return index >= 0 && index < kBacklogLayoutWords ? layout[index] : 0;
}
void SetBacklogMoreWords(const int32_t words[kBacklogMoreWords]) { std::copy(words, words + kBacklogMoreWords, more); }

void SetBacklogFontFromTextBox(int32_t box_id) {
  const TextBox* box = FindTextBox(box_id);
  if (box == nullptr) return;
  font_record[0] = 0;
  font_record[1] = box->rubySize;
  font_record[2] = static_cast<int32_t>(box->style);
  font_record[3] = box->rubyOffset;
}

void SetBacklogEntryGraphic(const char* name, int32_t anchor, float x, float y) {
  entry_graphic = EntryGraphic{name != nullptr ? name : "", anchor, x, y};
}

void ClearBacklogButtons() {
  defs = {};
  selected_serial = -1;
  selected_value = 0;
}

int DefineBacklogButton(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags, const char* active,
                        const char* inactive, int32_t value) {
  for (ButtonDef& d : defs) {
    if (d.used) continue;
    d = ButtonDef{true, x, y, width, height, flags, active != nullptr ? active : "", inactive != nullptr ? inactive : "",
                  value};
    return 1;
  }
  return 0;
}

void SetBacklogButtonClip(const Rect& r) { clip = r; }
Rect GetBacklogButtonClip() { return clip; }

// The layout words come first in settings and the further words right after them;
// RestoreBacklogSettings relies on that order. The font record, entry graphic, button definitions
// and clip are not included.
void SaveBacklogSettings(int32_t control[8], int32_t settings[32]) {
  const int32_t c[8] = {setup.mode, setup.word, setup.brightness, setup.control, setup.backdrop, setup.overlay, 0, 0};
  std::copy(c, c + 8, control);
  std::fill(settings, settings + 32, 0);
  std::copy(layout, layout + kBacklogLayoutWords, settings);
  std::copy(more, more + kBacklogMoreWords, settings + kBacklogLayoutWords);
}

void RestoreBacklogSettings(const int32_t control[8], const int32_t settings[32]) {
  setup = BacklogSetup{control[0], control[1], control[2], control[3], control[4], control[5]};
  std::copy(settings, settings + kBacklogLayoutWords, layout);
  std::copy(settings + kBacklogLayoutWords, settings + kBacklogLayoutWords + kBacklogMoreWords, more);
}

// Replays the wrapping of name and text without drawing. x is the pen, y the top of the current
// row and last the top of the row that received the latest character, so a wrap after the final
// character adds no height. e carries the pen position where the name ended over to the text. In
// mode 2 all lines share one fixed height instead.
int32_t MeasureBacklogHeight(const TextSnapshotView* name, const TextSnapshotView* text) {
  if (setup.mode == 2) return more[1];
  if (name == nullptr && text == nullptr) return 0;
  // 64 bits throughout: the words are the scenario's and may be anything.
  const int64_t s0 = S(0), s1 = S(1), s2 = S(2), s3 = S(3), s4 = S(4), s8 = S(8), s9 = S(9), s10 = S(10);
  const int64_t s14 = S(14), s15 = S(15), s16 = S(16), s17 = S(17);
  const uint32_t s18 = static_cast<uint32_t>(S(18)), s19 = static_cast<uint32_t>(S(19));
  int64_t y = 0, last = 0, e = 0;

  auto pair = [](const uint8_t* t, size_t i, size_t n) {
    return static_cast<uint16_t>(t[i] | (i + 1 < n ? t[i + 1] << 8 : 0));
  };

  if (name != nullptr) {
    const bool brackets = (s18 & 0x10000u) != 0, centred = (s18 & 0x1000000u) != 0;
    int64_t n = std::count_if(name->text, name->text + name->length, [](uint8_t b) { return b != 0; });
    if (brackets) n += 4;
    // The furthest pen position at which another character still fits. With the defaults it is
    // 952, and a 32-pixel character starting there ends at the width of 984.
    const int64_t wn = s1 - s10 - s16 - s14 - s0;
    int64_t x0 = 0;
    if (centred) {
      const int64_t f = s18 & 0xFFFF;
      if (f == 0) return 0;
      // Centres the name on f / 2, counting two bytes as one full cell: f = 400, 10 bytes and a
      // pitch of 32 give 200 - 5 * 32 = 40.
      x0 = f / 2 - (n + 1) / 2 * s8;
      e = f;
    }
    int64_t x = x0;
    auto advance = [&](int64_t by) {
      last = y;
      x += by;
      if (!centred) e = x;
      if (x > wn) {
        y += s9;
        x = x0;
        if (!centred) e = 0;
      }
    };
    if (brackets) advance(s8);
    for (size_t i = 0; i < name->length; ++i) {
      if (name->text[i] == 0) continue;
      if (i + 1 < name->length && IsSjisLeadByte(pair(name->text, i, name->length))) {
        ++i;
        advance(s8);
      } else {
        advance(s8 / 2);
      }
    }
    if (brackets) {
      last = y;
      x += s8;
      if (!centred) e = x;
      if (x > wn) {
        y += s9;
        if (!centred) e = 0;
      }
    }
  } else if (s18 & 0x100000u) {
    y = s9;
  }

  if (text != nullptr) {
    const int64_t wm = s1 - s4 - s16 - s14 - s0;
    int64_t m0 = s19 & 0xFFFF, x = 0;
    // Picks where the text starts. A nonzero indent puts it there on the name's last row; name
    // flags ending in 0xFFFF put it at 0 on a row below the name; otherwise it follows the name,
    // so four 32-pixel characters of name start it at 128.
    if (m0 != 0) {
      x = m0;
    } else if ((s18 & 0xFFFF) == 0xFFFF) {
      x = 0;
      if (name != nullptr) y += s9;
    } else {
      x = e;
    }
    const bool counting = (s19 & 0x100000u) != 0;
    const int64_t breaks = text->columns;
    int64_t c = 0;
    // Wraps when the pen is past the limit or, if counting, when the box's column count is
    // reached: 40 columns hold 20 double-byte characters. A wrap by width alone leaves c running,
    // so that the count keeps following the box's rows.
    auto test = [&]() {
      const bool by_count = counting && c >= breaks;
      if (x > wm || by_count) {
        x = m0;
        y += s3;
        if (by_count) c = 0;
      }
    };
    if (name == nullptr && (s19 & 0x10000u)) {
      x += s2;
      c = 2;
      test();
    }
    const uint8_t* t = text->text;
    const size_t len = text->length;
    for (size_t i = 0; i < len; ++i) {
      // Zero bytes are empty cells. They take space if counting is on: two in a row make a full
      // cell, a single one before a character half a cell. They don't touch last, so blanks at the
      // end add no height.
      if (t[i] == 0) {
        if (!counting || i + 1 >= len) continue;
        if (t[i + 1] != 0) {
          x += s2 / 2;
          c += 1;
        } else {
          ++i;
          x += s2;
          c += 2;
          test();
        }
        continue;
      }
      // Set before the wrap test. With the default words and no name, 30 double-byte characters
      // bring x to 960 and wrap, yet the height stays 10 + 10 + 32 = 52; a 31st lands on the next
      // row and makes it 88.
      last = y;
      if (i + 1 < len && IsSjisLeadByte(pair(t, i, len))) {
        ++i;
        x += s2;
        c += 2;
      } else {
        x += s2 / 2;
        c += 1;
      }
      test();
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(s15 + s17 + s4 + last, 0, kMaxLineHeight));
}

int32_t OpenBacklogScreen(CButton* owner, int32_t level) {
  // Must come first, as slots and the selection refer to entries by serial.
  NumberBacklogEntries();
  const std::vector<BacklogEntry*> run = CommittedRun();
  if (run.empty()) return 0;
  SetBacklogCursor(run.front());
  // This forgets the slots without releasing what they hold, so an earlier screen has to be closed
  // before opening again.
  for (BacklogSlot& s : slots) s = BacklogSlot{};
  screen_level = level;

  const int32_t base = level * kLayersPerLevel;
  backdrop = AddGraphic(FileName(setup.backdrop), base);
  if (backdrop == 0) {
    const uint32_t g = static_cast<uint32_t>(std::clamp(setup.brightness, 0, 100)) * 255 / 100;
    backdrop = AddColorObject(1, 0xFF000000u | g << 16 | g << 8 | g, base + 1, 0);
  }
  overlay = AddGraphic(FileName(setup.overlay), base + kOverlayLayer);

  origin_x = static_cast<float>(S(0));
  selected_serial = -1;
  selected_value = 0;
  // LayoutBacklogScreen returns at once while this is false, so it is set before the call.
  screen_open = true;
  LayoutBacklogScreen(0, owner);

  int64_t total = kHeightPadding;
  for (const BacklogEntry* e : run) total += std::clamp(e->height, 0, kMaxLineHeight);
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// The selection is kept, so the picked line's voices and save copy can still be fetched after
// closing.
void CloseBacklogScreen() {
  // The owner set goes with the system menu, and its buttons with it.
  for (BacklogSlot& s : slots)
    if (s.used) EmptySlot(s, nullptr);
  DeleteById(backdrop);
  DeleteById(overlay);
  screen_open = false;
}

bool IsBacklogScreenOpen() { return screen_open; }

void LayoutBacklogScreen(int32_t offset, CButton* owner) {
  if (offset < 0 || !screen_open) return;
  const TextLineStyle style = BuildStyle();
  const std::vector<BacklogEntry*> run = CommittedRun();
  size_t k = 0;
  int64_t sum = 0;
  // Passes over lines that lie wholly below the column. With heights of 60 and 60 and an offset of
  // 100, the first is skipped and y becomes 40 + 595 = 635, the second line's bottom edge.
  while (k < run.size() && sum + std::clamp(run[k]->height, 0, kMaxLineHeight) <= offset)
    sum += std::clamp(run[k++]->height, 0, kMaxLineHeight);
  float y = static_cast<float>(offset - sum) + kColumnBottom;

  if (owner != nullptr) owner->Deactivate();
  for (BacklogSlot& s : slots) s.seen = false;
  const BacklogEntry* topmost = nullptr;
  for (; k < run.size() && y > kColumnTop; ++k) {
    BacklogEntry* e = run[k];
    BacklogSlot* held = nullptr;
    // A line already on the screen keeps its slot and is moved, which spares building its renderer
    // and buttons again.
    for (BacklogSlot& s : slots)
      if (s.used && !s.seen && s.serial == e->serial) held = &s;
    if (held != nullptr) {
      held->seen = true;
      y -= static_cast<float>(held->height);
      MoveSlot(*held, owner, y - held->y);
    } else if (!FillSlot(e, y, owner, style)) {
      break;
    }
    topmost = e;
  }
  if (topmost != nullptr) SetBacklogCursor(topmost);
  for (BacklogSlot& s : slots)
    if (s.used && !s.seen) EmptySlot(s, owner);
  // The lines ran out before the top was reached, so the whole column moves up until the oldest
  // line starts at 45. Two lines of 100 at offset 0 end at y = 395 and move by -350. Emptied slots
  // are already out of the way by now.
  if (y > kColumnTop) {
    const float dy = kColumnTop - y;
    for (BacklogSlot& s : slots)
      if (s.used) MoveSlot(s, owner, dy);
  }
  // The buttons show and hit once the lines are in place.
  if (owner != nullptr) owner->Activate(0);
}

// An index that belongs to no visible line returns 0 and leaves the earlier selection in place.
int SelectBacklogButton(int32_t button_index) {
  for (const BacklogSlot& s : slots) {
    if (!s.used || !s.seen) continue;
    for (int32_t n = 0; n < s.buttons; ++n) {
      if (s.buttonIndex[n] != button_index) continue;
      selected_serial = s.serial;
      selected_value = s.buttonValue[n];
      return 1;
    }
  }
  return 0;
}

int32_t GetSelectedBacklogButtonValue() { return selected_value; }
int32_t GetSelectedBacklogSerial() { return selected_serial; }

// Points into the entry itself, so it lasts no longer than that entry; null when nothing is
// selected, the entry is gone or it has no save copy.
const std::vector<uint8_t>* GetSelectedBacklogExtraData() {
  if (selected_serial < 0) return nullptr;
  const BacklogEntry* e = FindBacklogEntryBySerial(selected_serial);
  return e != nullptr && !e->extra.empty() ? &e->extra : nullptr;
}

int GetSelectedBacklogVoices(VoiceNameList* out) {
  if (selected_serial < 0) return 0;
  return GetBacklogVoicesBySerial(selected_serial, out);
}

int32_t GetBacklogControlIndex() { return setup.mode == 1 || setup.mode == 2 ? setup.control : -1; }

// Takes the slot's number, not the line's serial; a slot that is free or has no renderer is left
// alone.
void SetBacklogLineColours(int32_t slot, uint32_t name_colour, uint32_t text_colour) {
  if (slot < 0 || slot >= kBacklogSlotCount) return;
  const BacklogSlot& s = slots[static_cast<size_t>(slot)];
  if (s.used && s.renderer != nullptr) SetTextRendererColors(s.renderer, name_colour, text_colour);
}

}  // namespace kirto
