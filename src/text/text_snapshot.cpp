// Text snapshots: the copy of a box's text and ruby, and its validation when read back.
#include "text/text_snapshot.h"

#include <algorithm>

#include "common/byte_io.h"
#include "text/glyph_atlas.h"
#include "text/text_box.h"

namespace kirto {
namespace {

// Cells a glyph covers: two for a double-byte character (its code has a second byte).
int32_t GlyphCells(const GlyphSprite* sprite) { return sprite->code > 0xFF ? 2 : 1; }

// Where a ruby glyph stands along the text, in hundredths of a half cell counted from the
// box's first glyph: the rows above the ruby's base row count by the cells their glyphs
// cover, the base row by the horizontal distance.
int32_t RubyPosition(const TextBox* box, const GlyphSprite* first, const GlyphSprite* ruby) {
  int32_t fx = 0, fy = 0, rx = 0, ry = 0;
  GetGlyphSpritePos(first, &fx, &fy);
  GetGlyphSpritePos(ruby, &rx, &ry);
  const int64_t dx = static_cast<int64_t>(rx) + box->rubySize / 2 - fx;
  int32_t p = static_cast<int32_t>(100.0 * static_cast<double>(dx) / box->halfPitch);
  int64_t rows = (static_cast<int64_t>(ry) + box->rubyOffset - fy) / box->linePitch;
  rows = std::clamp<int64_t>(rows, 0, box->rows);
  int64_t cells = 0;
  const size_t end = static_cast<size_t>(rows * box->columns);
  for (size_t c = 0; c < end && c < box->glyphs.size(); ++c) {
    if (box->glyphs[c] != nullptr) cells += GlyphCells(box->glyphs[c]);
  }
  return static_cast<int32_t>(p + 100 * cells);
}

}  // namespace

bool SnapshotTextBox(int32_t box_id, TextSnapshot* out, int from_mark) {
  const TextBox* box = FindTextBox(box_id);
  if (box == nullptr || box->cells <= 0) return false;
  const int32_t cells = box->cells;
  // A cursor before the start mark or past the last cell would copy outside the text: the
  // length is held to what the box holds from the mark on.
  int32_t start = 0, length = cells;
  if (from_mark != 0) {
    start = std::clamp(box->startMark, 0, cells);
    length = std::clamp(box->cursor - start, 0, cells - start);
  }
  const GlyphSprite* first = nullptr;
  for (const GlyphSprite* s : box->glyphs) {
    if (s != nullptr) {
      first = s;
      break;
    }
  }
  std::vector<const GlyphSprite*> ruby;
  for (const GlyphSprite* s : box->ruby) {
    if (s != nullptr) ruby.push_back(s);
  }
  // Ruby is placed relative to the first glyph; a box without one has no ruby to place.
  if (first == nullptr) ruby.clear();

  const size_t text_area = static_cast<size_t>(cells);
  const size_t ruby_offset = kTextSnapshotTextOffset + text_area;
  const size_t size = ruby.empty() ? ruby_offset : text_area + 68 + kTextSnapshotRubyEntrySize * ruby.size();
  TextSnapshot snapshot(size, 0);
  ByteWriter w(snapshot.data(), snapshot.size());
  w.I32(box->id);
  w.I32(box->visible);
  w.U32(static_cast<uint32_t>(kTextSnapshotTextOffset));
  w.I32(length);
  w.I32(box->cursor);
  w.U32(ruby.empty() ? 0 : static_cast<uint32_t>(ruby_offset));
  w.I32(box->columns);
  w.Bytes(box->text.data() + start, static_cast<size_t>(length));
  if (!ruby.empty()) {
    w.Seek(ruby_offset);
    w.U32(static_cast<uint32_t>(ruby.size()));
    w.I32(box->rubySize);
    w.U32(box->style);
    w.I32(box->rubyOffset);
    for (const GlyphSprite* s : ruby) {
      w.U16(s->code);
      w.Zeros(2);
      w.I32(RubyPosition(box, first, s));
      uint32_t colours[4] = {};
      GetGlyphSpriteColors(s, colours);
      for (uint32_t c : colours) w.U32(c);
    }
  }
  if (!w.ok()) return false;
  *out = std::move(snapshot);
  return true;
}

bool ReadTextSnapshot(const uint8_t* data, size_t size, TextSnapshotView* out) {
  ByteReader r(data, size);
  TextSnapshotView v;
  v.id = r.I32();
  v.visible = r.I32();
  const uint64_t text_offset = r.U32();
  const uint64_t length = r.U32();
  v.cursor = r.I32();
  const uint64_t ruby_offset = r.U32();
  v.columns = r.I32();
  if (!r.ok() || v.columns <= 0) return false;
  if (text_offset < kTextSnapshotTextOffset || text_offset + length > size) return false;
  v.text = data + text_offset;
  v.length = static_cast<size_t>(length);
  if (ruby_offset != 0) {
    if (ruby_offset < kTextSnapshotTextOffset || ruby_offset + kTextSnapshotRubyHeaderSize > size) return false;
    const uint64_t count = LoadLe32(data + ruby_offset);
    const uint64_t section = kTextSnapshotRubyHeaderSize + kTextSnapshotRubyEntrySize * count;
    if (ruby_offset + section > size) return false;
    v.ruby = data + ruby_offset;
    v.rubySize = static_cast<size_t>(section);
  }
  *out = v;
  return true;
}

}  // namespace kirto
