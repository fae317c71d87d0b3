/*
 * Reads a scaled scene back as pixels, and lends the image-buffer text job its glyph drawing
 * through three hooks. The job gets a handle from the open hook, passes it to the render hook and
 * gives it back to the close hook, which frees the font and the device context it owns.
 */
#include "graphics/frame/render_thumbnail.h"

#include <new>

#include "graphics/frame/sprite_geometry.h"
#include "graphics/render/textures.h"
#include "graphics/scene/image_buffer.h"
#include "text/fonts.h"

namespace kirto {

namespace {

// A style font selected into a device context of the worker's own.
struct WorkerFont {
  platform::HFONT font = nullptr;
  platform::HDC dc = nullptr;
};

// A font or context that cannot be made still gives a handle, which can serve bitmap glyphs; null
// means the allocation failed.
void* OpenWorkerFont(uint32_t style, int32_t size) {
  auto* f = new (std::nothrow) WorkerFont;
  if (!f) return nullptr;
  f->font = CreateStyleFont(style, size);
  if (f->font) {
    f->dc = platform::CreateCompatibleDC(nullptr);
    if (f->dc) platform::SelectObject(f->dc, f->font);
  }
  return f;
}

void CloseWorkerFont(void* handle) {
  auto* f = static_cast<WorkerFont*>(handle);
  // The context goes first: GDI does not delete a font that is still selected into one.
  if (f->dc) platform::DeleteDC(f->dc);
  if (f->font) platform::DeleteObject(f->font);
  delete f;
}

void RenderWorkerGlyph(void* handle, uint32_t style, int32_t size, bool doubleByte, uint32_t code, uint8_t* cell,
                       int32_t columns, int32_t rows) {
  if (HasBitmapGlyph(style, code)) {
    int glyph_size = size, bytes = 0, single_width = 0;
    if (const uint8_t* glyph = FindBitmapGlyph(style, code, &glyph_size, &bytes, &single_width)) {
      CopyBitmapGlyph(glyph, code, glyph_size, single_width, rows, columns, cell);
    }
    // A code with a bitmap glyph does not fall back to the device context: if the lookup fails,
    // the cell is left as it was.
    return;
  }
  auto* f = static_cast<WorkerFont*>(handle);
  if (f && f->dc) RenderGlyphBitmap(doubleByte, rows, columns, code, cell, f->dc);
}

}  // namespace

int RenderThumbnail(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes) {
  if (!pixels || width <= 0 || height <= 0 || rowBytes < width * 4) return 0;
  if (DrawSceneScaled(width, height) == 0) return 0;
  CaptureBackBuffer();
  return ReadCapturePixels(pixels, 0, 0, width, height, rowBytes) ? 1 : 0;
}

void InstallImageBufferTextHooks() {
  ImageBufferTextHooks hooks;
  hooks.openFont = OpenWorkerFont;
  hooks.closeFont = CloseWorkerFont;
  hooks.renderGlyph = RenderWorkerGlyph;
  SetImageBufferTextHooks(hooks);
}

}  // namespace kirto
