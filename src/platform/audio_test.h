// Test seams of the sound device: the manual device, which mixes only when a test asks,
// so that stream logic runs deterministically and faster than real time. The player's
// own code never calls these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kirto::platform::audiotest {

// Which device DirectSoundCreate8 opens from now on: the manual device (true) or the SDL
// audio device (false, the default).
void UseManualDevice(bool manual);

// Mixes `frames` output frames on the open manual device as the SDL callback would:
// cursors advance, one-shot buffers stop at their end, and the notification events of
// every offset passed are set before it returns. Appends the interleaved stereo samples
// to *out when given. False when no manual device is open.
bool Render(size_t frames, std::vector<int16_t>* out = nullptr);

// Frames mixed by the open manual device since it was opened (0 without one).
uint64_t RenderedFrames();

}  // namespace kirto::platform::audiotest
