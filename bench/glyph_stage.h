// The graphics, the glyph atlas and a device context holding face 1 at a size, for the
// benchmarks that draw glyphs.
#pragma once

#include <cstdint>

#include "bench_window.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "platform/font.h"
#include "platform/window.h"
#include "text/fonts.h"
#include "text/glyph_atlas.h"

namespace kirto::bench {

struct GlyphStage {
  platform::HWND window = nullptr;
  platform::HFONT font = nullptr;
  platform::HDC dc = nullptr;

  bool Open(const char* window_class, int32_t size) {
    window = OpenBenchWindow(window_class);
    if (window == nullptr || !StartupGraphics(window, "bench", kRenderModeWindowed)) return false;
    InitGlyphD3D();
    font = CreateStyleFont(1, size);
    dc = platform::CreateCompatibleDC(nullptr);
    if (font == nullptr || dc == nullptr) return false;
    platform::SelectObject(dc, font);
    return true;
  }
  ~GlyphStage() {
    ShutdownGlyphD3D();
    if (dc != nullptr) platform::DeleteDC(dc);
    if (font != nullptr) platform::DeleteObject(font);
    ShutdownGraphics();
    if (window != nullptr) platform::DestroyWindow(window);
  }
};

}  // namespace kirto::bench
