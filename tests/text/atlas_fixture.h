// Helpers of the glyph atlas tests: the graphics and the atlas started on the software
// device, a fake glyph source that draws a solid box per code and counts what it renders,
// and bitmap font files written into a temporary game folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/frame/frame_composition.h"
#include "graphics/render/render_fixture.h"
#include "save/system_file.h"
#include "text/fonts.h"
#include "text/glyph_atlas.h"

namespace kirto::testtext {

// Each code draws a solid box of black-box width w x height h at the origin given, full
// coverage (level 64), so its pixels are known exactly.
class BoxGlyphs : public GlyphSource {
 public:
  int ascent = 20;
  int box_w = 10, box_h = 12, origin_x = 3, origin_y = 18;
  int renders = 0;  // glyph outlines asked for pixels

  int Ascent(platform::HDC) override { return ascent; }
  uint32_t GlyphOutline(platform::HDC, uint32_t, platform::GLYPHMETRICS* gm, uint32_t size, void* buffer) override {
    gm->gmBlackBoxX = static_cast<platform::UINT>(box_w);
    gm->gmBlackBoxY = static_cast<platform::UINT>(box_h);
    gm->gmptGlyphOrigin = platform::POINT{origin_x, origin_y};
    uint32_t pitch = static_cast<uint32_t>((box_w + 3) & ~3);
    uint32_t need = pitch * static_cast<uint32_t>(box_h);
    if (buffer == nullptr || size == 0) return need;
    ++renders;
    auto* p = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < need; ++i) p[i] = 64;
    return need;
  }
};

// One fontdata file: glyph records of code and coverage bitmap.
struct FontFile {
  int32_t glyph_size = 24;
  int32_t single_width = 12;
  struct Glyph {
    uint16_t code;
    std::vector<uint8_t> bitmap;  // glyph size rows of the glyph's width
  };
  std::vector<Glyph> glyphs;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(12, 0);
    auto put32 = [&](int32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put32(static_cast<int32_t>(glyphs.size()));
    put32(glyph_size);
    put32(single_width);
    put32(glyph_size * glyph_size);
    put32(single_width * glyph_size);
    for (const Glyph& g : glyphs) {
      out.push_back(static_cast<uint8_t>(g.code & 0xFF));
      out.push_back(static_cast<uint8_t>(g.code >> 8));
      size_t length = static_cast<size_t>(g.code < 256 ? single_width : glyph_size) * static_cast<size_t>(glyph_size);
      std::vector<uint8_t> b = g.bitmap;
      b.resize(length, 0);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }
};

class AtlasTest : public testrender::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_EQ(Start(), 1);
    InitGlyphD3D();
    previous_source_ = SetGlyphSource(&glyphs_);
    dc_ = platform::CreateCompatibleDC(nullptr);
    saved_options_ = RenderOptionFlags;
    RenderOptionFlags = 0x40;
  }

  void TearDown() override {
    ShutdownGlyphD3D();
    FreeBitmapFonts();
    SetGlyphSource(previous_source_);
    if (dc_ != nullptr) platform::DeleteDC(dc_);
    RenderOptionFlags = saved_options_;
    if (!folder_.empty()) {
      std::filesystem::current_path(previous_dir_);
      std::filesystem::remove_all(folder_);
    }
    SetFrameLayerHooks(FrameLayerHooks{});
    RenderTest::TearDown();
  }

  // The fonts written as "fontdata.NNN" into a fresh game folder, then loaded.
  void LoadFonts(const std::vector<std::pair<int, FontFile>>& files) {
    previous_dir_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() /
              ("kirto_atlas_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (const auto& [number, file] : files) {
      char name[32];
      std::snprintf(name, sizeof(name), "fontdata.%.3d", number);
      std::ofstream out(folder_ / name, std::ios::binary);
      std::vector<uint8_t> bytes = file.Bytes();
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::current_path(folder_);
    ASSERT_EQ(LoadBitmapFonts(), 1);
  }

  GlyphSprite* Make(uint32_t code, int32_t size, FontStyle style = 1, int32_t layer = 0, platform::HDC dc = nullptr,
                    uint32_t text = 0xFFFFFFFFu, uint32_t outline = 0xFF000000u) {
    const uint32_t t[4] = {text, text, text, text};
    const uint32_t o[4] = {outline, outline, outline, outline};
    return CreateGlyphSprite(code, t, o, dc == nullptr ? dc_ : dc, size, style, layer);
  }

  static const GlyphCell& CellOf(const GlyphSprite* s) {
    return GlyphAtlasPageAt(s->page).cells[static_cast<size_t>(s->cell)];
  }

  // One frame with the two glyph layers in their bands (live or the frame copy).
  std::vector<uint32_t> DrawFrame(int live = 1) {
    FrameLayerHooks h;
    h.drawGlyphLayer = DrawGlyphLayerD3D;
    SetFrameLayerHooks(h);
    RenderFrame(0, static_cast<uint8_t>(live), 0);
    return BackBuffer();
  }

  static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) {
    return frame[static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)] | 0xFF000000u;
  }

  BoxGlyphs glyphs_;
  GlyphSource* previous_source_ = nullptr;
  platform::HDC dc_ = nullptr;
  int32_t saved_options_ = 0;
  std::filesystem::path folder_, previous_dir_;
};

}  // namespace kirto::testtext
