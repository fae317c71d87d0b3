// The life of the controls as a whole: the hit-region list, the cursor controller, the
// choice and the button sets.
#pragma once

namespace kirto {

// Start-up: no region, no queued event, no cursor controller.
void StartControls();
// Shutdown: the cursor controller, the choice, the button sets and every hit region with
// the input-event queue.
void DestroyControls();

}  // namespace kirto
