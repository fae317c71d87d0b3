// The backlog screen: the committed backlog entries as a scrolling column with buttons.
#pragma once

#include <cstdint>

#include "common/geometry.h"

namespace kirto {

class CButton;

// Opens the screen at the level with its buttons in the owner set: the height of the
// committed entries + 90, or 0 when there is nothing to show (the screen stays shut).
int32_t OpenBacklogScreen(CButton* owner, int32_t level);
// Frees every line's graphics and the backdrop and overlay.
void CloseBacklogScreen();
// offset in pixels from the bottom (0: the newest line at the bottom); the lines' buttons
// go into the owner set.
void LayoutBacklogScreen(int32_t offset, CButton* owner);
// The first shown line with a button of that value becomes the selection; 0 when none.
int SelectBacklogButton(int32_t value);
int32_t GetSelectedBacklogButtonValue();
// The slider slot that scrolls the screen (the backlog setup's control), -1 when none.
int32_t GetBacklogControlIndex();
// The clip rectangle of the screen's button set; right and bottom 0 when none was set.
Rect GetBacklogButtonClip();

}  // namespace kirto
