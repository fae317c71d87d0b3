// What the box table, the layout and the reveal share inside the text module.
#pragma once

#include <cstdint>

#include "text/text_box.h"

namespace kirto {

// Every entry of one box's reveal shown at the box alpha and done; the reveal stops.
void FinishTextReveal(TextBox* box);
// Both lists emptied, the clock at 0, not running, the parameters chosen again.
void ResetTextReveal(TextReveal* reveal);
// A placed glyph joins the schedule at its next start.
void AddRevealGlyph(TextBox* box, GlyphSprite* sprite);
// A ruby glyph joins the ruby list at the given start.
void AddRevealRuby(TextBox* box, GlyphSprite* sprite, int32_t start);
// An overwritten or erased glyph leaves the schedule; the later ones move up one entry.
void RemoveRevealGlyph(TextBox* box, GlyphSprite* sprite);

}  // namespace kirto
