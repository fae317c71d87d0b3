// Any bytes as a text snapshot from a slot file, drawn as a backlog line on the software
// device: the first byte picks the line's name and text flags and whether a separate ruby
// header overrides the section's; the rest is the snapshot. Each run draws, moves,
// recolours and frees the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_text_support.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "platform/window.h"
#include "text/fonts.h"
#include "text/glyph_atlas.h"
#include "text/text_box.h"

#include "text/text_renderer.h"
#include "text/text_snapshot.h"

namespace {

using namespace kirto;

bool Start() {
  return fuzzing::StartTextOnSolidGlyphs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size < 1) return 0;
  const uint8_t pick = data[0];
  TextSnapshotView v;
  if (!ReadTextSnapshot(data + 1, size - 1, &v)) return 0;
  static constexpr uint32_t kNameFlags[] = {0, kNameBracketed, kNameCentred | 300, kNameLineAlways, kNameTextBelow};
  static constexpr uint32_t kTextFlags[] = {0, kTextKeepRows, kTextIndentWithoutName, kTextAtOffset, 120};
  TextLineStyle style;
  style.nameFlags = kNameFlags[(pick & 7) % 5];
  style.textFlags = kTextFlags[(pick >> 3 & 7) % 5];
  style.nameColour = style.textColour = style.rubyColour = 0xFFFFFF;
  style.namePitch = style.textPitch = 26;
  style.nameLinePitch = style.textLinePitch = 34;
  style.x = 40;
  style.y = 100;
  style.width = 900;
  style.height = 200;
  style.nameSize = style.textSize = 24;
  style.textXOffset = style.textYOffset = 10;
  TextRenderer* r = CreateTextRenderer(style, 0);
  if (r == nullptr) return 0;
  // The backlog's own ruby record, its count written from the section as the backlog does.
  uint8_t header[16] = {0, 0, 0, 0, 14, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0};
  if (v.ruby != nullptr) std::memcpy(header, v.ruby, 4);
  static const uint8_t kName[] = {'N', 0, 0x82, 0xA0};
  RenderBacklogText(r, (pick & 0x40) ? 4 : 0, kName, static_cast<int32_t>(v.length), v.text, v.ruby, v.rubySize,
                    (pick & 0x80) ? header : nullptr, v.columns);
  MoveTextRendererBy(r, -30, 25);
  SetTextRendererColors(r, 0xFF0000, 0x00FF00);
  RenderFrame(1, 1, 1);
  FreeTextRenderer(r);
  CollectDeletedGlyphSprites();
  return 0;
}
