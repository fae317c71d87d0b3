// Any bytes as the text of an image-buffer text job (scenario text, the player's name or a
// text box's cells), after nine words of placement, drawn into a small canvas with glyphs
// that cover their whole cell.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "graphics/scene/image_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 9 * 4;
  if (size < kHeader) return 0;
  static bool hooked = [] {
    kirto::ImageBufferTextHooks h;
    h.renderGlyph = [](void*, uint32_t, int32_t, bool, uint32_t code, uint8_t* cell, int32_t columns, int32_t rows) {
      for (int32_t i = 0; i < columns * rows; i++) cell[i] = static_cast<uint8_t>(code + static_cast<uint32_t>(i));
    };
    kirto::SetImageBufferTextHooks(h);
    return true;
  }();
  (void)hooked;
  int32_t w[9];
  for (int i = 0; i < 9; i++) w[i] = static_cast<int32_t>(kirto::LoadLe32(data + i * 4));
  kirto::ImageBufferText args;
  // Positions and sizes in a range that meets the canvas often; the font size small enough
  // to keep runs fast.
  args.x = w[0] % 96;
  args.y = w[1] % 96;
  args.width = w[2] % 200;
  args.height = w[3] % 200;
  args.advance = w[4] % 40;
  args.lineHeight = w[5] % 40;
  args.fontSize = w[6] % 48;
  args.style = static_cast<uint32_t>(w[7]);
  args.colour = static_cast<uint32_t>(w[8]);
  std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  std::vector<uint32_t> canvas(48 * 40);
  kirto::DrawImageBufferText(canvas.data(), 40, 40, 48, text.c_str(), args);
  return 0;
}
