// The text system's start and stop, the box table and the box properties.
#include "text/text_box.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "save/system_settings.h"
#include "text/glyph_atlas.h"
#include "text/text_box_internal.h"

namespace kirto {

// Keeps the table of text boxes and changes what a box holds: its grid of character cells, its
// position, colours, alpha and visibility. The boxes sit packed at the front of one array, and the
// lookups, additions and removals rely on that packing. A box owns its fonts and its DC, but its
// glyph and ruby sprites belong to the glyph atlas, so changes to position, alpha and visibility
// are passed on to them sprite by sprite. The system has to be started before boxes can be added
// or found, and stopping it removes the boxes before the atlas goes.
DefaultFontChoice SelectedDefaultFont;

namespace {

bool g_on = false;
std::array<std::unique_ptr<TextBox>, kTextBoxSlots> g_boxes;
// Slots 0 to g_count - 1 hold a box with no gaps, which is why the loops below dereference them
// without a null test.
int g_count = 0;

// A box grid beyond this many cells is refused as a failed allocation would be: the
// scenario's sizes are 28-bit numbers, and a grid of them would not fit in memory.
constexpr int64_t kMaxTextBoxCells = 1 << 16;

// Refuses a bad definition before any font or DC is created, so the early returns have nothing to
// release. A font or DC that can't be made does not refuse the box; its pointer is tested for null
// where it is used.
std::unique_ptr<TextBox> MakeTextBox(const TextBoxDefinition& d, int32_t level) {
  // The geometry divides by the pitches, and a glyph of size 0 or less has no cell.
  if (d.pitch < 1 || d.linePitch < 1 || d.size < 1) return nullptr;
  if (d.width < d.size || d.height < d.size) return nullptr;
  // The first row needs the glyph size and each further one a line pitch: height 100, size 24 and
  // line pitch 30 give 76 / 30 + 1 = 3 rows.
  int64_t rows = (static_cast<int64_t>(d.height) - d.size) / d.linePitch + 1;
  // Columns are half a pitch wide, so each full-width step counts as two: width 100, size 24 and
  // pitch 26 give 2 * 2 + 2 = 6.
  int64_t columns = 2 * ((static_cast<int64_t>(d.width) - d.size) / d.pitch) + 2;
  // The product is taken in 64 bits, where it can't overflow; passing this test also makes the
  // 32-bit casts below lossless.
  if (rows * columns > kMaxTextBoxCells) return nullptr;
  std::unique_ptr<TextBox> box(new (std::nothrow) TextBox);
  if (box == nullptr) return nullptr;
  box->visible = 1;
  box->style = d.style;
  box->id = d.id;
  box->flags = d.flags;
  box->columns = static_cast<int32_t>(columns);
  box->rows = static_cast<int32_t>(rows);
  box->cells = box->columns * box->rows;
  size_t cells = static_cast<size_t>(box->cells);
  box->text.assign(cells, 0);
  box->glyphs.assign(cells, nullptr);
  box->ruby.assign(cells, nullptr);
  std::memcpy(box->textColours, d.textColours, sizeof(box->textColours));
  std::memcpy(box->outlineColours, d.outlineColours, sizeof(box->outlineColours));
  box->halfPitch = static_cast<float>(d.pitch) * 0.5f;
  box->linePitch = d.linePitch;
  box->x = d.x;
  box->y = d.y;
  box->width = d.width;
  box->height = d.height;
  box->size = d.size;
  box->level = level;
  box->font = CreateStyleFont(d.style, d.size);
  box->dc = platform::CreateCompatibleDC(nullptr);
  if (box->dc != nullptr && box->font != nullptr) platform::SelectObject(box->dc, box->font);
  // A ruby size below 1 would reach the atlas as a glyph without a cell: ruby stays off.
  if (d.rubyOn != 0 && d.rubySize >= 1) {
    box->rubyOn = 1;
    box->rubySize = d.rubySize;
    box->rubyOffset = d.rubyOffset;
    box->rubyFont = CreateStyleFont(d.style, d.rubySize);
  }
  TextReveal& r = box->reveal;
  r.capacity = box->cells;
  r.glyphs.assign(cells, RevealEntry{});
  r.ruby.assign(cells, RevealEntry{});
  // A plain pointer back to the box. It survives the box changing slots, since moving the
  // unique_ptr leaves the object at its address.
  r.owner = box.get();
  return box;
}

void DestroyTextBox(std::unique_ptr<TextBox>& box) {
  if (box == nullptr) return;
  // A running reveal is finished first, while the box still has its sprites.
  if (box->reveal.running) FinishTextReveal(box.get());
  for (GlyphSprite*& s : box->glyphs) {
    if (s != nullptr) DestroyGlyphSprite(s);
    s = nullptr;
  }
  for (GlyphSprite*& s : box->ruby) {
    if (s != nullptr) DestroyGlyphSprite(s);
    s = nullptr;
  }
  // A font can't be deleted while it is selected into a DC, so the DC goes before the fonts.
  if (box->dc != nullptr) platform::DeleteDC(box->dc);
  if (box->font != nullptr) platform::DeleteObject(box->font);
  if (box->rubyFont != nullptr) platform::DeleteObject(box->rubyFont);
  box.reset();
}

void ApplyAlpha(TextBox* box) {
  int32_t a = box->alpha;
  // The cursor can lie past the last cell (see SetTextBoxCursor), hence the second bound. Ruby
  // sprites have no such limit and are all updated.
  for (int32_t i = 0; i < box->cursor && i < box->cells; ++i) {
    if (GlyphSprite* s = box->glyphs[static_cast<size_t>(i)]) SetGlyphSpriteAlpha(s, a, a, a, a);
  }
  for (GlyphSprite* s : box->ruby) {
    if (s != nullptr) SetGlyphSpriteAlpha(s, a, a, a, a);
  }
}

template <typename F>
void ForEachSprite(TextBox* box, F f) {
  for (GlyphSprite* s : box->glyphs) {
    if (s != nullptr) f(s);
  }
  for (GlyphSprite* s : box->ruby) {
    if (s != nullptr) f(s);
  }
}

}  // namespace

void InitTextSystem() {
  if (g_on) ShutdownTextSystem();
  for (auto& b : g_boxes) b.reset();
  g_count = 0;
  InitGlyphD3D();
  (void)LoadBitmapFonts();
  g_on = true;
}

void ShutdownTextSystem() {
  // The boxes go first, while their sprites are still in the atlas's table.
  RemoveAllTextBoxes();
  ShutdownGlyphD3D();
  FreeDefaultFont();
  FreeBitmapFonts();
  g_on = false;
}

bool IsTextSystemOn() { return g_on; }

int32_t AddTextBox(const TextBoxDefinition& definition, int32_t level) {
  if (!g_on || g_count >= kMaxTextBoxes) return -1;
  // The new box is built before the old one with the same id is touched, so a refused definition
  // leaves the old box in place.
  std::unique_ptr<TextBox> box = MakeTextBox(definition, level);
  if (box == nullptr) return -1;
  int slot = g_count;
  for (int i = 0; i < g_count; ++i) {
    if (g_boxes[static_cast<size_t>(i)]->id == definition.id) {
      slot = i;
      break;
    }
  }
  if (slot < g_count) {
    // A box with the same id is replaced in its own slot, keeping its place in the order; pointers
    // to the old box are dead from here on.
    DestroyTextBox(g_boxes[static_cast<size_t>(slot)]);
  } else {
    ++g_count;
  }
  g_boxes[static_cast<size_t>(slot)] = std::move(box);
  return definition.id;
}

// Finds the box by address alone, so a pointer that is not in the table is never dereferenced and
// does nothing.
void RemoveTextBox(TextBox* box) {
  if (box == nullptr) return;
  for (int i = 0; i < g_count; ++i) {
    if (g_boxes[static_cast<size_t>(i)].get() != box) continue;
    DestroyTextBox(g_boxes[static_cast<size_t>(i)]);
    // Closes the gap and keeps the order: with four boxes, removing slot 1 moves 2 to 1 and 3 to
    // 2, leaving slot 3 empty.
    for (int j = i; j + 1 < g_count; ++j) g_boxes[static_cast<size_t>(j)] = std::move(g_boxes[static_cast<size_t>(j + 1)]);
    --g_count;
    return;
  }
}

void RemoveAllTextBoxes() {
  while (g_count > 0) RemoveTextBox(g_boxes[0].get());
}

TextBox* FindTextBox(int32_t id) {
  if (!g_on) return nullptr;
  for (int i = 0; i < g_count; ++i) {
    if (g_boxes[static_cast<size_t>(i)]->id == id) return g_boxes[static_cast<size_t>(i)].get();
  }
  return nullptr;
}

int TextBoxCount() { return g_count; }

TextBox* TextBoxAt(int slot) { return slot >= 0 && slot < g_count ? g_boxes[static_cast<size_t>(slot)].get() : nullptr; }

void SetTextBoxVisible(TextBox* box, int32_t v) {
  if (box == nullptr || box->visible == v) return;
  box->visible = v;
  ForEachSprite(box, [v](GlyphSprite* s) { SetGlyphSpriteVisible(s, v); });
}

int32_t IsTextBoxVisible(const TextBox* box) { return g_on && box != nullptr ? box->visible : 0; }

void SetTextBoxFontStyle(TextBox* box, FontStyle style) {
  if (box == nullptr || box->style == style) return;
  box->style = style;
  if (box->font != nullptr) platform::DeleteObject(box->font);
  box->font = CreateStyleFont(style, box->size);
  if (box->dc != nullptr && box->font != nullptr) platform::SelectObject(box->dc, box->font);
  if (box->rubyOn) {
    if (box->rubyFont != nullptr) platform::DeleteObject(box->rubyFont);
    box->rubyFont = CreateStyleFont(style, box->rubySize);
  }
}

// A size below 1 changes nothing, not even the offset; otherwise ruby is switched on even if the
// definition had it off.
void SetTextBoxRubyFont(TextBox* box, int32_t size, int32_t offset) {
  if (box == nullptr || size < 1) return;
  box->rubyOn = 1;
  box->rubySize = size;
  box->rubyOffset = offset;
  if (box->rubyFont != nullptr) platform::DeleteObject(box->rubyFont);
  box->rubyFont = CreateStyleFont(box->style, size);
}

void SetTextBoxColors(TextBox* box, const uint32_t colours[4]) {
  if (box == nullptr) return;
  // The top byte is dropped, 0xFF336699 becoming 0x00336699, as opacity is set separately. Sprites
  // already placed keep their colours.
  for (int i = 0; i < 4; ++i) box->textColours[i] = colours[i] & 0x00FFFFFFu;
}

void SetTextBoxOutlineColors(TextBox* box, const uint32_t colours[4]) {
  if (box == nullptr) return;
  for (int i = 0; i < 4; ++i) box->outlineColours[i] = colours[i] & 0x00FFFFFFu;
}

void SetTextBoxFlags(TextBox* box, uint32_t flags) {
  if (box != nullptr) box->flags = flags;
}

uint32_t GetTextBoxFlags(const TextBox* box) { return box != nullptr ? box->flags : 0; }

void SetTextBoxPos(TextBox* box, int32_t x, int32_t y) {
  if (box == nullptr) return;
  // Turned into a shift so that the sprites keep their places within the box: from (100, 50) to
  // (120, 40) moves each by (20, -10).
  MoveTextBox(box, x - box->x, y - box->y);
}

void MoveTextBox(TextBox* box, int32_t dx, int32_t dy) {
  if (box == nullptr) return;
  box->x += dx;
  box->y += dy;
  ForEachSprite(box, [dx, dy](GlyphSprite* s) { MoveGlyphSprite(s, dx, dy); });
}

void SetTextBoxCursor(TextBox* box, int32_t column, int32_t row) {
  if (box == nullptr) return;
  // The cast makes a negative column large, so -1 becomes 65535 and is limited to the column
  // count.
  int32_t c = std::min<int32_t>(static_cast<uint16_t>(column), box->columns);
  int32_t r = std::min<int32_t>(static_cast<uint16_t>(row), box->rows);
  // Both limits are inclusive, so with 6 columns and 3 rows the cursor can reach 6 + 18 = 24,
  // beyond the 18 cells. Code that indexes by it must check the range.
  box->cursor = c + box->columns * r;
}

int32_t GetTextBoxCursor(const TextBox* box) { return box != nullptr ? box->cursor : -1; }

void MarkTextBoxStart(TextBox* box) {
  if (box != nullptr) box->startMark = box->cursor;
}

void SetTextBoxAlpha(TextBox* box, int32_t alpha) {
  if (box == nullptr) return;
  box->rawAlpha = alpha;
  box->alpha = std::clamp(alpha, 0, 255);
  ApplyAlpha(box);
}

void AddTextBoxAlpha(TextBox* box, int32_t delta) {
  if (box == nullptr) return;
  // Adds to the unclamped value, so steps past the limit can be undone: 200 + 100 shows as 255,
  // and taking 100 off gives 200 again. The unsigned sum avoids signed overflow.
  SetTextBoxAlpha(box, static_cast<int32_t>(static_cast<uint32_t>(box->rawAlpha) + static_cast<uint32_t>(delta)));
}

int32_t GetTextBoxAlpha(const TextBox* box) { return box != nullptr ? box->rawAlpha : 0; }

// Empties the cells and rewinds the cursor, but keeps position, colours, alpha, fonts and
// visibility. The sprites are only marked here and stay in the atlas until its next collection.
void ClearTextBox(TextBox* box) {
  if (box == nullptr) return;
  std::fill(box->text.begin(), box->text.end(), 0);
  for (GlyphSprite*& s : box->glyphs) {
    if (s != nullptr) DestroyGlyphSprite(s);
    s = nullptr;
  }
  for (GlyphSprite*& s : box->ruby) {
    if (s != nullptr) DestroyGlyphSprite(s);
    s = nullptr;
  }
  box->cursor = 0;
  box->startMark = 0;
  ResetTextReveal(&box->reveal);
}

// Returns a shared static buffer that the next call overwrites, so a caller that keeps the name
// must copy it.
const char* GetPlayerName() {
  // The name comes from the system file: a name without its terminator is cut at 31 bytes.
  static char name[32];
  const char* stored = GetPlayerNameBlock().names[1];
  size_t n = strnlen(stored, 31);
  std::memcpy(name, stored, n);
  name[n] = '\0';
  return name;
}

}  // namespace kirto
