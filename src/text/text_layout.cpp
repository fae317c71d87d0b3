// Writing into text boxes: characters placed on the cell grid with the row-end rule, the
// scenario's backslash escapes, ruby, numbers, backspace and the centring of rows.
#include <algorithm>
#include <cstring>
#include <string>

#include "text/glyph_atlas.h"
#include "text/text_box.h"
#include "text/text_box_internal.h"

namespace kirto {

namespace {

TextVariableReader g_variable_reader = nullptr;

// The work strings of a ruby group hold 192 bytes; the text is cut before that, on a
// character boundary, so that no half character is ever written.
constexpr size_t kRubyWorkLimit = 190;
// Valid variable indexes run from 0 to 1999.
constexpr int32_t kVariableCount = 2000;

// Codes hold the first Shift-JIS byte low, so the digit goes into the high byte: 3 is 0x4F82 + (3
// << 8) = 0x5282.
constexpr uint32_t kFullWidthZero = 0x4F82;   // "０"
constexpr uint32_t kFullWidthMinus = 0x7C81;  // "－"

// Characters that may hang in the last two cells of a row.
bool MayEndRowDouble(const TextBox* b, int32_t c, uint32_t code) {
  switch (code) {
    case 0x4181: case 0x4281: case 0x4881: case 0x4981: case 0x4581:  // 、。？！・
    case 0x6A81: case 0x7681: case 0x7881: case 0x7A81:              // ）」』】
      return true;
    case 0x6381: case 0x5C81: case 0x9F84:  // …―━, only as the second of a pair
      // Compares the two cells before the cursor with the new code; c >= 2 keeps the read inside
      // the text.
      return c >= 2 && static_cast<uint32_t>(b->text[static_cast<size_t>(c - 2)] | b->text[static_cast<size_t>(c - 1)] << 8) == code;
    default:
      return false;
  }
}

// strchr also finds the terminator, so byte 0 has to be excluded by hand.
bool MayEndRowSingle(uint32_t byte) { return std::strchr("!),.>?]}", static_cast<int>(byte)) != nullptr && byte != 0; }

// The product is truncated only once per cell, so fractions do not add up along a row: with a half
// pitch of 12.5, column 3 lies at 37 and column 4 at 50.
int32_t CellX(const TextBox* b, int32_t c) { return b->x + static_cast<int32_t>(b->halfPitch * static_cast<float>(c % b->columns)); }
int32_t CellY(const TextBox* b, int32_t c) { return b->y + (c / b->columns) * b->linePitch; }

// The sprite leaves the reveal schedule before it is destroyed, or the schedule would keep a dead
// pointer. The text byte is left to the caller.
void DropCellSprite(TextBox* b, int32_t c) {
  GlyphSprite*& s = b->glyphs[static_cast<size_t>(c)];
  if (s == nullptr) return;
  RemoveRevealGlyph(b, s);
  DestroyGlyphSprite(s);
  s = nullptr;
}

// A new sprite for the character at cell c, placed, of the box's visibility.
bool PlaceSprite(TextBox* b, int32_t c, uint32_t code, const uint32_t colours[4]) {
  GlyphSprite* s = CreateGlyphSprite(code, colours, b->outlineColours, b->dc, b->size, b->style, b->level);
  if (s == nullptr) return false;
  SetGlyphSpritePos(s, CellX(b, c), CellY(b, c));
  SetGlyphSpriteVisible(s, b->visible);
  b->glyphs[static_cast<size_t>(c)] = s;
  // The glyph takes the schedule's next start, so characters appear in the order they are written.
  AddRevealGlyph(b, s);
  return true;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// The decimal digits at p, wrapping as 32-bit unsigned; p is left after them.
uint32_t ReadDigits(const char*& p) {
  // Without a digit the result is 0 and p does not move.
  uint32_t n = 0;
  while (IsDigit(*p)) n = n * 10 + static_cast<uint32_t>(*p++ - '0');
  return n;
}

// A variable index: the digits at p, or -1 when they name no variable (never overflowing).
int32_t ReadVariableIndex(const char*& p) {
  int32_t n = 0;
  bool valid = IsDigit(*p);
  while (IsDigit(*p)) {
    // Stops growing once past the limit, so n is at most 19999, while the remaining digits are
    // still consumed and never appear as text.
    if (n < kVariableCount) n = n * 10 + (*p - '0');
    ++p;
  }
  return valid && n < kVariableCount ? n : -1;
}

bool IsGlyphEscape(char ch) { return ch == 'G' || ch == 'S' || ch == 'g' || ch == 's'; }

// Numbers 0 to 255 map to 0xFF00 to 0xFFFF. 256 gives code 0, which PutTextBoxChar treats as a
// blank.
uint32_t SpecialGlyphCode(uint32_t n) { return (n - 256u) & 0xFFFFu; }

int PutDigit(TextBox* b, char ch, int full_width, const uint32_t colours[4]) {
  if (ch == '-') return full_width ? PutTextBoxChar(b, kFullWidthMinus, colours) : PutTextBoxByte(b, '-', colours);
  uint32_t d = static_cast<uint32_t>(ch - '0');
  return full_width ? PutTextBoxChar(b, kFullWidthZero + (d << 8), colours) : PutTextBoxByte(b, '0' + d, colours);
}

// Stops at the first digit that fails; those already written stay in the box.
int PutDigits(TextBox* b, const std::string& digits, int full_width, const uint32_t colours[4]) {
  for (char ch : digits) {
    if (!PutDigit(b, ch, full_width, colours)) return 0;
  }
  return 1;
}

// One part of a ruby group copied into its work string: up to the terminator byte, with the
// glyph escapes kept whole. False when the string ends first.
struct RubyPart {
  std::string text;
  // Single-byte characters count as halves; double-byte characters and glyph escapes count as
  // fulls. PutRubyGroup derives the ruby spacing from both.
  int32_t halves = 0, fulls = 0;
};

bool CopyRubyPart(const char*& p, char end, RubyPart* out) {
  while (*p != end) {
    if (*p == '\0') return false;
    size_t length;
    bool full = true;
    if (p[0] == '\\' && IsGlyphEscape(p[1]) && IsDigit(p[2])) {
      length = 2;
      while (IsDigit(p[length])) ++length;
    } else {
      // Stepping by whole characters matters because the second byte of a Shift-JIS pair can equal
      // the '|', '}' or backslash byte.
      length = SjisCharLength(p);
      if (length == 0) return false;
      full = length == 2;
    }
    // What no longer fits is dropped and not counted, but still stepped over so that the
    // terminator is found.
    if (out->text.size() + length <= kRubyWorkLimit) {
      out->text.append(p, length);
      (full ? out->fulls : out->halves) += 1;
    }
    p += length;
  }
  ++p;
  return true;
}

int PutString(TextBox* b, const char* text, int complete, bool expand_name);

// The ruby group after "\{"; false when it is unterminated or its base failed.
bool PutRubyGroup(TextBox* b, const char*& p, bool expand_name, int* count) {
  RubyPart base, ruby;
  if (!CopyRubyPart(p, '|', &base) || !CopyRubyPart(p, '}', &ruby)) return false;
  // Taken before the base is written, since each placed glyph moves nextStart on. The ruby then
  // starts to appear together with the first base glyph.
  const int32_t first_ruby_start = b->reveal.nextStart;
  const int32_t base_start = b->cursor;
  int written = PutString(b, base.text.c_str(), 0, expand_name);
  if (written < 0) return false;
  *count += written;
  // An empty ruby part leaves here, which also keeps ruby_units below from being 0.
  if (!b->rubyOn || ruby.halves + ruby.fulls == 0) return true;
  // The base's first glyph is the first sprite among the cells it wrote: an empty base, or a
  // box that stores text without sprites, has none and so no ruby.
  int32_t first = -1;
  // The search is needed because the row-end rule may have moved the first character past
  // base_start.
  for (int32_t c = base_start; c < b->cursor && c < b->cells; ++c) {
    if (b->glyphs[static_cast<size_t>(c)] != nullptr) {
      first = c;
      break;
    }
  }
  if (first < 0) return true;
  int32_t bx = 0, by = 0;
  GetGlyphSpritePos(b->glyphs[static_cast<size_t>(first)], &bx, &by);
  const int32_t full_pitch = static_cast<int32_t>(b->halfPitch * 2);
  const int32_t base_units = (base.halves + 1) / 2 + base.fulls;
  const int32_t ruby_units = (ruby.halves + 1) / 2 + ruby.fulls;
  // Spreads the ruby evenly over the base: 3 full base characters at pitch 24 under 6 full ruby
  // characters give 24 x 3 / 6 = 12. With size 24 and ruby size 10, x then starts (24 - 10 - 24 +
  // 12) / 2 = 1 right of the base.
  const int32_t step = full_pitch * base_units / ruby_units;
  int32_t x = bx + (b->size - b->rubySize - full_pitch + step) / 2;
  int32_t y = by - b->rubyOffset;
  int32_t limit = 1024, row_width = 0;
  const int32_t last = b->cursor - 1;
  // The base runs on into a later row, so the ruby has to break with it. The last two cells of the
  // first row count towards its width only when a character hangs there: 40 columns at half pitch
  // 12 give 480 with one, 456 without.
  if (last >= 0 && last / b->columns > first / b->columns) {
    int32_t row_end = (first / b->columns + 1) * b->columns;
    bool hangs = b->glyphs[static_cast<size_t>(row_end - 1)] != nullptr || b->glyphs[static_cast<size_t>(row_end - 2)] != nullptr;
    row_width = static_cast<int32_t>(static_cast<float>(hangs ? b->columns : b->columns - 2) * b->halfPitch);
    limit = b->x + row_width - (step - b->rubySize) / 2;
  }
  // Glyphs are made with the font selected into dc, so the box font must be put back after the
  // loop or later characters would be drawn in the ruby font.
  if (b->dc != nullptr && b->rubyFont != nullptr) platform::SelectObject(b->dc, b->rubyFont);
  size_t slot = 0;
  int32_t start = first_ruby_start;
  for (const char* q = ruby.text.c_str(); *q != '\0';) {
    uint32_t code;
    if (q[0] == '\\' && IsGlyphEscape(q[1])) {
      q += 2;
      code = SpecialGlyphCode(ReadDigits(q));
    } else if (SjisCharLength(q) == 2) {
      code = SjisPair(q);
      q += 2;
    } else {
      code = static_cast<uint8_t>(*q++);
    }
    while (slot < b->ruby.size() && b->ruby[slot] != nullptr) ++slot;
    if (slot == b->ruby.size()) break;  // every ruby slot is taken
    GlyphSprite* s = CreateGlyphSprite(code, b->textColours, b->outlineColours, b->dc, b->rubySize, b->style, b->level);
    if (s != nullptr) {
      SetGlyphSpritePos(s, x, y);
      SetGlyphSpriteVisible(s, b->visible);
      b->ruby[slot] = s;
      AddRevealRuby(b, s, start);
      start += b->reveal.step;
    }
    // Advances even when no sprite could be made, leaving a gap so that the following ruby keeps
    // its place. The reveal start moves only for real sprites.
    x += step;
    if (x >= limit) {
      x -= row_width;
      y += b->linePitch;
    }
  }
  if (b->dc != nullptr && b->font != nullptr) platform::SelectObject(b->dc, b->font);
  return true;
}

// Runs through the text once, handing characters to the Put functions, which move the cursor. A
// variable counts as one character however many digits it prints: "A\F5B" gives 3 when variable 5
// holds 123. Line breaks, colour changes and written backslashes add nothing.
int PutString(TextBox* b, const char* text, int complete, bool expand_name) {
  if (b == nullptr || !IsTextSystemOn() || text == nullptr) return -1;
  uint32_t colours[4];
  // A private copy, so a "\C" lasts until the end of this call. Nested calls for a name or a ruby
  // base start again from the box colours.
  std::memcpy(colours, b->textColours, sizeof(colours));
  int count = 0;
  const char* p = text;
  while (*p != '\0') {
    if (p[0] == '\\') {
      char e = p[1];
      if (e == 'C' || e == 'c') {
        p += 2;
        uint32_t v = 0;
        // Takes as many hex digits as follow and keeps the last eight, so "\CFF8000" sets all four
        // corners to 0x00FF8000. A hex letter meant as text right after the colour would be
        // swallowed.
        for (int h; (h = HexValue(*p)) >= 0; ++p) v = v << 4 | static_cast<uint32_t>(h);
        for (uint32_t& c : colours) c = v;
        continue;
      }
      if (e == 'F' || e == 'f') {
        p += 2;
        int32_t index = ReadVariableIndex(p);
        int32_t value = 0;
        // The index has already been consumed, so an invalid one prints nothing and the string
        // goes on.
        if (index >= 0 && g_variable_reader != nullptr && g_variable_reader(index, &value)) {
          if (PutDigits(b, std::to_string(value), e == 'F', colours)) ++count;
        }
        continue;
      }
      if (IsGlyphEscape(e)) {
        p += 2;
        if (PutTextBoxChar(b, SpecialGlyphCode(ReadDigits(p)), colours)) ++count;
        continue;
      }
      if (e == 'N' || e == 'R' || e == 'n' || e == 'r') {
        p += 2;
        TextBoxNewLine(b);
        continue;
      }
      if (e == 'Y' || e == 'y') {
        p += 2;
        // The name is written with its own escapes but never itself again: a name holding
        // "\y" would otherwise recurse without end, and it lives on in the system file.
        if (expand_name) {
          int n = PutString(b, GetPlayerName(), 0, false);
          if (n > 0) count += n;
        }
        continue;
      }
      if (e == '\\') {
        p += 2;
        if (!PutTextBoxByte(b, '\\', colours)) return -1;
        continue;
      }
      if (e == '{') {
        p += 2;
        if (!PutRubyGroup(b, p, expand_name, &count)) return -1;
        continue;
      }
    }
    // An unknown escape also arrives here and is written as a plain backslash followed by its
    // letter.
    size_t length = SjisCharLength(p);
    // Ends the string as its terminator would, so the completion below still runs.
    if (length == 0) break;
    int ok = length == 2 ? PutTextBoxChar(b, SjisPair(p), colours) : PutTextBoxByte(b, static_cast<uint8_t>(*p), colours);
    if (!ok) return -1;
    ++count;
    p += length;
  }
  // Nested calls pass 0, so centring runs once over the finished text and the reveal starts after
  // it.
  if (complete) {
    if (b->flags & (kTextBoxCentreRows | kTextBoxCentreBlock)) CentreTextBoxLines(b);
    if ((b->flags & kTextBoxRepeatReveal) && IsTextRevealEnabled()) StartTextReveal(b);
  }
  return count;
}

}  // namespace

void SetTextVariableReader(TextVariableReader reader) { g_variable_reader = reader; }

int PutTextBoxChar(TextBox* b, uint32_t code, const uint32_t colours[4]) {
  if (b == nullptr || !IsTextSystemOn()) return 0;
  const int32_t n = b->columns, m = b->cells;
  int32_t& c = b->cursor;
  // A double-byte character needs two free cells.
  if (c >= m - 1) return 0;
  // Code 0 stores two empty cells and steps over them, without a sprite and without the row-end
  // rule.
  if (code == 0) {
    b->text[static_cast<size_t>(c)] = b->text[static_cast<size_t>(c + 1)] = 0;
    c += 2;
    return 1;
  }
  if (!(b->flags & kTextBoxNoRowEndRule) && c % n >= n - 2 && !MayEndRowDouble(b, c, code)) {
    // Goes to the start of the next row from either of the last two cells: with 20 columns, 18
    // gives 20 - 0 and 19 gives 21 - 1, both 20. The cursor stays there even when the box is full
    // and the call fails.
    c = c + 2 - ((c + 2) % n);
    if (c >= m - 1) return 0;
  }
  // The new glyph covers both cells, so a sprite starting in either one must go.
  DropCellSprite(b, c + 1);
  DropCellSprite(b, c);
  b->text[static_cast<size_t>(c)] = static_cast<uint8_t>(code & 0xFF);
  b->text[static_cast<size_t>(c + 1)] = static_cast<uint8_t>(code >> 8);
  // On failure the bytes are stored but the cursor does not advance, so the next character
  // overwrites them.
  if (!(b->flags & kTextBoxNoSprites) && !PlaceSprite(b, c, code, colours)) return 0;
  c += 2;
  return 1;
}

int PutTextBoxByte(TextBox* b, uint32_t byte, const uint32_t colours[4]) {
  if (b == nullptr || !IsTextSystemOn()) return 0;
  const int32_t n = b->columns, m = b->cells;
  int32_t& c = b->cursor;
  byte &= 0xFF;
  if (c >= m) return 0;
  if (byte == 0) {
    b->text[static_cast<size_t>(c)] = 0;
    c += 1;
    return 1;
  }
  if (!(b->flags & kTextBoxNoRowEndRule) && c % n >= n - 2 && !MayEndRowSingle(byte)) {
    // With 20 columns, cells 18 and 19 both lead to 20.
    c = c - (c % n) + n;
    if (c >= m - 1) return 0;
  }
  DropCellSprite(b, c);
  b->text[static_cast<size_t>(c)] = static_cast<uint8_t>(byte);
  if (!(b->flags & kTextBoxNoSprites) && !PlaceSprite(b, c, byte, colours)) return 0;
  c += 1;
  return 1;
}

int PutTextBoxString(TextBox* box, const char* text, int complete) { return PutString(box, text, complete, true); }

int PutTextBoxNumber(TextBox* box, int32_t value, int full_width) {
  if (box == nullptr) return 0;
  return PutDigits(box, std::to_string(value), full_width, box->textColours);
}

int PutTextBoxNumberPadded(TextBox* box, int32_t value, int32_t width, int full_width) {
  if (box == nullptr || width < 1) return 0;
  const bool negative = value < 0;
  if (negative && width < 2) return 0;
  // Widened to 64 bits first, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  const int64_t room = static_cast<int64_t>(width) - (negative ? 1 : 0);
  // A value wider than its field fails whole: a cut number would read as another value.
  if (static_cast<int64_t>(digits.size()) > room) return 0;
  int written = 0;
  if (negative) {
    if (!PutDigit(box, '-', full_width, box->textColours)) return 0;
    ++written;
  }
  // Value -42 in width 5 has room 4: the minus, two zeros and "42" make 5 characters. If a later
  // character fails, the result is 0 but the earlier ones stay.
  for (int64_t i = static_cast<int64_t>(digits.size()); i < room; ++i) {
    if (!PutDigit(box, '0', full_width, box->textColours)) return 0;
    ++written;
  }
  if (!PutDigits(box, digits, full_width, box->textColours)) return 0;
  return written + static_cast<int>(digits.size());
}

void TextBoxNewLine(TextBox* b) {
  if (b == nullptr) return;
  // With 20 columns, cursor 25 moves to 40. A cursor already at a row start also moves a whole
  // row, leaving a blank one, and the end of the box is never passed.
  b->cursor = b->cursor >= b->cells ? b->cells : (b->cursor / b->columns + 1) * b->columns;
}

void TextBoxBackspace(TextBox* b) {
  if (b == nullptr || b->cursor <= 0) return;
  int32_t c = std::min(b->cursor, b->cells) - 1;
  b->cursor = c;
  // An empty cell is erased by the step back alone.
  if (b->text[static_cast<size_t>(c)] == 0) return;
  // Text without a sprite here is normally the second half of a double-byte character: with one in
  // cells 4 and 5 and the cursor at 6, the cursor goes to 5, then 4, and both cells are emptied.
  if (b->glyphs[static_cast<size_t>(c)] == nullptr) {
    if (c == 0 || b->text[static_cast<size_t>(c - 1)] == 0) return;
    b->cursor = --c;
    if (b->glyphs[static_cast<size_t>(c)] == nullptr) {
      b->text[static_cast<size_t>(c)] = 0;
      return;
    }
    b->text[static_cast<size_t>(c + 1)] = 0;
  }
  DropCellSprite(b, c);
  b->text[static_cast<size_t>(c)] = 0;
}

// Shifts sprites only; the text and cursor stay on the grid. The shifts are computed from cells,
// not from current sprite positions, so a second call on the same sprites moves them again.
void CentreTextBoxLines(TextBox* b) {
  if (b == nullptr) return;
  const int32_t n = b->columns;
  if (b->flags & kTextBoxCentreRows) {
    for (int32_t row = 0; row < b->rows; ++row) {
      int32_t first = -1, last = -1;
      for (int32_t c = row * n; c < (row + 1) * n; ++c) {
        if (b->glyphs[static_cast<size_t>(c)] == nullptr) continue;
        if (first < 0) first = c;
        last = c;
      }
      if (first < 0) return;  // a row without text ends the layout there
      // The last glyph's cell marks its left edge, so its own width is added: cells 0 to 18 at
      // half pitch 12 and size 24 give 216 + 24 = 240, and a box 480 wide shifts the row by 120.
      int32_t text_width = static_cast<int32_t>(static_cast<float>(last - first) * b->halfPitch) + b->size;
      int32_t dx = (b->width - text_width) / 2;
      int32_t gx = 0, gy = 0;
      GetGlyphSpritePos(b->glyphs[static_cast<size_t>(first)], &gx, &gy);
      for (int32_t c = row * n; c < (row + 1) * n; ++c) {
        if (GlyphSprite* s = b->glyphs[static_cast<size_t>(c)]) MoveGlyphSprite(s, dx, 0);
      }
      for (GlyphSprite* s : b->ruby) {
        int32_t rx = 0, ry = 0;
        if (s == nullptr || !GetGlyphSpritePos(s, &rx, &ry)) continue;
        // Ruby is not tied to cells, so its height decides its row: with the row top at 100 and a
        // line pitch of 30, ruby at 71 to 99 moves along.
        if (ry < gy && ry > gy - b->linePitch) MoveGlyphSprite(s, dx, 0);
      }
    }
  }
  if (b->flags & kTextBoxCentreBlock) {
    int32_t first_row = -1, last_row = -1;
    for (int32_t c = 0; c < b->cells; ++c) {
      if (b->glyphs[static_cast<size_t>(c)] == nullptr) continue;
      if (first_row < 0) first_row = c / n;
      last_row = c / n;
    }
    if (first_row < 0) return;
    int32_t used = last_row - first_row + 1;
    // Without a free row there is nothing to share out, and the formula below would turn negative
    // for a line pitch above the size.
    if (used >= b->rows) return;
    int32_t free_rows = b->rows - used;
    // Half the height of the free rows: 5 rows with 2 used, size 24 and line pitch 30 give (6 x 2
    // + 3 x 24) / 2 = 42.
    int32_t dy = ((b->linePitch - b->size) * (free_rows - 1) + free_rows * b->size) / 2;
    for (GlyphSprite* s : b->glyphs) {
      if (s != nullptr) MoveGlyphSprite(s, 0, dy);
    }
    for (GlyphSprite* s : b->ruby) {
      if (s != nullptr) MoveGlyphSprite(s, 0, dy);
    }
  }
}

}  // namespace kirto
