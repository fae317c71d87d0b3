// Frame animations (ANM files): the players of objects' animation slots and the run list
// of their tracks.
#pragma once

namespace kirto {

// One step of every track.
void AdvanceAnimations();

}  // namespace kirto
