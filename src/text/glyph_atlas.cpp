#include "text/glyph_atlas.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/render/textures.h"
#include "save/system_file.h"
#include "text/glyph_outline.h"

namespace kirto {

using platform::IDirect3DDevice9;
using platform::IDirect3DTexture9;

namespace {

constexpr size_t kPagePixels = static_cast<size_t>(kGlyphPageSize) * kGlyphPageSize;

bool atlas_on = false;
std::array<GlyphAtlasPage, kGlyphAtlasPages> pages;
std::array<GlyphSprite, kGlyphSpriteSlots> sprites;
std::array<bool, kGlyphSpriteSlots> slot_used{};
uint64_t cells_filled = 0;

// The one cell bitmap a glyph is rendered into before it goes into its page.
std::array<uint8_t, static_cast<size_t>(kGlyphMaxSize) * kGlyphMaxSize> cell_bitmap;

// The vertex scratch of the draws.
QuadVertex face_strip[4];
QuadVertex4 outline_strips[2][4];

// The prepared outlines of a page: two coverage pages (the diagonal and the axial pass),
// made and uploaded only for pages whose glyphs are drawn outlined.
struct CellOutline {
  bool ready = false;
  float diagonal = 0;  // the offsets it was made with
  float axial = 0;
};
struct OutlinePage {
  std::vector<uint32_t> pixels[2];
  IDirect3DTexture9* texture[2] = {nullptr, nullptr};
  bool failed = false;  // the pages or textures could not be had: the shader draws them
  int32_t dirty[4] = {0, 0, 0, 0};
  std::vector<CellOutline> cells;
};
std::array<OutlinePage, kGlyphAtlasPages> outlines;

bool IsDoubleByteCode(uint32_t code) { return code > 0xFF; }

// Only a record of the table that holds a sprite; a stale or foreign pointer is no sprite.
int SlotOf(const GlyphSprite* sprite) {
  if (sprite == nullptr) return -1;
  const GlyphSprite* first = sprites.data();
  if (sprite < first || sprite >= first + kGlyphSpriteSlots) return -1;
  const int i = static_cast<int>(sprite - first);
  return slot_used[static_cast<size_t>(i)] ? i : -1;
}

GlyphSprite* Live(GlyphSprite* sprite) { return atlas_on && SlotOf(sprite) >= 0 ? sprite : nullptr; }
const GlyphSprite* Live(const GlyphSprite* sprite) { return atlas_on && SlotOf(sprite) >= 0 ? sprite : nullptr; }

void GrowRect(int32_t* d, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (d[0] >= d[2] || d[1] >= d[3]) {
    d[0] = left, d[1] = top, d[2] = right, d[3] = bottom;
  } else {
    d[0] = std::min(d[0], left), d[1] = std::min(d[1], top);
    d[2] = std::max(d[2], right), d[3] = std::max(d[3], bottom);
  }
}

void MarkPageDirty(GlyphAtlasPage& p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  GrowRect(p.dirty, left, top, right, bottom);
  p.state = kGlyphPageDirty;
}

size_t PageIndex(const GlyphAtlasPage& p) { return static_cast<size_t>(&p - pages.data()); }

// The outline of a cell samples up to three texels beyond its block, so a glyph written
// into a cell changes its neighbours' outlines too.
void InvalidateOutlinesAround(const GlyphAtlasPage& p, int32_t cell) {
  OutlinePage& o = outlines[PageIndex(p)];
  if (p.cellsPerRow < 1) return;
  const int32_t row = cell / p.cellsPerRow, col = cell % p.cellsPerRow;
  for (int32_t r = row - 1; r <= row + 1; ++r) {
    for (int32_t c = col - 1; c <= col + 1; ++c) {
      if (r < 0 || c < 0 || c >= p.cellsPerRow) continue;
      const int32_t i = r * p.cellsPerRow + c;
      if (i < static_cast<int32_t>(o.cells.size())) o.cells[static_cast<size_t>(i)].ready = false;
    }
  }
}

void MarkPageDirtyWhole(GlyphAtlasPage& p) { MarkPageDirty(p, 0, 0, kGlyphPageSize, kGlyphPageSize); }

// The texel origin of a cell's block (its glyph pixels lie 2 texels in).
void CellOrigin(const GlyphAtlasPage& p, int32_t cell, int32_t* x, int32_t* y) {
  *x = (cell % p.cellsPerRow) * (p.cellWidth + 4);
  *y = (cell / p.cellsPerRow) * (p.cellHeight + 4);
}

// Writes a coverage bitmap of the page's cell size into the cell as white with the
// coverage as alpha.
void FillCell(GlyphAtlasPage& p, int32_t cell, const uint8_t* coverage) {
  int32_t x0 = 0, y0 = 0;
  CellOrigin(p, cell, &x0, &y0);
  const int32_t w = p.cellWidth, h = p.cellHeight;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = p.pixels.data() + static_cast<size_t>(y0 + 2 + y) * kGlyphPageSize + static_cast<size_t>(x0 + 2);
    const uint8_t* src = coverage + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(src[x]) << 24 | 0xFFFFFFu;
  }
  MarkPageDirty(p, x0, y0, x0 + w + 4, y0 + h + 4);
  InvalidateOutlinesAround(p, cell);
  ++cells_filled;
}

// Sets a page up anew for cells of size s and the width class; false when its tables
// cannot be had (the page is then left without cells, and free).
bool SetUpPage(GlyphAtlasPage& p, int32_t s, bool double_byte) {
  p.doubleByte = double_byte ? 1 : 0;
  p.cellWidth = double_byte ? s : (s + 1) / 2;
  p.cellHeight = s;
  p.cellsPerRow = kGlyphPageSize / (p.cellWidth + 6);
  p.cellsPerColumn = kGlyphPageSize / (p.cellHeight + 6);
  p.cellCount = p.cellsPerRow * p.cellsPerColumn;
  p.usedCount = 0;
  try {
    p.cells.assign(static_cast<size_t>(p.cellCount), GlyphCell{});
    p.pixels.assign(kPagePixels, 0);
  } catch (const std::bad_alloc&) {
    p.cells.clear();
    p.cellCount = 0;
    p.state = kGlyphPageFree;
    return false;
  }
  p.state = kGlyphPageClean;
  // The texture still holds what the page held before: the whole page goes up again.
  MarkPageDirtyWhole(p);
  OutlinePage& o = outlines[PageIndex(p)];
  o.cells.assign(static_cast<size_t>(p.cellCount), CellOutline{});
  return true;
}

struct CellRef {
  int32_t page = -1;
  int32_t cell = -1;
  bool fresh = false;  // to be filled by the caller
};

// The cell of (s, class, style, code): a hit, else a never-filled cell, else a released one,
// else cell 0 of a page set up anew; page -1 when there is none.
CellRef AcquireCell(int32_t s, bool double_byte, uint32_t style, uint16_t code) {
  CellRef remembered;
  bool remembered_never_filled = false;
  for (int32_t pi = 0; pi < kGlyphAtlasPages; ++pi) {
    GlyphAtlasPage& p = pages[static_cast<size_t>(pi)];
    if (p.state == kGlyphPageFree || (p.doubleByte != 0) != double_byte || p.cellHeight != s) continue;
    const int32_t n = std::min(p.cellCount, static_cast<int32_t>(p.cells.size()));
    for (int32_t ci = 0; ci < n; ++ci) {
      GlyphCell& c = p.cells[static_cast<size_t>(ci)];
      if (c.code == code && c.style == style) {
        ++c.refs;
        ++p.usedCount;
        return CellRef{pi, ci, false};
      }
      if (c.code == 0) {
        if (!remembered_never_filled) {
          remembered = CellRef{pi, ci, true};
          remembered_never_filled = true;
        }
      } else if (c.refs < 1 && remembered.page < 0) {
        remembered = CellRef{pi, ci, true};
      }
    }
  }
  if (remembered.page < 0) {
    int32_t chosen = -1;
    for (int32_t pi = 0; pi < kGlyphAtlasPages && chosen < 0; ++pi)
      if (pages[static_cast<size_t>(pi)].state == kGlyphPageFree) chosen = pi;
    for (int32_t pi = 0; pi < kGlyphAtlasPages && chosen < 0; ++pi)
      if (pages[static_cast<size_t>(pi)].usedCount == 0) chosen = pi;
    if (chosen < 0) return CellRef{};
    GlyphAtlasPage& p = pages[static_cast<size_t>(chosen)];
    if (!SetUpPage(p, s, double_byte) || p.cellCount < 1) return CellRef{};
    remembered = CellRef{chosen, 0, true};
  }
  GlyphAtlasPage& p = pages[static_cast<size_t>(remembered.page)];
  GlyphCell& c = p.cells[static_cast<size_t>(remembered.cell)];
  c.refs = 1;
  c.code = code;
  c.style = style;
  ++p.usedCount;
  p.state = kGlyphPageDirty;
  return remembered;
}

// The first page in use of the sprite's class and size with a referenced cell of its code
// and style loses one reference there; the cell keeps its pixels for reuse.
void ReleaseCell(const GlyphSprite& s) {
  const bool double_byte = IsDoubleByteCode(s.code);
  for (GlyphAtlasPage& p : pages) {
    if (p.state == kGlyphPageFree || p.usedCount <= 0 || (p.doubleByte != 0) != double_byte ||
        p.cellHeight != s.atlasSize)
      continue;
    for (GlyphCell& c : p.cells) {
      if (c.code == s.code && c.style == s.style && c.refs != 0) {
        --c.refs;
        --p.usedCount;
        return;
      }
    }
  }
}

void FreeSlot(int32_t i) {
  ReleaseCell(sprites[static_cast<size_t>(i)]);
  sprites[static_cast<size_t>(i)] = GlyphSprite{};
  slot_used[static_cast<size_t>(i)] = false;
}

void ClearOutlinePage(OutlinePage& o) {
  for (IDirect3DTexture9* t : o.texture)
    if (t != nullptr) t->Release();
  o = OutlinePage{};
}

void ClearPage(GlyphAtlasPage& p) {
  if (p.texture != nullptr) p.texture->Release();
  ClearOutlinePage(outlines[PageIndex(p)]);
  p = GlyphAtlasPage{};
}

// Uploads the rectangle of a 256 x 256 page: through the shared staging texture into a
// default-pool texture, directly into one that locks (the managed fallback, which an
// update cannot take). False when it failed.
bool UploadRect(const std::vector<uint32_t>& pixels, IDirect3DTexture9* texture, const int32_t* d) {
  const int32_t left = std::clamp(d[0], 0, kGlyphPageSize), top = std::clamp(d[1], 0, kGlyphPageSize);
  const int32_t right = std::clamp(d[2], left, kGlyphPageSize), bottom = std::clamp(d[3], top, kGlyphPageSize);
  if (left >= right || top >= bottom) return true;
  const uint32_t* source = pixels.data() + static_cast<size_t>(top) * kGlyphPageSize + static_cast<size_t>(left);
  platform::D3DSURFACE_DESC desc{};
  const bool default_pool = platform::SUCCEEDED(texture->GetLevelDesc(0, &desc)) && desc.Pool == platform::D3DPOOL_DEFAULT;
  if (default_pool) {
    if (WriteScratchTexture(source, left, top, right - left, bottom - top, kGlyphPageSize * 4) != 1) return false;
    UpdateFromScratchTexture(texture);
    return true;
  }
  return UploadPixelsToTexture(pixels.data(), texture, Rect{left, top, right, bottom}, platform::POINT{left, top},
                               kGlyphPageSize * 4) == 1;
}

// Uploads what changed of a dirty page.
void UploadPage(GlyphAtlasPage& p) {
  if (p.state != kGlyphPageDirty || p.texture == nullptr || p.pixels.size() != kPagePixels) return;
  // A failed upload is tried again at the next draw rather than losing the glyphs.
  if (!UploadRect(p.pixels, p.texture, p.dirty)) return;
  p.state = kGlyphPageClean;
  p.dirty[0] = p.dirty[1] = p.dirty[2] = p.dirty[3] = 0;
}

void UploadOutlinePage(OutlinePage& o) {
  if (o.failed || o.texture[0] == nullptr || o.texture[1] == nullptr) return;
  if (!UploadRect(o.pixels[0], o.texture[0], o.dirty) || !UploadRect(o.pixels[1], o.texture[1], o.dirty)) return;
  o.dirty[0] = o.dirty[1] = o.dirty[2] = o.dirty[3] = 0;
}

bool TakesPart(const GlyphSprite& s, int32_t layer, int live) {
  if (!s.visible || s.alphas == 0 || s.textLayer != layer) return false;
  if (live) return !(s.flags & kGlyphSpriteDeleted);
  return !(s.flags & kGlyphSpriteNew);
}

IDirect3DTexture9* PageTexture(const GlyphSprite& s) {
  if (s.page < 0 || s.page >= kGlyphAtlasPages) return nullptr;
  return pages[static_cast<size_t>(s.page)].texture;
}

uint32_t CornerAlpha(const GlyphSprite& s, int corner) { return (s.alphas >> (24 - 8 * corner)) & 0xFF; }

// The corner positions, in strip order, less half a pixel (mapped first when asked).
void CornerPositions(const GlyphSprite& s, int map, float x[4], float y[4]) {
  const int32_t xs[4] = {s.left, s.right, s.left, s.right};
  const int32_t ys[4] = {s.top, s.top, s.bottom, s.bottom};
  for (int j = 0; j < 4; ++j) {
    if (map) {
      x[j] = MapPixelX(xs[j]);
      y[j] = MapPixelY(ys[j]);
    } else {
      x[j] = static_cast<float>(xs[j]) - 0.5f;
      y[j] = static_cast<float>(ys[j]) - 0.5f;
    }
  }
}

void DrawFace(IDirect3DDevice9* d, const GlyphSprite& s, int map, bool plain) {
  float x[4], y[4];
  CornerPositions(s, map, x, y);
  for (int j = 0; j < 4; ++j) {
    QuadVertex& q = face_strip[j];
    const uint32_t rgb = plain ? 0xFFFFFFu : s.textColours[j] & 0xFFFFFFu;
    q = QuadVertex{x[j], y[j], 0, 1.0f, CornerAlpha(s, j) << 24 | rgb, 0, s.u[j], s.v[j]};
  }
  SetD3DTexture(PageTexture(s));
  d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, face_strip, sizeof(QuadVertex));
}

