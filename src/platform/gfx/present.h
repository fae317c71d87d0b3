// Shows a back buffer in a window through SDL: copied into the window surface when the
// sizes agree, else scaled with the aspect kept through a renderer (the emulated
// full-screen modes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace kirto::platform::gfx {

class Surface;

class Presenter {
 public:
  Presenter();
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Nothing happens without a live window behind the handle; false then. Only rows [top,
  // bottom) changed since the last frame shown in this window (when it still shows it).
  bool Show(HWND window, const Surface& back_buffer, int top = 0, int bottom = INT32_MAX);
  // The window lost or changed what it showed since the last Show (exposed, resized).
  bool NeedsShow(HWND window) const;
  // How the last frame was shown: "window surface", "renderer" or "none".
  const char* Path() const;
  // Test access: the window surface's pixels as ARGB, when the last frame went there.
  bool ReadShown(std::vector<uint32_t>* argb, int* width, int* height) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kirto::platform::gfx
