// The slider's save form read back: the setup, the items by slot and the shown flag, as
// SaveScrollBarState writes them. Object ids in it name objects of the run that saved it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/slider.h"

namespace kirto {

struct SavedScrollBarItem {
  int32_t slot = 0;
  ScrollBarItem item;
};

struct SavedScrollBarState {
  ScrollBarSetup setup;
  std::vector<SavedScrollBarItem> items;  // in slot order
  bool shown = false;
};

// Reads exactly one save form filling the whole of size: the item count within the 253
// slots, each slot inside the table and above the one before, every name terminated within
// its field. False for anything else, with out left unspecified.
bool ReadScrollBarState(const uint8_t* data, size_t size, SavedScrollBarState* out);

}  // namespace kirto
