// What the text fuzz targets share: the software device in an offscreen window, and a
// glyph source that draws every code as one small solid box (the layout is under test,
// not the font), with the text system started on them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "platform/window.h"
#include "text/fonts.h"
#include "text/text_box.h"

namespace kirto::fuzzing {

class SolidGlyphs : public GlyphSource {
 public:
  int Ascent(platform::HDC) override { return 12; }
  uint32_t GlyphOutline(platform::HDC, uint32_t, platform::GLYPHMETRICS* gm, uint32_t size, void* buffer) override {
    gm->gmBlackBoxX = 4;
    gm->gmBlackBoxY = 4;
    gm->gmptGlyphOrigin = platform::POINT{1, 10};
    if (buffer != nullptr && size >= 16) std::memset(buffer, 64, 16);
    return 16;
  }
};

inline platform::LRESULT FuzzWindowProc(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
  return platform::DefWindowProc(w, m, wp, lp);
}

// True when the graphics and the text system run; call once.
inline bool StartTextOnSolidGlyphs() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::WNDCLASSEX wc;
  wc.lpfnWndProc = FuzzWindowProc;
  wc.lpszClassName = "KIRTOFUZZ";
  if (!platform::RegisterClassEx(wc)) return false;
  platform::HWND window =
      platform::CreateWindowEx(0, "KIRTOFUZZ", "fuzz", 0x90CB0000, 0, 0, 1024, 640, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr || StartupGraphics(window, "fuzz", kRenderModeWindowed) != 1) return false;
  static SolidGlyphs glyphs;
  SetGlyphSource(&glyphs);
  InitTextSystem();
  return IsTextSystemOn();
}

}  // namespace kirto::fuzzing
