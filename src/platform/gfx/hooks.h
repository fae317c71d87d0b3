// The device's side of its test seams: knobs, fault counters, the call recorder and the
// frame hooks read from the environment.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/gfx_test.h"

namespace kirto::platform::gfx {

bool Recording();
void Record(std::string text);

// Count one creation (or device call) and tell whether the knobs make it fail.
bool NextCreationFails();
bool NextDeviceCallFails();

// The adapter's display modes, smallest first.
std::vector<gfxtest::DisplaySize> DisplayModes();

// Per-device hooks from the environment.
struct FrameHooks {
  std::vector<int> loss_frames;  // after these presented frames the device is lost
  std::string dump_folder;
  std::vector<int> dump_frames;  // these presented frames are written as PNG files
};
FrameHooks ReadFrameHooks();

}  // namespace kirto::platform::gfx
