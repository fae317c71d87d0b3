// The glyph atlas and the glyph sprites: every character of a text box, a choice or a
// backlog line is one GlyphSprite, a screen quad sampling one cell of sixteen 256 x 256
// atlas pages. A page holds cells of one glyph size and one width class; cells are cached
// by (size, width class, style, code) and shared by reference count, so a character
// already on screen is not rendered again. The frame draws text layers 0 and 1, the purge
// collects deleted sprites, and device recovery drops and recreates the page textures.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/font.h"
#include "platform/gfx/d3d9.h"
#include "text/fonts.h"

namespace kirto {

constexpr int kGlyphAtlasPages = 16;
constexpr int kGlyphPageSize = 256;
constexpr int kGlyphSpriteSlots = 1024;
// The largest glyph size: a page must hold at least one cell (size + 6 <= 256).
constexpr int32_t kGlyphMaxSize = 250;

// GlyphAtlasPage states.
constexpr int32_t kGlyphPageFree = 0;
constexpr int32_t kGlyphPageClean = 1;  // the texture matches the pixels
constexpr int32_t kGlyphPageDirty = 2;  // pixels changed since the last upload

// GlyphSprite flags.
constexpr uint32_t kGlyphSpriteNew = 0x1;  // created since the last collection
constexpr uint32_t kGlyphSpriteDeleted = 0x2;

// The plain text mode of the render options: one white quad per sprite, no outlines.
constexpr int32_t kRenderOptionPlainText = 0x10;
// The key of the outline pass: the four-texture shader over four samplers.
constexpr uint32_t kBlendKeyGlyphOutline = 0x00358100;

struct GlyphCell {
  int32_t refs = 0;
  uint16_t code = 0;  // 0: never filled since the page was set up
  uint32_t style = 0;
};

struct GlyphAtlasPage {
  int32_t state = kGlyphPageFree;
  int32_t cellCount = 0;
  uint8_t doubleByte = 0;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  int32_t cellsPerRow = 0;
  int32_t cellsPerColumn = 0;
  int32_t usedCount = 0;  // the sum of its cells' reference counts
  std::vector<uint32_t> pixels;  // 256 x 256 ARGB, rows of 1024 bytes
  std::vector<GlyphCell> cells;
  platform::IDirect3DTexture9* texture = nullptr;
  // What changed since the last upload (left, top, right, bottom; empty when nothing did).
  int32_t dirty[4] = {0, 0, 0, 0};
};

struct GlyphSprite {
  int32_t visible = 0;
  uint32_t flags = 0;
  int32_t textLayer = 0;
  uint32_t textColours[4] = {};  // top-left, top-right, bottom-left, bottom-right (RGB used)
  uint32_t outlineColours[4] = {};
  uint16_t code = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the position less 2 to position + size + 2
  int32_t width = 0;
  int32_t height = 0;
  int32_t atlasSize = 0;  // the size its cell is cached under
  uint32_t style = 0;
  uint32_t alphas = 0;  // top-left << 24 | top-right << 16 | bottom-left << 8 | bottom-right
  float diagonalOffset = 0;  // in texels
  float axialOffset = 0;
  int32_t page = -1;
  int32_t cell = -1;
  float u[4] = {};  // corners in strip order
  float v[4] = {};
};

// The sprite operations; each does nothing (or returns null / 0) while the atlas is off,
// and for a sprite that is not in the slot table.
GlyphSprite* CreateGlyphSprite(uint32_t code, const uint32_t text_colours[4], const uint32_t outline_colours[4],
                               platform::HDC dc, int32_t size, FontStyle style, int32_t text_layer);
// Marks the sprite deleted; it is freed by the next collection.
void DestroyGlyphSprite(GlyphSprite* sprite);
void SetGlyphSpritePos(GlyphSprite* sprite, int32_t x, int32_t y);
void MoveGlyphSprite(GlyphSprite* sprite, int32_t dx, int32_t dy);
void SetGlyphSpriteColors(GlyphSprite* sprite, const uint32_t colours[4]);
// False (nothing written) for a sprite not in the table.
bool GetGlyphSpritePos(const GlyphSprite* sprite, int32_t* x, int32_t* y);
bool GetGlyphSpriteColors(const GlyphSprite* sprite, uint32_t colours[4]);
void SetGlyphSpriteVisible(GlyphSprite* sprite, int32_t visible);
// Each alpha as unsigned, limited to 255 (so a negative one is 255); the packed word.
uint32_t SetGlyphSpriteAlpha(GlyphSprite* sprite, int32_t top_left, int32_t top_right, int32_t bottom_left,
                             int32_t bottom_right);
// Frees the sprites marked deleted; the others stop being new.
void CollectDeletedGlyphSprites();

// The back end. InitGlyphD3D starts afresh (shutting down first when on); ShutdownGlyphD3D
// frees every sprite, the default font and the pages (nothing when off).
void InitGlyphD3D();
void ShutdownGlyphD3D();
bool IsGlyphAtlasOn();
// Draws the sprites of a text layer: live (the live pass, skipping deleted sprites) or the
// pass over the previous frame's copy (skipping new ones); map through the screen mapping.
void DrawGlyphLayerD3D(int32_t layer, int live, int map);
// Device recovery: the textures go before the reset; after it they are made again and every
// page in use is uploaded whole at the next draw. Restore is false at the first failure.
void ReleaseGlyphAtlasTextures();
bool RestoreGlyphAtlasTextures();

// For tests and the debugging of the cache.
const GlyphAtlasPage& GlyphAtlasPageAt(int index);
GlyphSprite* GlyphSpriteSlot(int index);
// Cells rendered or copied since the atlas started.
uint64_t GlyphCellsFilled();

}  // namespace kirto