void DrawOutline(IDirect3DDevice9* d, const GlyphSprite& s, int map) {
  float x[4], y[4];
  CornerPositions(s, map, x, y);
  const GlyphOutlineOffsets o = OutlineOffsetsOf(s.diagonalOffset, s.axialOffset);
  const auto& offsets = o.uv;
  IDirect3DTexture9* t = PageTexture(s);
  for (platform::DWORD st = 0; st < 4; ++st) d->SetTexture(st, t);
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 4; ++j) {
      QuadVertex4& q = outline_strips[k][j];
      q.x = x[j];
      q.y = y[j];
      q.z = 0;
      q.rhw = 1.0f;
      q.diffuse = CornerAlpha(s, j) << 24 | (s.outlineColours[j] & 0xFFFFFFu);
      q.specular = 0;
      for (int t4 = 0; t4 < 4; ++t4) {
        q.uv[t4][0] = s.u[j] + offsets[k][t4][0];
        q.uv[t4][1] = s.v[j] + offsets[k][t4][1];
      }
    }
    d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, outline_strips[k], sizeof(QuadVertex4));
  }
  for (platform::DWORD st = 0; st < 4; ++st) d->SetTexture(st, nullptr);
}


// Whether the sprite's outline can be drawn from its prepared cell: fully opaque (the
// shader's sum weighs every sample after the first by the alpha) and one texel a pixel (a
// scaled quad samples between the prepared texels). The cell's outline is made here when
// it is missing; a cell shared by sprites of other offsets keeps the first one's.
bool PreparedOutlineReady(const GlyphSprite& s, int map) {
  if (!PreparedGlyphOutlines() || s.alphas != 0xFFFFFFFFu || s.page < 0 || s.page >= kGlyphAtlasPages) return false;
  float x[4], y[4];
  CornerPositions(s, map, x, y);
  if (x[0] != static_cast<float>(s.left) - 0.5f || x[1] != static_cast<float>(s.right) - 0.5f ||
      y[0] != static_cast<float>(s.top) - 0.5f || y[2] != static_cast<float>(s.bottom) - 0.5f)
    return false;
  const GlyphAtlasPage& p = pages[static_cast<size_t>(s.page)];
  OutlinePage& o = outlines[static_cast<size_t>(s.page)];
  if (o.failed || s.cell < 0 || s.cell >= static_cast<int32_t>(o.cells.size()) || p.pixels.size() != kPagePixels ||
      s.right - s.left != p.cellWidth + 4 || s.bottom - s.top != p.cellHeight + 4)
    return false;
  CellOutline& c = o.cells[static_cast<size_t>(s.cell)];
  if (c.ready) return c.diagonal == s.diagonalOffset && c.axial == s.axialOffset;
  if (o.texture[0] == nullptr || o.texture[1] == nullptr) {
    try {
      for (std::vector<uint32_t>& px : o.pixels)
        if (px.size() != kPagePixels) px.assign(kPagePixels, 0);
    } catch (const std::bad_alloc&) {
      o.failed = true;
      return false;
    }
    for (IDirect3DTexture9*& t : o.texture)
      if (t == nullptr) t = CreateSquareTexture(kGlyphPageSize, 1);
    if (o.texture[0] == nullptr || o.texture[1] == nullptr) return false;
    // A texture made afresh holds nothing yet.
    GrowRect(o.dirty, 0, 0, kGlyphPageSize, kGlyphPageSize);
  }
  int32_t x0 = 0, y0 = 0;
  CellOrigin(p, s.cell, &x0, &y0);
  PrepareGlyphOutline(p.pixels.data(), x0, y0, p.cellWidth + 4, p.cellHeight + 4, s.u[0], s.u[1], s.v[0], s.v[2],
                      OutlineOffsetsOf(s.diagonalOffset, s.axialOffset), o.pixels[0].data(), o.pixels[1].data());
  GrowRect(o.dirty, x0, y0, x0 + p.cellWidth + 4, y0 + p.cellHeight + 4);
  c = CellOutline{true, s.diagonalOffset, s.axialOffset};
  return true;
}

