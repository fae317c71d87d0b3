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
  std::string show_times_path;   // each frame shown in the window is noted here with its time
};
FrameHooks ReadFrameHooks();
// Notes a frame that has just reached the window, when the hooks ask for it.
void NoteShown(const FrameHooks& hooks, int presented);

}  // namespace kirto::platform::gfx
