// Any bytes as a slider's save form (the backlog control's blob of a save image): the read
// either refuses or gives items that fit the table in slot order and names that end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ui/slider_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kirto::SavedScrollBarState state;
  if (!kirto::ReadScrollBarState(data, size, &state)) return 0;
  if (size != state.items.size() * 92 + 196) __builtin_trap();
  int32_t previous = -1;
  for (const kirto::SavedScrollBarItem& saved : state.items) {
    if (saved.slot <= previous || saved.slot >= kirto::kScrollBarItemSlots) __builtin_trap();
    previous = saved.slot;
    if (std::memchr(saved.item.graphicName, 0, sizeof saved.item.graphicName) == nullptr) __builtin_trap();
  }
  if (std::strlen(state.setup.barName) >= sizeof state.setup.barName) __builtin_trap();
  return 0;
}