// The two passes of a prepared outline: plain modulated quads over the coverage pages.
void DrawPreparedOutline(IDirect3DDevice9* d, const GlyphSprite& s, int map) {
  float x[4], y[4];
  CornerPositions(s, map, x, y);
  const OutlinePage& o = outlines[static_cast<size_t>(s.page)];
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 4; ++j)
      face_strip[j] = QuadVertex{x[j], y[j], 0, 1.0f, 0xFF000000u | (s.outlineColours[j] & 0xFFFFFFu), 0, s.u[j], s.v[j]};
    SetD3DTexture(o.texture[k]);
    d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, face_strip, sizeof(QuadVertex));
  }
}
}  // namespace

GlyphSprite* CreateGlyphSprite(uint32_t code, const uint32_t text_colours[4], const uint32_t outline_colours[4],
                               platform::HDC dc, int32_t size, FontStyle style, int32_t text_layer) {
  if (!atlas_on) return nullptr;
  int32_t slot = -1;
  for (int32_t i = 0; i < kGlyphSpriteSlots && slot < 0; ++i)
    if (!slot_used[static_cast<size_t>(i)]) slot = i;
  if (slot < 0 || size > kGlyphMaxSize) return nullptr;
  // Code 0 marks a never-filled cell: a sprite of it would hold such a cell as a hit that
  // the next glyph then overwrites while in use.
  if (code == 0 || code > 0xFFFF) return nullptr;
  const bool double_byte = IsDoubleByteCode(code);
  const uint16_t code16 = static_cast<uint16_t>(code);

  GlyphSprite s;
  CellRef ref;
  if (HasBitmapGlyph(style, code)) {
    // A size of 0 is the default font's; without a default font there is none.
    if (size == 0) size = DefaultFontSize();
    if (size < 1 || size > kGlyphMaxSize) return nullptr;
    int32_t glyph_size = size;
    int bytes = 0, single_width = 0;
    const uint8_t* glyph = FindBitmapGlyph(style, code, &glyph_size, &bytes, &single_width);
    const int32_t cache_size = glyph != nullptr ? glyph_size : size;
    if (cache_size < 1 || cache_size > kGlyphMaxSize) return nullptr;
    ref = AcquireCell(cache_size, double_byte, style, code16);
    if (ref.page < 0) return nullptr;
    GlyphAtlasPage& p = pages[static_cast<size_t>(ref.page)];
    if (ref.fresh) {
      const size_t n = static_cast<size_t>(p.cellWidth) * static_cast<size_t>(p.cellHeight);
      if (glyph != nullptr) {
        CopyBitmapGlyph(glyph, code, glyph_size, single_width, p.cellHeight, p.cellWidth, cell_bitmap.data());
      } else {
        std::fill(cell_bitmap.begin(), cell_bitmap.begin() + static_cast<ptrdiff_t>(n), uint8_t{0});
      }
      FillCell(p, ref.cell, cell_bitmap.data());
    }
    s.atlasSize = cache_size;
    s.diagonalOffset = std::log(static_cast<float>(size)) / 3.0f;
    s.axialOffset = 1.41f * s.diagonalOffset;
  } else {
    if (dc == nullptr) {
      if (DefaultFontDC() == nullptr && !SelectDefaultFont(1, 28)) return nullptr;
      dc = DefaultFontDC();
      size = DefaultFontSize();
      // Cached under the font that draws it, not the style asked for.
      style = DefaultFontStyle();
    }
    if (dc == nullptr || size < 1 || size > kGlyphMaxSize) return nullptr;
    ref = AcquireCell(size, double_byte, style, code16);
    if (ref.page < 0) return nullptr;
    GlyphAtlasPage& p = pages[static_cast<size_t>(ref.page)];
    if (ref.fresh) {
      RenderGlyphBitmap(double_byte, p.cellHeight, p.cellWidth, code, cell_bitmap.data(), dc);
      FillCell(p, ref.cell, cell_bitmap.data());
    }
    s.atlasSize = size;
    s.diagonalOffset = std::log(static_cast<float>(size)) / 3.0f;
    s.axialOffset = 1.5f * s.diagonalOffset;
  }

  const GlyphAtlasPage& p = pages[static_cast<size_t>(ref.page)];
  s.visible = 1;
  s.flags = kGlyphSpriteNew;
  s.textLayer = text_layer;
  for (int j = 0; j < 4; ++j) {
    s.textColours[j] = text_colours != nullptr ? text_colours[j] : 0;
    s.outlineColours[j] = outline_colours != nullptr ? outline_colours[j] : 0;
  }
  s.code = code16;
  s.width = double_byte ? size : (size + 1) / 2;
  s.height = size;
  s.left = -2;
  s.top = -2;
  s.right = s.width + 2;
  s.bottom = s.height + 2;
  s.style = style;
  s.alphas = 0xFFFFFFFFu;
  s.page = ref.page;
  s.cell = ref.cell;
  int32_t x0 = 0, y0 = 0;
  CellOrigin(p, ref.cell, &x0, &y0);
  const float l = static_cast<float>(x0) / kGlyphPageSize;
  const float r = static_cast<float>(x0 + p.cellWidth + 4) / kGlyphPageSize;
  const float t = static_cast<float>(y0) / kGlyphPageSize;
  const float b = static_cast<float>(y0 + p.cellHeight + 4) / kGlyphPageSize;
  const float us[4] = {l, r, l, r}, vs[4] = {t, t, b, b};
  for (int j = 0; j < 4; ++j) {
    s.u[j] = us[j];
    s.v[j] = vs[j];
  }
  sprites[static_cast<size_t>(slot)] = s;
  slot_used[static_cast<size_t>(slot)] = true;
  return &sprites[static_cast<size_t>(slot)];
}

