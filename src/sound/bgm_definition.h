// One music entry of "BGM.ini": a section headed by the music name, with the file (or the
// three Ogg parts) and the positions that shape its passes.
#pragma once

#include <cstdint>

namespace kirto {

struct BgmDefinition {
  char src[32] = {};
  int32_t lcount = 0;
  int32_t start = 0;
  int32_t loop = 0;
  int32_t end = 0;
  uint8_t is_ogg = 0;
  char ogg_intro_src[32] = {};
  char ogg_loop_src[32] = {};
  char ogg_outro_src[32] = {};
};

// The body of a section is read into a buffer of this size; a longer body is cut there.
constexpr int kBgmSectionBodySize = 1024;

// Fills the zero-filled record from a section body. Names longer than 31 bytes are cut,
// never half a double-byte character. 1, or 0 on a handled keyword without '='.
int ParseBgmDefinition(const char* body, BgmDefinition* out);
// The entry of the section [name] of the "BGM.ini" text: 1 when found and parsed.
int FindBgmDefinition(const char* ini_text, const char* name, BgmDefinition* out);

}  // namespace kirto
