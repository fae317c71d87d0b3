// The life of the controls as a whole: the hit-region list, the cursor controller, the
// choice, the button sets, the sliders and the hover areas.
#pragma once

namespace kirto {

// Start-up: no region, no queued event, no cursor controller, no hover area.
void StartControls();
// Shutdown: the cursor controller, the choice, the button sets, the sliders, the hover areas
// and every hit region with the input-event queue.
void DestroyControls();

}  // namespace kirto
