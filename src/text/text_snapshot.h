// Text snapshots: a flat copy of one text box's text and its ruby, taken when a message
// line enters the backlog, so that the line can be drawn again after the box has moved on.
// The layout is the one the backlog keeps in memory and in slot files (little-endian):
//   0 box id, 4 visible, 8 text offset (28), 12 text length L, 16 cursor,
//   20 ruby section offset R (0 without ruby), 24 columns, 28 the text (cells bytes);
//   at R: ruby count k, ruby size, box style, ruby offset, then k entries of 24 bytes
//   (u16 code, 2 zero bytes, position in hundredths of a half cell, four colours).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kirto {

constexpr size_t kTextSnapshotTextOffset = 28;
constexpr size_t kTextSnapshotRubyHeaderSize = 16;
constexpr size_t kTextSnapshotRubyEntrySize = 24;

using TextSnapshot = std::vector<uint8_t>;

// The box's text as a snapshot: from its start mark to its cursor (from_mark 1) or every
// cell, with its ruby glyphs. False, out untouched, when there is no such box.
bool SnapshotTextBox(int32_t box_id, TextSnapshot* out, int from_mark);

// A snapshot read back, its parts pointing into the bytes it was read from.
struct TextSnapshotView {
  int32_t id = 0, visible = 0, cursor = 0, columns = 0;
  const uint8_t* text = nullptr;
  size_t length = 0;
  const uint8_t* ruby = nullptr;  // the ruby section (header and entries), null without ruby
  size_t rubySize = 0;            // bytes of the section: 16 + 24 x its count
};

// False for bytes that are not a whole snapshot: the text (28 + L) or the ruby section
// (R + 16 + 24 x k) not within size, or columns of 0 or less. A snapshot comes back from
// slot files, so nothing in it is trusted.
bool ReadTextSnapshot(const uint8_t* data, size_t size, TextSnapshotView* out);

}  // namespace kirto
