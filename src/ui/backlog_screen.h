// The backlog screen: the committed backlog entries as a scrolling column with buttons.
#pragma once

#include <cstdint>

namespace kirto {

class CButton;

// offset in pixels from the bottom (0: the newest line at the bottom); the lines' buttons
// go into the owner set.
void LayoutBacklogScreen(int32_t offset, CButton* owner);
// The first shown line with a button of that value becomes the selection; 0 when none.
int SelectBacklogButton(int32_t value);
int32_t GetSelectedBacklogButtonValue();

}  // namespace kirto
