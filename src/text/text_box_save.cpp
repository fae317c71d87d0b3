/*
 * Turns the text boxes of level 0 into one byte block and brings them back. Saving measures the
 * boxes in one pass and writes them in a second. Loading first decodes the block into plain
 * records without touching the box table; RestoreTextBoxes then makes boxes from them and writes
 * the characters through the ordinary writing functions. One head routine serves both directions,
 * so its field order is the format, and the columns and rows it reads decide how many cell bytes
 * follow.
 */
#include "text/text_box_save.h"

#include <bit>
#include <cmath>

#include "common/byte_io.h"
#include "platform/sjis.h"
#include "text/glyph_atlas.h"
#include "text/text_box.h"

namespace kirto {
namespace {

// The float travels as its 32-bit pattern, so the value read back equals the value written bit for
// bit.
void SyncFloat(ByteSync& sync, float& v) {
  uint32_t bits = std::bit_cast<uint32_t>(v);
  sync.Field(bits);
  if (sync.reading()) v = std::bit_cast<float>(bits);
}

// A grid of 10 cells takes 100 + 21 x 10 = 310 bytes. This must agree with what SerializeTextBoxes
// writes, as its writer gets exactly the summed size.
size_t RecordSize(const TextBox& box) {
  return kSavedTextBoxHeaderSize + (1 + kSavedTextCellSize) * static_cast<size_t>(box.cells);
}

// Fills only the head; text and cells stay empty because the serializer writes them straight from
// the box.
SavedTextBox SavedFrom(const TextBox& box) {
  SavedTextBox s;
  s.visible = box.visible;
  s.id = box.id;
  s.style = static_cast<int32_t>(box.style);
  s.flags = box.flags;
  s.columns = box.columns;
  s.rows = box.rows;
  s.width = box.width;
  s.height = box.height;
  for (int i = 0; i < 4; ++i) {
    s.textColours[i] = box.textColours[i];
    s.outlineColours[i] = box.outlineColours[i];
  }
  s.halfPitch = box.halfPitch;
  s.linePitch = box.linePitch;
  s.x = box.x;
  s.y = box.y;
  s.size = box.size;
  s.cursor = box.cursor;
  s.rubySize = box.rubySize;
  s.rubyOffset = box.rubyOffset;
  s.rubyOn = box.rubyOn;
  return s;
}

}  // namespace

// Twenty-four four-byte fields, the rubyOn byte and 3 reserved bytes make 100, which must stay
// equal to kSavedTextBoxHeaderSize.
void SyncSavedTextBoxHead(ByteSync& sync, SavedTextBox& b) {
  sync.Field(b.visible);
  sync.Field(b.id);
  sync.Field(b.style);
  sync.Field(b.flags);
  sync.Field(b.columns);
  sync.Field(b.rows);
  sync.Field(b.width);
  sync.Field(b.height);
  for (uint32_t& c : b.textColours) sync.Field(c);
  for (uint32_t& c : b.outlineColours) sync.Field(c);
  SyncFloat(sync, b.halfPitch);
  sync.Field(b.linePitch);
  sync.Field(b.x);
  sync.Field(b.y);
  sync.Field(b.size);
  sync.Field(b.cursor);
  sync.Field(b.rubySize);
  sync.Field(b.rubyOffset);
  sync.Field(b.rubyOn);
  sync.Reserved(3);
}

size_t SerializeTextBoxes(uint8_t* target, size_t capacity) {
  size_t size = 4;
  // The count is stored ahead of the records, so this pass must filter boxes exactly as the
  // writing pass does.
  uint32_t count = 0;
  for (int i = 0; i < TextBoxCount(); ++i) {
    const TextBox* box = TextBoxAt(i);
    if (box == nullptr || box->level != 0) continue;
    size += RecordSize(*box);
    ++count;
  }
  if (target == nullptr) return size;
  if (capacity < size) return 0;
  ByteSync sync = ByteSync::Writing(target, size);
  sync.Field(count);
  for (int i = 0; i < TextBoxCount(); ++i) {
    const TextBox* box = TextBoxAt(i);
    if (box == nullptr || box->level != 0) continue;
    SavedTextBox head = SavedFrom(*box);
    SyncSavedTextBoxHead(sync, head);
    size_t cells = static_cast<size_t>(box->cells);
    std::vector<uint8_t> text(box->text);
    text.resize(cells, 0);
    sync.Bytes(text.data(), cells);
    for (size_t c = 0; c < cells; ++c) {
      // A double-byte character has its sprite at its first cell, so its second cell is saved with
      // used 0 and its byte survives only in the text.
      const GlyphSprite* sprite = c < box->glyphs.size() ? box->glyphs[c] : nullptr;
      SavedTextCell cell;
      if (sprite != nullptr) {
        cell.used = 1;
        for (int k = 0; k < 4; ++k) cell.colours[k] = sprite->textColours[k];
      }
      sync.Field(cell.used);
      for (uint32_t& v : cell.colours) sync.Field(v);
    }
  }
  return sync.ok() ? size : 0;
}

bool DecodeTextBoxBlock(const uint8_t* block, size_t length, std::vector<SavedTextBox>* boxes) {
  ByteSync sync = ByteSync::Reading(block, length);
  uint32_t count = 0;
  sync.Field(count);
  if (!sync.ok()) return false;
  // Every record takes at least its head: a count larger than that cannot be real.
  if (static_cast<uint64_t>(count) * kSavedTextBoxHeaderSize > length) return false;
  // From here on a failure leaves the boxes decoded so far in the list, so its content counts only
  // when the result is true.
  boxes->clear();
  for (uint32_t i = 0; i < count; ++i) {
    SavedTextBox b;
    SyncSavedTextBoxHead(sync, b);
    if (!sync.ok()) return false;
    // A full pitch below 1 is one AddTextBox would refuse, and the upper bound keeps the later
    // conversion of the pitch to an integer in range.
    if (b.columns <= 0 || b.rows <= 0 || !std::isfinite(b.halfPitch) || b.halfPitch * 2 < 1 ||
        b.halfPitch > 1e6f)
      return false;
    uint64_t cells = static_cast<uint64_t>(b.columns) * static_cast<uint64_t>(b.rows);
    if (cells * (1 + kSavedTextCellSize) > length - sync.position()) return false;
    b.text.resize(static_cast<size_t>(cells));
    sync.Bytes(b.text.data(), b.text.size());
    b.cells.resize(static_cast<size_t>(cells));
    for (SavedTextCell& cell : b.cells) {
      sync.Field(cell.used);
      for (uint32_t& v : cell.colours) sync.Field(v);
    }
    if (!sync.ok()) return false;
    boxes->push_back(std::move(b));
  }
  return sync.position() == length;
}

void RestoreTextBoxes(const std::vector<SavedTextBox>& boxes) {
  for (const SavedTextBox& b : boxes) {
    TextBoxDefinition def;
    def.style = static_cast<FontStyle>(b.style);
    def.id = b.id;
    def.x = b.x;
    def.y = b.y;
    def.width = b.width;
    def.height = b.height;
    def.pitch = static_cast<int32_t>(b.halfPitch * 2);
    def.linePitch = b.linePitch;
    def.size = b.size;
    // Centring runs once all the characters are back, as it did when they were written.
    def.flags = b.flags;
    for (int i = 0; i < 4; ++i) {
      def.textColours[i] = b.textColours[i];
      def.outlineColours[i] = b.outlineColours[i];
    }
    if (AddTextBox(def, 0) < 0) continue;
    TextBox* box = FindTextBox(b.id);
    if (box == nullptr) continue;
    if (b.rubyOn != 0) SetTextBoxRubyFont(box, b.rubySize, b.rubyOffset);
    // The box made from the saved geometry may have another grid than the saved one; only
    // the cells both share are written.
    size_t cells = b.text.size();
    for (size_t c = 0; c < cells; ++c) {
      // Skips empty cells and second halves alike; the second byte of a pair is fetched below from
      // the text.
      if (b.cells[c].used == 0) continue;
      int32_t column = static_cast<int32_t>(c % static_cast<size_t>(b.columns));
      int32_t row = static_cast<int32_t>(c / static_cast<size_t>(b.columns));
      if (column >= box->columns || row >= box->rows) continue;
      SetTextBoxCursor(box, column, row);
      // The pair is joined first byte low, as PutTextBoxChar expects: bytes 0x82 0x4F become
      // 0x4F82. The last cell has no partner and can only be a single byte.
      uint16_t code = c + 1 < cells ? static_cast<uint16_t>(b.text[c] | b.text[c + 1] << 8) : b.text[c];
      if (c + 1 < cells && IsSjisLeadByte(code))
        PutTextBoxChar(box, code, b.cells[c].colours);
      else
        PutTextBoxByte(box, b.text[c], b.cells[c].colours);
    }
    if (b.flags != 0) CentreTextBoxLines(box);
    // Comes after the writing so that the sprites just made take the saved visibility too.
    SetTextBoxVisible(box, b.visible);
  }
}

}  // namespace kirto
