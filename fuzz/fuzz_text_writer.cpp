// Any bytes as texts written into a text box with every escape, on the software device:
// the first byte picks the box's geometry, whether it has ruby and its ruby size, the
// second its flags; the rest, split at zero bytes, is the player's name (the first part)
// and the strings written one after another. The variables the number escapes read hold
// the extremes of 32 bits. Each run also backspaces, centres, reveals and draws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_text_support.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/frame/graphics_startup.h"
#include "graphics/render/device.h"
#include "platform/window.h"
#include "save/system_settings.h"
#include "text/fonts.h"
#include "text/glyph_atlas.h"
#include "text/text_box.h"

namespace {

using namespace kirto;

constexpr int kMaxStrings = 16;

struct Geometry {
  int32_t x, y, width, height, pitch, linePitch, size;
};
// The message box, a box of one row of two characters, an odd half pitch, a text size
// above the pitch, and one standing partly off the screen.
constexpr Geometry kGeometries[] = {
    {100, 400, 800, 120, 28, 40, 28}, {0, 0, 56, 28, 28, 28, 28}, {10, 10, 300, 200, 25, 22, 16},
    {50, 50, 400, 100, 13, 17, 30},   {1000, 620, 200, 100, 20, 24, 20},
};
constexpr int32_t kRubySizes[] = {14, 1, 40, 0};

bool ReadVariable(int32_t index, int32_t* value) {
  static const int32_t values[] = {0, -305, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                   7, -1};
  *value = values[static_cast<uint32_t>(index) % (sizeof(values) / sizeof(values[0]))];
  return true;
}

bool Start() {
  SetTextVariableReader(&ReadVariable);
  return fuzzing::StartTextOnSolidGlyphs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size < 2) return 0;
  const Geometry& g = kGeometries[data[0] % (sizeof(kGeometries) / sizeof(kGeometries[0]))];
  TextBoxDefinition d;
  d.style = 1;
  d.id = 5;
  d.x = g.x;
  d.y = g.y;
  d.width = g.width;
  d.height = g.height;
  d.pitch = g.pitch;
  d.linePitch = g.linePitch;
  d.size = g.size;
  static constexpr uint32_t kFlagChoices[] = {0, kTextBoxCentreRows, kTextBoxCentreBlock, kTextBoxNoRowEndRule,
                                              kTextBoxRepeatReveal, kTextBoxNoSprites};
  for (int bit = 0; bit < 6; ++bit)
    if (data[1] >> bit & 1) d.flags |= kFlagChoices[bit];
  for (int i = 0; i < 4; ++i) {
    d.textColours[i] = 0xFFFFFFu;
    d.outlineColours[i] = 0x513974u;
  }
  d.rubyOn = (data[0] >> 4) & 1;
  d.rubySize = kRubySizes[(data[0] >> 5) & 3];
  d.rubyOffset = 16;
  if (AddTextBox(d, 0) < 0) return 0;
  TextBox* box = FindTextBox(5);
  if (box == nullptr) return 0;
  SetTextBoxVisible(box, 1);

  std::vector<std::string> parts;
  const char* p = reinterpret_cast<const char*>(data + 2);
  const char* end = reinterpret_cast<const char*>(data + size);
  while (p < end && static_cast<int>(parts.size()) <= kMaxStrings) {
    const char* zero = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    const char* stop = zero != nullptr ? zero : end;
    parts.emplace_back(p, stop);
    p = stop + 1;
  }
  PlayerNameBlock& names = GetPlayerNameBlock();
  names = PlayerNameBlock{};
  if (!parts.empty()) {
    size_t n = std::min<size_t>(parts[0].size(), 31);
    std::memcpy(names.names[1], parts[0].data(), n);
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    PutTextBoxString(box, parts[i].c_str(), static_cast<int>(i & 1));
    if (i % 3 == 0) TextBoxBackspace(box);
  }
  PutTextBoxNumberPadded(box, -7, 3, 1);
  CentreTextBoxLines(box);
  StartTextReveal(box);
  for (int frame = 0; frame < 4; ++frame) UpdateTextReveals();
  FinishAllTextReveals();
  RenderFrame(1, 1, 1);
  RemoveAllTextBoxes();
  CollectDeletedGlyphSprites();
  return 0;
}