void DestroyGlyphSprite(GlyphSprite* sprite) {
  if (GlyphSprite* s = Live(sprite)) s->flags |= kGlyphSpriteDeleted;
}

// Positions far off the screen stay far off it: kept within 2^24 pixels, so that the
// edges and moves worked out from them never overflow (positions can come from saves).
namespace {
int32_t OffScreenBound(int64_t v) {
  constexpr int64_t kBound = int64_t{1} << 24;
  return static_cast<int32_t>(std::clamp(v, -kBound, kBound));
}
}  // namespace

void SetGlyphSpritePos(GlyphSprite* sprite, int32_t x, int32_t y) {
  GlyphSprite* s = Live(sprite);
  if (s == nullptr) return;
  x = OffScreenBound(x);
  y = OffScreenBound(y);
  s->left = x - 2;
  s->top = y - 2;
  s->right = x + s->width + 2;
  s->bottom = y + s->height + 2;
}

void MoveGlyphSprite(GlyphSprite* sprite, int32_t dx, int32_t dy) {
  GlyphSprite* s = Live(sprite);
  if (s == nullptr) return;
  // The position is the edge's 2 pixels in, as SetGlyphSpritePos keeps it.
  dx = OffScreenBound(int64_t{s->left} + 2 + dx) - (s->left + 2);
  dy = OffScreenBound(int64_t{s->top} + 2 + dy) - (s->top + 2);
  s->left += dx;
  s->right += dx;
  s->top += dy;
  s->bottom += dy;
}

