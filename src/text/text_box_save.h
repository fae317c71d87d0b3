// The text boxes of a saved game: every box of interface level 0 with its text and the
// colours of each cell's glyph, so that a load shows the same characters in the same cells.
// Ruby glyphs, the start mark, the alpha and the reveal are not kept. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kirto {

class ByteSync;

constexpr size_t kSavedTextBoxHeaderSize = 100;
constexpr size_t kSavedTextCellSize = 20;

struct SavedTextCell {
  uint32_t used = 0;
  uint32_t colours[4] = {};
};

struct SavedTextBox {
  int32_t visible = 0, id = 0, style = 0;
  uint32_t flags = 0;
  int32_t columns = 0, rows = 0, width = 0, height = 0;
  uint32_t textColours[4] = {};
  uint32_t outlineColours[4] = {};
  float halfPitch = 0;
  int32_t linePitch = 0, x = 0, y = 0, size = 0, cursor = 0, rubySize = 0, rubyOffset = 0;
  uint8_t rubyOn = 0;
  std::vector<uint8_t> text;         // columns x rows bytes
  std::vector<SavedTextCell> cells;  // one per text byte
};

// The 100-byte head of a box record.
void SyncSavedTextBoxHead(ByteSync& sync, SavedTextBox& box);

// The block's size (4 + 100 + 21 x cells for each box of level 0); written into target
// when it is given and holds it.
size_t SerializeTextBoxes(uint8_t* target, size_t capacity);

// The whole block read into boxes: false when a count or a grid does not fit the block's
// length, or a box has no rows, columns or pitch. Nothing on screen changes.
bool DecodeTextBoxBlock(const uint8_t* block, size_t length, std::vector<SavedTextBox>* boxes);

// Adds the boxes at level 0 (replacing boxes of equal id) and writes their characters cell
// by cell in their saved colours. A box that cannot be made is skipped.
void RestoreTextBoxes(const std::vector<SavedTextBox>& boxes);

}  // namespace kirto
