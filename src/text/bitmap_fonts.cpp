#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/byte_io.h"
#include "files/data_file.h"
#include "text/bitmap_font_file.h"
#include "text/fonts.h"

namespace kirto {
namespace {

constexpr int kBitmapFontFiles = 100;

// Ascending file number; filled at text start-up and read-only while the window exists,
// so the graphics worker may look glyphs up too.
std::vector<BitmapFont> g_fonts;

bool ReadWholeFile(const char* name, std::vector<uint8_t>* out, bool* present) {
  *present = false;
  OpenFileRecord* record = OpenDataFile(name, "archive.dat");
  if (record == nullptr) return false;
  *present = true;
  int32_t size = GetDataFileSize(record);
  bool ok = size >= 0;
  if (ok) {
    out->assign(static_cast<size_t>(size), 0);
    ok = size == 0 || ReadDataFile(record, out->data()) == 1;
  }
  CloseDataFile(record);
  return ok;
}

const BitmapFont* FontNumbered(FontStyle style) {
  for (const BitmapFont& f : g_fonts) {
    if (static_cast<FontStyle>(f.number) == style) return &f;
  }
  return nullptr;
}

}  // namespace

bool ParseBitmapFont(std::vector<uint8_t> image, int number, BitmapFont* font) {
  ByteReader r(image.data(), image.size());
  r.Skip(12);
  int32_t count = r.I32();
  int32_t glyph_size = r.I32();
  int32_t single_width = r.I32();
  int32_t double_bytes = r.I32();
  int32_t single_bytes = r.I32();
  if (!r.ok()) return false;
  // Every value is signed in the file: a size of 0 or below once divided by zero, and a
  // negative length walked backwards through the image.
  if (glyph_size < 1 || glyph_size > kMaxBitmapGlyphSize || count < 0 || single_width < 0) return false;
  if (double_bytes < 0 || single_bytes < 0) return false;
  // A glyph is copied glyph-size rows at its own width, so its bitmap must hold them.
  if (static_cast<int64_t>(double_bytes) < static_cast<int64_t>(glyph_size) * glyph_size) return false;
  if (static_cast<int64_t>(single_bytes) < static_cast<int64_t>(single_width) * glyph_size) return false;

  BitmapFont f;
  f.number = number;
  f.glyph_size = glyph_size;
  f.single_width = single_width;
  f.double_bytes = double_bytes;
  f.single_bytes = single_bytes;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t code = r.U16();
    if (!r.ok()) break;
    size_t length = static_cast<size_t>(code < 256 ? single_bytes : double_bytes);
    uint32_t offset = static_cast<uint32_t>(r.position());
    // A record that runs past the end is not a glyph; the walk stops at the last whole one.
    if (!r.Skip(length)) break;
    f.glyphs.emplace(code, offset);
    ++f.count;
  }
  f.image = std::move(image);
  *font = std::move(f);
  return true;
}

int LoadBitmapFonts() {
  for (int i = 0; i < kBitmapFontFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%.3d", "fontdata.", i);
    std::vector<uint8_t> image;
    bool present = false;
    bool read = ReadWholeFile(name, &image, &present);
    if (!present) continue;
    BitmapFont font;
    // A file that fails keeps no node: an empty one would serve style 0 and glyph size 0.
    if (!read || !ParseBitmapFont(std::move(image), i, &font)) return 0;
    g_fonts.push_back(std::move(font));
  }
  return 1;
}

void FreeBitmapFonts() { std::vector<BitmapFont>().swap(g_fonts); }

bool HasBitmapGlyph(FontStyle style, uint32_t code) {
  if (code >= kFirstSpecialGlyph) return true;
  return FontNumbered(style) != nullptr;
}

const uint8_t* FindBitmapGlyph(FontStyle style, uint32_t code, int* size, int* bytes_per_glyph, int* single_width) {
  if (g_fonts.empty() || code > 0xFFFF) return nullptr;
  const BitmapFont* font = nullptr;
  int32_t bytes = 0;
  if ((code >> 8) == 0xFF) {
    int wanted = size != nullptr ? *size : 0;
    for (const BitmapFont& f : g_fonts) {
      if (f.glyph_size == wanted) {
        font = &f;
        break;
      }
    }
    if (font == nullptr) return nullptr;
    bytes = font->double_bytes;
  } else {
    font = FontNumbered(style);
    if (font == nullptr) return nullptr;
    if (size != nullptr) *size = font->glyph_size;
    bytes = (code >> 8) != 0 ? font->double_bytes : font->single_bytes;
  }
  if (bytes_per_glyph != nullptr) *bytes_per_glyph = bytes;
  if (single_width != nullptr) *single_width = font->single_width;
  auto it = font->glyphs.find(static_cast<uint16_t>(code));
  if (it == font->glyphs.end()) return nullptr;
  return font->image.data() + it->second;
}

void CopyBitmapGlyph(const uint8_t* glyph, uint32_t code, int glyph_size, int single_width, int cell_height,
                     int cell_width, uint8_t* cell) {
  if (cell == nullptr || cell_height <= 0 || cell_width <= 0) return;
  std::memset(cell, 0, static_cast<size_t>(cell_height) * static_cast<size_t>(cell_width));
  int width = (code >> 8) != 0 ? glyph_size : single_width;
  if (glyph == nullptr || width <= 0 || glyph_size <= 0) return;
  // The file's rows are the glyph's width, not the cell's: copy what both hold.
  size_t columns = static_cast<size_t>(std::min(width, cell_width));
  int rows = std::min(glyph_size, cell_height);
  for (int y = 0; y < rows; ++y) {
    std::memcpy(cell + static_cast<size_t>(y) * static_cast<size_t>(cell_width),
                glyph + static_cast<size_t>(y) * static_cast<size_t>(width), columns);
  }
}

}  // namespace kirto