void SetGlyphSpriteColors(GlyphSprite* sprite, const uint32_t colours[4]) {
  GlyphSprite* s = Live(sprite);
  if (s == nullptr || colours == nullptr) return;
  std::copy(colours, colours + 4, s->textColours);
}

bool GetGlyphSpritePos(const GlyphSprite* sprite, int32_t* x, int32_t* y) {
  const GlyphSprite* s = Live(sprite);
  if (s == nullptr) return false;
  if (x != nullptr) *x = s->left + 2;
  if (y != nullptr) *y = s->top + 2;
  return true;
}

bool GetGlyphSpriteColors(const GlyphSprite* sprite, uint32_t colours[4]) {
  const GlyphSprite* s = Live(sprite);
  if (s == nullptr || colours == nullptr) return false;
  std::copy(s->textColours, s->textColours + 4, colours);
  return true;
}

void SetGlyphSpriteVisible(GlyphSprite* sprite, int32_t visible) {
  if (GlyphSprite* s = Live(sprite)) s->visible = visible;
}

uint32_t SetGlyphSpriteAlpha(GlyphSprite* sprite, int32_t top_left, int32_t top_right, int32_t bottom_left,
                             int32_t bottom_right) {
  GlyphSprite* s = Live(sprite);
  if (s == nullptr) return 0;
  auto limit = [](int32_t a) { return std::min(static_cast<uint32_t>(a), 255u); };
  s->alphas = limit(top_left) << 24 | limit(top_right) << 16 | limit(bottom_left) << 8 | limit(bottom_right);
  return s->alphas;
}

