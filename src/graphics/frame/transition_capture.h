// The frame floor's side of the full-screen effects: the screen tiles filled with the old
// and the new scene, and the draws, captures, cursor and block region the transitions and
// the tile effect reach through their hooks.
#pragma once

#include <cstdint>

namespace kirto {

// Fills the old and new tile sets as the transition type asks: types 1-13, 30, 1001 and
// 1002 from the composed scenes, 20-27 from the scenes as captures see them; the others
// capture nothing.
void CaptureScreenTiles(int32_t type);
// The full-screen block region of a transition (owner 1 of owner type 10).
constexpr int32_t kTransitionBlockOwner = 1;
constexpr int32_t kTransitionBlockOwnerType = 10;
constexpr int32_t kTransitionBlockPriority = 10;
void InstallEffectFrameHooks();

}  // namespace kirto
