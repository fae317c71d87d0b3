// The text renderer: one backlog line (the speaker's name and the message with its ruby)
// drawn as glyph sprites in the style of the backlog screen. The glyphs sit in slots: a
// double-byte glyph takes its slot and an empty one after it, a single-byte glyph one
// slot, and two empty slots in a row end the list. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/font.h"
#include "text/fonts.h"

namespace kirto {

struct GlyphSprite;

// Name flags.
constexpr uint32_t kNameAtOffset = 0x80000000u;  // (x + name x offset, name y offset)
constexpr uint32_t kNameBracketed = 0x10000;     // enclosed in "【" and "】"
constexpr uint32_t kNameCentred = 0x1000000;     // centred in the width of the low 16 bits
constexpr uint32_t kNameLineAlways = 0x100000;   // an absent name still takes its line
constexpr uint32_t kNameTextBelow = 0xFFFF;      // low 16 bits all set: text on the next line
// Text flags.
constexpr uint32_t kTextAtOffset = 0x80000000u;  // (x + text x offset, y + text y offset)
constexpr uint32_t kTextIndentWithoutName = 0x10000;
constexpr uint32_t kTextKeepRows = 0x100000;  // rows break as they did in the source box

// The look of a backlog line, as the backlog screen hands it over.
struct TextLineStyle {
  uint32_t nameFlags = 0, textFlags = 0;
  uint32_t nameColour = 0, textColour = 0, rubyColour = 0;
  int32_t namePitch = 0, textPitch = 0;
  int32_t nameLinePitch = 0, textLinePitch = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  FontStyle nameStyle = 1, textStyle = 1;
  int32_t nameSize = 0, textSize = 0;
  int32_t unused[3] = {};  // the backlog screen's own
  int32_t nameXOffset = 0, nameYOffset = 0;
  int32_t textXOffset = 0, textYOffset = 0;
};

struct TextRenderer {
  uint8_t inUse = 0;
  platform::HFONT nameFont = nullptr, textFont = nullptr;
  uint32_t nameFlags = 0, textFlags = 0;
  platform::HDC dc = nullptr;
  int32_t capacity = 0;
  int32_t nameCount = 0;   // slots of the name, from slot 0
  int32_t glyphCount = 0;  // slots of the name and the text
  uint32_t nameColour = 0, textColour = 0, rubyColour = 0;
  float nameHalfPitch = 0, textHalfPitch = 0;
  int32_t nameLinePitch = 0, textLinePitch = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  FontStyle nameStyle = 0, textStyle = 0;
  int32_t nameSize = 0, textSize = 0;
  int32_t level = 0;
  int32_t nameXOffset = 0, nameYOffset = 0;
  int32_t textXOffset = 0, textYOffset = 0;
  std::vector<GlyphSprite*> slots;  // capacity entries
};

// A renderer for lines of the style at the interface level, or null: a size or pitch below
// 1 (the cell grid divides by them), no fonts, no device context or no memory.
TextRenderer* CreateTextRenderer(const TextLineStyle& style, int32_t level);
// Cleared when in use, then freed; null does nothing.
void FreeTextRenderer(TextRenderer* renderer);
// Every glyph sprite destroyed; the renderer is no longer in use.
void ClearTextRenderer(TextRenderer* renderer);
void MoveTextRendererTo(TextRenderer* renderer, int32_t x, int32_t y);
void MoveTextRendererBy(TextRenderer* renderer, int32_t dx, int32_t dy);
// The name's glyphs in the name colour, every later one in the text colour.
void SetTextRendererColors(TextRenderer* renderer, uint32_t name_colour, uint32_t text_colour);

// Draws a line: name_length bytes of name, text_length bytes of text, and the ruby of a
// snapshot's ruby section (ruby, ruby_size bytes; null without ruby). ruby_header, when not
// null, is 16 bytes read in place of the section's own count, size and offset. columns is
// the source box's, for kTextKeepRows. The height of the line, or 0 when a glyph could not
// be made or placed (what was made stays in the renderer).
int32_t RenderBacklogText(TextRenderer* renderer, int32_t name_length, const uint8_t* name, int32_t text_length,
                          const uint8_t* text, const uint8_t* ruby, size_t ruby_size, const uint8_t* ruby_header,
                          int32_t columns);

}  // namespace kirto