void CollectDeletedGlyphSprites() {
  if (!atlas_on) return;
  for (int32_t i = 0; i < kGlyphSpriteSlots; ++i) {
    if (!slot_used[static_cast<size_t>(i)]) continue;
    GlyphSprite& s = sprites[static_cast<size_t>(i)];
    if (s.flags & kGlyphSpriteDeleted) {
      FreeSlot(i);
    } else {
      s.flags &= ~kGlyphSpriteNew;
    }
  }
}

void InitGlyphD3D() {
  if (atlas_on) ShutdownGlyphD3D();
  sprites.fill(GlyphSprite{});
  slot_used.fill(false);
  for (GlyphAtlasPage& p : pages) {
    // A page's pixels are had when it is first set up for a size (SetUpPage): most runs
    // fill a few of the sixteen.
    ClearPage(p);
    p.texture = CreateSquareTexture(kGlyphPageSize, 1);
  }
  for (QuadVertex& q : face_strip) q = QuadVertex{};
  for (auto& strip : outline_strips)
    for (QuadVertex4& q : strip) q = QuadVertex4{};
  cells_filled = 0;
  atlas_on = true;
}

void ShutdownGlyphD3D() {
  if (!atlas_on) return;
  for (int32_t i = 0; i < kGlyphSpriteSlots; ++i)
    if (slot_used[static_cast<size_t>(i)]) FreeSlot(i);
  FreeDefaultFont();
  for (GlyphAtlasPage& p : pages) ClearPage(p);
  atlas_on = false;
}

