// The save image: the game's state at the current message line, which a save writes.
#pragma once

#include <cstdint>

namespace kirto {

// Takes the snapshot a save made while this line is on screen restores to.
void BuildSaveImage(int32_t text_id);

}  // namespace kirto
