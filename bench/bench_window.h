// A 1024 x 640 window of the player's style on the offscreen video driver, for the
// benchmarks that start the graphics.
#pragma once

#include <cstdlib>

#include "platform/window.h"

namespace kirto::bench {

inline platform::LRESULT BenchWindowProc(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
  return platform::DefWindowProc(w, m, wp, lp);
}

// Null when the window cannot be made. Each benchmark program registers its own class.
inline platform::HWND OpenBenchWindow(const char* class_name) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  static bool registered = [class_name] {
    platform::WNDCLASSEX wc;
    wc.lpfnWndProc = BenchWindowProc;
    wc.lpszClassName = class_name;
    return platform::RegisterClassEx(wc);
  }();
  if (!registered) return nullptr;
  platform::RECT outer{0, 0, 1024, 640};
  platform::AdjustWindowRectEx(&outer, 0x90CB0000, platform::FALSE, 0);
  return platform::CreateWindowEx(0, class_name, class_name, 0x90CB0000, 0, 0, outer.right - outer.left,
                                  outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace kirto::bench
