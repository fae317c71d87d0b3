// Screen transitions: the old scene replaced by the new one over a given time.
#pragma once

#include <cstdint>

namespace kirto {

// Draws one frame of the running transition; 1 when it is over.
int UpdateTransition(int32_t start, int32_t now);
// Frees what the running transition holds and redraws the live scene.
void EndTransition();

}  // namespace kirto
