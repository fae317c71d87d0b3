// The graphic cache: the one owner of every loaded image. A graphic is a pixel buffer
// (usually with a one-pixel border of repeated edge pixels) and, when asked, a grid of
// square textures cut from it that overlap by two pixels. Graphics are shared by name,
// written rectangle by rectangle when unshared, and rebuilt from their pixels after a
// device reset. Every operation takes the cache lock unless it says otherwise; failures
// return null or 0 and are never reported to the player.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/geometry.h"
#include "graphics/scene/graphic_definition.h"
#include "graphics/scene/image_decode.h"

namespace kirto {

constexpr uint32_t kTileSingleTexture = 0x100;
constexpr uint32_t kTileNoBorder = 0x20;
// The texture size an image of w x h is cut into (32, 64, 128 or 256; with
// kTileSingleTexture the power of two that holds it whole) and the tiles across and down.
int32_t PlanTextureTiles(uint32_t flags, int32_t width, int32_t height, int32_t* countX, int32_t* countY);

// A device texture as the cache holds it.
using CacheTexture = void*;

// GraphicLoadFlags.
constexpr uint32_t kGraphicShared = 0x1;        // shared by name; never written
constexpr uint32_t kGraphicTextures = 0x2;      // cut into tiles
constexpr uint32_t kGraphicMask = 0x4;          // 8-bit mask (LoadMaskGraphic only)
constexpr uint32_t kGraphicNoBorder = 0x20;     // the buffer is exactly width x height
constexpr uint32_t kGraphicOwnBorder = 0x40;    // the file's outer ring is the border
constexpr uint32_t kGraphicMapMode = 0x80;      // definition map modes 2 and 3
constexpr uint32_t kGraphicSingleTexture = 0x100;
constexpr uint32_t kGraphicWhole = 0x200;       // one texture drawn whole (render target)
constexpr uint32_t kGraphicTargetMode = 0x400;  // render target of texture mode 1 or 2
constexpr uint32_t kGraphicClearEdge = 0x800;   // edge made transparent before the border

constexpr int kGraphicCacheSize = 512;
constexpr char kPixelsGraphicName[] = "GRAPHICBASE3DATA";
constexpr char kRenderTargetGraphicName[] = "GRAPHICBASERTDATA";

struct GraphicCacheEntry {
  int32_t inUse = 0;
  uint32_t flags = 0;
  uint32_t colourType = 0;
  char name[260] = {};
  PixelImage pixels;  // stride x rows, or null (render target, mask graphics)
  MaskImage mask;     // mask graphics: stride x rows bytes
  int32_t refCount = 0;  // 0 is the first holder; freed below 0
  int32_t width = 0, height = 0;
  int32_t stride = 0, rows = 0;
  int32_t bitsPerPixel = 0;
  int32_t tileCount = 0, tileWidth = 0, tileHeight = 0;
  std::vector<CacheTexture> textures;  // tileCount + 1, the last null
  std::vector<Rect> tileRects;         // tileCount + 1, in buffer coordinates
};

// Where tiles go on the device. The graphics start-up installs these; without them every
// request for textures fails and graphics keep their pixels only.
struct GraphicTextureHooks {
  // An n x n texture with the render-target flag (default pool, else managed).
  CacheTexture (*createSquareTexture)(int32_t size) = nullptr;
  // A width x height render-target texture in the default pool.
  CacheTexture (*createRenderTargetTexture)(int32_t width, int32_t height) = nullptr;
  // Copies the source rectangle (row length in bytes) into the texture's top-left corner.
  int (*uploadPixels)(const uint32_t* pixels, CacheTexture texture, const Rect& source, int32_t sourceRowBytes) =
      nullptr;
  void (*releaseTexture)(CacheTexture texture) = nullptr;
  // The texture mode the device start chose: 0, 1 or 2, or -1 without a device.
  int32_t (*textureMode)() = nullptr;
};
void SetGraphicTextureHooks(const GraphicTextureHooks& hooks);

void InitGraphicManager();
void ShutdownGraphicManager();
bool GraphicManagerStarted();

// The "out pixels-or-textures" values get the texture array when the entry has textures,
// else the pixel buffer.
GraphicCacheEntry* LoadGraphic(uint32_t flags, const char* name, void** pixelsOrTextures, int32_t* width,
                               int32_t* height, int32_t* bitsPerPixel, int32_t* tileCount, int32_t* tileWidth,
                               int32_t* tileHeight, uint32_t colourType, int32_t partCount,
                               const GraphicOverlayPart* parts);
GraphicCacheEntry* CreateColourGraphic(uint32_t flags, const char* name, int32_t width, int32_t height,
                                       uint32_t colour, void** pixelsOrTextures, int32_t* tileCount,
                                       int32_t* tileWidth, int32_t* tileHeight, int32_t partCount,
                                       const GraphicOverlayPart* parts);
// pixels: width x height, or null for transparent black.
GraphicCacheEntry* CreateGraphicFromPixels(uint32_t flags, const uint32_t* pixels, void** pixelsOrTextures,
                                           int32_t width, int32_t height, int32_t* tileCount, int32_t* tileWidth,
                                           int32_t* tileHeight);
GraphicCacheEntry* CreateRenderTargetGraphic(void** textures, int32_t* width, int32_t* height, int32_t* tileCount,
                                             int32_t* tileWidth, int32_t* tileHeight);
GraphicCacheEntry* CreateRecolouredGraphic(GraphicCacheEntry* source, void** pixelsOrTextures, uint32_t colourType);
// packedSize: width in the low 16 bits, height in the high 16 (a mask of 255s), or 0 to
// load the file. The 8-bit buffer, or null.
uint8_t* LoadMaskGraphic(uint32_t packedSize, const char* name, int32_t* width, int32_t* height);

int AddGraphicReference(GraphicCacheEntry* entry);
void ReleaseGraphic(GraphicCacheEntry* entry);
// key: an entry's pixel buffer, mask buffer or texture array.
void ReleaseGraphicByKey(const void* key);

// A new width x height copy without border (no lock: for holders of the entry).
PixelImage GetGraphicPixels(const GraphicCacheEntry* entry, int32_t* width, int32_t* height);

// Per tile: visible (1 when it meets the clip), eight floats of positions (left, right,
// left, right, top, top, bottom, bottom, less (x, y)) and eight of texture coordinates.
// Writes at most as many tiles as the spans hold (8 floats a tile); returns the tile
// count, visible or not (no lock).
int32_t GetGraphicTileQuads(const GraphicCacheEntry* entry, int32_t x, int32_t y, const Rect& clip,
                            std::span<int32_t> visible, std::span<float> positions, std::span<float> texCoords);

// Rectangle writes into an unshared graphic, clipped to both graphics; touched tiles are
// uploaded again. The raw source of WriteGraphicPixels must hold the rectangle.
void CopyGraphicRect(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t rows,
                     const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY);
void WriteGraphicPixels(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t rows,
                        const uint32_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceRowBytes);
void BlendGraphicRect(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t rows,
                      const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY, int32_t op);
// key: a mask graphic's buffer (or any entry's key); clipped to the mask.
void FillMaskGraphicRect(const void* key, int32_t x, int32_t y, int32_t width, int32_t rows, uint8_t value);

// Device reset: textures released before, rebuilt from the kept pixels after.
void ReleaseCacheTextures();
bool RestoreCacheTextures();

// For tests and diagnostics: the table entry at an index, and the number in use.
GraphicCacheEntry* GraphicCacheEntryAt(int index);
int GraphicCacheEntriesInUse();

}  // namespace kirto