bool IsGlyphAtlasOn() { return atlas_on; }

void DrawGlyphLayerD3D(int32_t layer, int live, int map) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (!atlas_on || d == nullptr) return;
  for (GlyphAtlasPage& p : pages) UploadPage(p);

  // A sprite whose page has no texture (its creation failed) is left out rather than drawn
  // from an unbound sampler, which reads opaque black.
  auto drawn = [&](const GlyphSprite& s) { return TakesPart(s, layer, live) && PageTexture(s) != nullptr; };
  // The sprites drawn, in slot order, found once: the passes below each go through them.
  static std::vector<int32_t> drawn_slots;  // main thread only; kept to save the allocation
  drawn_slots.clear();
  for (int32_t i = 0; i < kGlyphSpriteSlots; ++i)
    if (slot_used[static_cast<size_t>(i)] && drawn(sprites[static_cast<size_t>(i)])) drawn_slots.push_back(i);
  // A layer without text changes no state, so a frame without text draws as it did before.
  if (drawn_slots.empty()) return;
  if (RenderOptionFlags & kRenderOptionPlainText) {
    SetBlendState(kBlendKeySprite);
    for (int32_t i : drawn_slots) DrawFace(d, sprites[static_cast<size_t>(i)], map, true);
    return;
  }
  // Every outline of the layer lies under every face of it. Each sprite's outline comes
  // from its prepared cell where that gives the shader's pixels, else from the shader.
  std::array<bool, kGlyphSpriteSlots> prepared{};
  for (int32_t i : drawn_slots) prepared[static_cast<size_t>(i)] = PreparedOutlineReady(sprites[static_cast<size_t>(i)], map);
  for (OutlinePage& o : outlines) UploadOutlinePage(o);
  SetBlendState(kBlendKeyGlyph);
  bool shader_bound = false;
  for (int32_t i : drawn_slots) {
    const GlyphSprite& s = sprites[static_cast<size_t>(i)];
    if (prepared[static_cast<size_t>(i)]) {
      if (shader_bound) SetBlendState(kBlendKeyGlyph);
      shader_bound = false;
      DrawPreparedOutline(d, s, map);
    } else {
      if (!shader_bound) {
        SetBlendState(kBlendKeyGlyphOutline);
        SetD3DTexture(nullptr);
      }
      shader_bound = true;
      DrawOutline(d, s, map);
    }
  }
  SetBlendState(kBlendKeyGlyph);
  for (int32_t i : drawn_slots) DrawFace(d, sprites[static_cast<size_t>(i)], map, false);
}

