// A new line of text: 40 characters of 28 px drawn from the installed gothic face into
// glyph cells through FreeType (the glyph atlas adds its copy and upload to this figure).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "text/fonts.h"

namespace {

// Level-1 kanji, text order (first byte low), walked on so that every line is new.
std::vector<uint32_t> KanjiCodes() {
  std::vector<uint32_t> codes;
  for (uint32_t lead = 0x89; lead <= 0x97; ++lead)
    for (uint32_t trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) codes.push_back(trail << 8 | lead);
  return codes;
}

using namespace kirto;

void BM_NewLineOf40Glyphs(benchmark::State& state) {
  platform::HFONT font = kirto::CreateStyleFont(1, 28);
  platform::HDC dc = platform::CreateCompatibleDC(nullptr);
  if (font == nullptr || dc == nullptr) {
    state.SkipWithError("no face 1");
    return;
  }
  platform::SelectObject(dc, font);
  std::vector<uint32_t> codes = KanjiCodes();
  std::vector<uint8_t> cell(28 * 28);
  size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < 40; ++i) {
      kirto::RenderGlyphBitmap(true, 28, 28, codes[next], cell.data(), dc);
      next = (next + 1) % codes.size();
    }
    benchmark::DoNotOptimize(cell.data());
  }
  platform::DeleteDC(dc);
  platform::DeleteObject(font);
}
BENCHMARK(BM_NewLineOf40Glyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
