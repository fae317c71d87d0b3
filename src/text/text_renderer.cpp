// The text renderer: backlog lines laid out as glyph sprites, name first, then the text,
// then the ruby over the text glyphs it belongs to.
#include "text/text_renderer.h"

#include <cstdint>

#include <algorithm>
#include <cmath>
#include <new>

#include "common/byte_io.h"
#include "platform/sjis.h"
#include "text/glyph_atlas.h"
#include "text/text_snapshot.h"

namespace kirto {
namespace {

int32_t ClampToInt32(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;  // NaN too
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// A grid as large as the largest text box grid; the style's sizes come from the script.
constexpr int64_t kMaxRendererCells = 1 << 16;
constexpr uint32_t kOpenBracket = 0x7981;   // "【", first byte low
constexpr uint32_t kCloseBracket = 0x7A81;  // "】"
constexpr uint32_t kBlack = 0xFF000000u;

// Cells of a text box of these sizes (sizes and pitches are at least 1 here).
int64_t GridCells(int32_t width, int32_t height, int32_t size, int32_t pitch, int32_t line_pitch) {
  if (width < size || height < size) return 0;
  int64_t rows = (static_cast<int64_t>(height) - size) / line_pitch + 1;
  int64_t columns = 2 * ((static_cast<int64_t>(width) - size) / pitch) + 2;
  return std::min(rows * columns, kMaxRendererCells);
}

int32_t SlotsOf(uint32_t code) { return code > 0xFF ? 2 : 1; }

// Calls f on every sprite up to the end mark (two empty slots in a row).
template <typename F>
void ForEachSlot(TextRenderer* r, F f) {
  for (size_t i = 0; i < r->slots.size(); ++i) {
    if (r->slots[i] == nullptr) {
      if (i + 1 >= r->slots.size() || r->slots[i + 1] == nullptr) return;
      continue;
    }
    f(i, r->slots[i]);
  }
}

// The character at i of a run of bytes: its code (first byte low) and byte count; a lead
// byte at the run's end stands alone.
uint32_t CharAt(const uint8_t* bytes, int32_t length, int32_t i, int32_t* count) {
  uint32_t second = i + 1 < length ? bytes[i + 1] : 0;
  uint16_t pair = static_cast<uint16_t>(bytes[i] | second << 8);
  if (second != 0 && IsSjisLeadByte(pair)) {
    *count = 2;
    return pair;
  }
  *count = 1;
  return bytes[i];
}

class Placer {
 public:
  explicit Placer(TextRenderer* r) : r_(r) {}

  // A glyph made and put at (x, y) in the next free slot; null when the slots would lose
  // their end mark or the sprite cannot be made.
  GlyphSprite* Place(uint32_t code, uint32_t colour, int32_t size, FontStyle style, int32_t x, int32_t y) {
    const int64_t need = SlotsOf(code);
    if (next_ + need + 2 > r_->capacity) return nullptr;
    const uint32_t colours[4] = {colour, colour, colour, colour};
    const uint32_t outline[4] = {kBlack, kBlack, kBlack, kBlack};
    GlyphSprite* s = CreateGlyphSprite(code, colours, outline, r_->dc, size, style, r_->level);
    if (s == nullptr) return nullptr;
    SetGlyphSpritePos(s, x, y);
    r_->slots[static_cast<size_t>(next_)] = s;
    next_ += static_cast<int32_t>(need);
    return s;
  }
  int32_t next() const { return next_; }

 private:
  TextRenderer* r_;
  int32_t next_ = 0;
};

}  // namespace

TextRenderer* CreateTextRenderer(const TextLineStyle& style, int32_t level) {
  if (style.nameSize < 1 || style.textSize < 1 || style.namePitch < 1 || style.textPitch < 1 ||
      style.nameLinePitch < 1 || style.textLinePitch < 1) {
    return nullptr;
  }
  TextRenderer* r = new (std::nothrow) TextRenderer;
  if (r == nullptr) return nullptr;
  r->nameFlags = style.nameFlags;
  r->textFlags = style.textFlags;
  r->nameColour = style.nameColour;
  r->textColour = style.textColour;
  r->rubyColour = style.rubyColour;
  r->nameHalfPitch = static_cast<float>(style.namePitch) * 0.5f;
  r->textHalfPitch = static_cast<float>(style.textPitch) * 0.5f;
  r->nameLinePitch = style.nameLinePitch;
  r->textLinePitch = style.textLinePitch;
  r->x = style.x;
  r->y = style.y;
  r->width = style.width;
  r->height = style.height;
  r->nameStyle = style.nameStyle;
  r->textStyle = style.textStyle;
  r->nameSize = style.nameSize;
  r->textSize = style.textSize;
  r->level = level;
  r->nameXOffset = style.nameXOffset;
  r->nameYOffset = style.nameYOffset;
  r->textXOffset = style.textXOffset;
  r->textYOffset = style.textYOffset;
  const int64_t name_cells = GridCells(style.width, style.height, style.nameSize, style.namePitch, style.nameLinePitch);
  const int64_t text_cells = GridCells(style.width, style.height, style.textSize, style.textPitch, style.textLinePitch);
  r->capacity = static_cast<int32_t>(std::max(name_cells, text_cells) + 2 * text_cells + 1);
  r->nameFont = CreateStyleFont(style.nameStyle, style.nameSize);
  r->textFont = CreateStyleFont(style.textStyle, style.textSize);
  r->dc = platform::CreateCompatibleDC(nullptr);
  if (r->nameFont == nullptr || r->textFont == nullptr || r->dc == nullptr) {
    FreeTextRenderer(r);
    return nullptr;
  }
  r->slots.assign(static_cast<size_t>(r->capacity), nullptr);
  return r;
}

void FreeTextRenderer(TextRenderer* renderer) {
  if (renderer == nullptr) return;
  if (renderer->inUse) ClearTextRenderer(renderer);
  if (renderer->dc != nullptr) platform::DeleteDC(renderer->dc);
  if (renderer->nameFont != nullptr) platform::DeleteObject(renderer->nameFont);
  if (renderer->textFont != nullptr) platform::DeleteObject(renderer->textFont);
  delete renderer;
}

void ClearTextRenderer(TextRenderer* renderer) {
  if (renderer == nullptr) return;
  ForEachSlot(renderer, [&](size_t i, GlyphSprite* s) {
    DestroyGlyphSprite(s);
    renderer->slots[i] = nullptr;
  });
  renderer->nameCount = 0;
  renderer->glyphCount = 0;
  renderer->inUse = 0;
}

void MoveTextRendererTo(TextRenderer* renderer, int32_t x, int32_t y) {
  if (renderer == nullptr) return;
  MoveTextRendererBy(renderer, x - renderer->x, y - renderer->y);
}

void MoveTextRendererBy(TextRenderer* renderer, int32_t dx, int32_t dy) {
  if (renderer == nullptr) return;
  ForEachSlot(renderer, [&](size_t, GlyphSprite* s) { MoveGlyphSprite(s, dx, dy); });
  renderer->x += dx;
  renderer->y += dy;
}

void SetTextRendererColors(TextRenderer* renderer, uint32_t name_colour, uint32_t text_colour) {
  if (renderer == nullptr) return;
  const uint32_t name[4] = {name_colour, name_colour, name_colour, name_colour};
  const uint32_t text[4] = {text_colour, text_colour, text_colour, text_colour};
  ForEachSlot(renderer, [&](size_t i, GlyphSprite* s) {
    SetGlyphSpriteColors(s, static_cast<int32_t>(i) < renderer->nameCount ? name : text);
  });
}

int32_t RenderBacklogText(TextRenderer* renderer, int32_t name_length, const uint8_t* name, int32_t text_length,
                          const uint8_t* text, const uint8_t* ruby, size_t ruby_size, const uint8_t* ruby_header,
                          int32_t columns) {
  TextRenderer* r = renderer;
  if (r == nullptr) return 0;
  if (r->inUse) ClearTextRenderer(r);
  r->inUse = 1;
  if (name == nullptr) name_length = 0;
  if (text == nullptr) text_length = 0;
  name_length = std::max(name_length, 0);
  text_length = std::max(text_length, 0);
  const bool keep_rows = (r->textFlags & kTextKeepRows) != 0;
  // Rows kept as the source box broke them need its width in cells.
  if (keep_rows && columns <= 0) return 0;
  Placer placer(r);
  bool stopped = false;

  // The name.
  platform::SelectObject(r->dc, r->nameFont);
  const bool bracketed = (r->nameFlags & kNameBracketed) != 0;
  const int32_t name_bytes =
      static_cast<int32_t>(std::count_if(name, name + name_length, [](uint8_t b) { return b != 0; }));
  const bool has_name = name_bytes > 0;
  float name_x = static_cast<float>(r->x);
  int32_t pen_y = r->y;
  if (r->nameFlags & kNameAtOffset) {
    name_x = static_cast<float>(r->x + r->nameXOffset);
    pen_y = r->nameYOffset;
  }
  bool draw_name = has_name;
  if (r->nameFlags & kNameCentred) {
    const int32_t box = static_cast<int32_t>(r->nameFlags & 0xFFFF);
    const int32_t count = name_bytes + (bracketed ? 4 : 0);
    if (box == 0) draw_name = false;
    name_x += static_cast<float>(box / 2 - static_cast<int32_t>(std::ceil(count / 2.0) * r->nameHalfPitch));
  }
  float pen_x = name_x;
  if (draw_name) {
    const int32_t right = r->x + r->width - r->nameSize;
    const int32_t bottom = r->y + r->height - r->nameSize;
    auto put = [&](uint32_t code) {
      if (stopped) return true;
      if (placer.Place(code, r->nameColour, r->nameSize, r->nameStyle, static_cast<int32_t>(pen_x), pen_y) == nullptr) {
        return false;
      }
      pen_x += static_cast<float>(SlotsOf(code)) * r->nameHalfPitch;
      if (pen_x > static_cast<float>(right)) {
        pen_y += r->nameLinePitch;
        pen_x = name_x;
        if (pen_y > bottom) stopped = true;
      }
      return true;
    };
    if (bracketed && !put(kOpenBracket)) return 0;
    for (int32_t i = 0; i < name_length;) {
      if (name[i] == 0) {
        ++i;
        continue;
      }
      int32_t count = 0;
      uint32_t code = CharAt(name, name_length, i, &count);
      if (!put(code)) return 0;
      i += count;
    }
    if (bracketed && !put(kCloseBracket)) return 0;
  }
  r->nameCount = placer.next();

  // Where the text starts, and where its later lines start.
  platform::SelectObject(r->dc, r->textFont);
  float tx = 0, wrap_x = static_cast<float>(r->x);
  int32_t ty = 0;
  const uint32_t text_column = r->textFlags & 0xFFFF;
  const int32_t name_line = has_name ? pen_y : r->y + ((r->nameFlags & kNameLineAlways) ? r->nameLinePitch : 0);
  if (r->textFlags & kTextAtOffset) {
    tx = wrap_x = static_cast<float>(r->x + r->textXOffset);
    ty = r->y + r->textYOffset;
  } else if (has_name && (r->nameFlags & 0xFFFF) == kNameTextBelow) {
    tx = static_cast<float>(r->x);
    ty = pen_y + r->nameLinePitch;
  } else if (text_column != 0) {
    tx = wrap_x = static_cast<float>(r->x + static_cast<int32_t>(text_column));
    ty = name_line;
  } else if (has_name) {
    tx = pen_x;
    ty = pen_y;
  } else {
    tx = static_cast<float>(r->x);
    ty = name_line;
  }
  if (!has_name && (r->textFlags & kTextIndentWithoutName)) tx += 2 * r->textHalfPitch;

  // The text.
  const int32_t right = r->x + r->width - r->textSize;
  const int32_t bottom = r->y + r->height - r->textSize;
  int32_t reached = ty;  // the y of the last line that holds a glyph
  int32_t line_cells = 0;
  auto line_end = [&]() {
    if (tx > static_cast<float>(right) || (keep_rows && line_cells >= columns)) {
      ty += r->textLinePitch;
      tx = wrap_x;
      line_cells = 0;
      if (ty > bottom) stopped = true;
    }
  };
  for (int32_t i = 0; i < text_length && !stopped;) {
    if (text[i] == 0) {
      if (!keep_rows) {
        ++i;
        continue;
      }
      // The blank cells the row-end rule and new lines left in the source box.
      if (i + 1 < text_length && text[i + 1] == 0) {
        tx += 2 * r->textHalfPitch;
        line_cells += 2;
        i += 2;
        line_end();
      } else {
        tx += r->textHalfPitch;
        line_cells += 1;
        ++i;
      }
      continue;
    }
    int32_t count = 0;
    uint32_t code = CharAt(text, text_length, i, &count);
    if (placer.Place(code, r->textColour, r->textSize, r->textStyle, static_cast<int32_t>(tx), ty) == nullptr) {
      return 0;
    }
    reached = ty;
    tx += static_cast<float>(count) * r->textHalfPitch;
    line_cells += count;
    i += count;
    line_end();
  }
  r->glyphCount = placer.next();
  const int32_t height = r->textSize + (reached - r->y);

  // The ruby, over the text glyphs it was written for.
  int32_t first = -1;
  for (int32_t i = r->nameCount; i < r->glyphCount; ++i) {
    if (r->slots[static_cast<size_t>(i)] != nullptr) {
      first = i;
      break;
    }
  }
  if (ruby == nullptr || ruby_size < kTextSnapshotRubyHeaderSize || first < 0) return height;
  const uint8_t* header = ruby_header != nullptr ? ruby_header : ruby;
  // The header's count may be the backlog's own record: it never reaches past the section.
  const uint64_t count =
      std::min<uint64_t>(LoadLe32(header), (ruby_size - kTextSnapshotRubyHeaderSize) / kTextSnapshotRubyEntrySize);
  const int32_t ruby_px = static_cast<int32_t>(LoadLe32(header + 4));
  const int32_t ruby_offset = static_cast<int32_t>(LoadLe32(header + 12));
  if (count == 0 || ruby_px < 1) return height;
  platform::HFONT font = CreateStyleFont(r->textStyle, ruby_px);
  if (font == nullptr) return height;
  platform::SelectObject(r->dc, font);
  for (uint64_t e = 0; e < count; ++e) {
    const uint8_t* entry = ruby + kTextSnapshotRubyHeaderSize + e * kTextSnapshotRubyEntrySize;
    const uint32_t code = entry[0] | static_cast<uint32_t>(entry[1]) << 8;
    int64_t u = static_cast<int32_t>(LoadLe32(entry + 4));
    int32_t base = first;
    while (u > 200) {
      int32_t next = base + 1;
      while (next < r->glyphCount && r->slots[static_cast<size_t>(next)] == nullptr) ++next;
      if (next >= r->glyphCount) break;  // a position past the last glyph stays on it
      u -= 100 * SlotsOf(r->slots[static_cast<size_t>(base)]->code);
      base = next;
    }
    int32_t bx = 0, by = 0;
    GetGlyphSpritePos(r->slots[static_cast<size_t>(base)], &bx, &by);
    // The position and offset come from a stored snapshot: worked out wide and kept to
    // what a sprite position can hold.
    const double dx = static_cast<double>(r->textHalfPitch) * static_cast<double>(u) / 100.0;
    const int32_t x = ClampToInt32(static_cast<double>(bx) + dx - ruby_px / 2);
    const int32_t y = ClampToInt32(static_cast<double>(by) - ruby_offset);
    if (placer.Place(code, r->rubyColour, ruby_px, r->textStyle, x, y) == nullptr) break;
  }
  platform::SelectObject(r->dc, r->textFont);
  platform::DeleteObject(font);
  return height;
}

}  // namespace kirto