void ReleaseGlyphAtlasTextures() {
  for (GlyphAtlasPage& p : pages) {
    if (p.texture != nullptr) p.texture->Release();
    p.texture = nullptr;
  }
  // The prepared outlines keep their pixels; their textures are made again when drawn.
  for (OutlinePage& o : outlines) {
    for (IDirect3DTexture9*& t : o.texture) {
      if (t != nullptr) t->Release();
      t = nullptr;
    }
    for (CellOutline& c : o.cells) c.ready = false;
  }
}

bool RestoreGlyphAtlasTextures() {
  // An atlas that is off holds no pages: making textures for it would leave them to no
  // owner, since its shutdown does nothing while it is off.
  if (!atlas_on) return true;
  for (GlyphAtlasPage& p : pages) {
    if (p.texture == nullptr) p.texture = CreateSquareTexture(kGlyphPageSize, 1);
    if (p.texture == nullptr) return false;
  }
  for (GlyphAtlasPage& p : pages)
    if (p.state != kGlyphPageFree) MarkPageDirtyWhole(p);
  return true;
}

const GlyphAtlasPage& GlyphAtlasPageAt(int index) { return pages[static_cast<size_t>(std::clamp(index, 0, kGlyphAtlasPages - 1))]; }

GlyphSprite* GlyphSpriteSlot(int index) {
  if (index < 0 || index >= kGlyphSpriteSlots || !slot_used[static_cast<size_t>(index)]) return nullptr;
  return &sprites[static_cast<size_t>(index)];
}

uint64_t GlyphCellsFilled() { return cells_filled; }

}  // namespace kirto
