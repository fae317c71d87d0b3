// Screen tiles and the two-stage tile effect. The ScreenTileSet holds two captured pictures
// of the 1024 x 640 screen, the old and the new scene, each cut into 5 x 3 textures of
// 256 x 256 at a 254-pixel pitch with one-texel borders; the transitions, the effect
// plug-ins and the tile effect draw from it. Main thread only.
#pragma once

#include <cstdint>

#include "common/geometry.h"
#include "platform/gfx/d3d9.h"

namespace kirto {

constexpr int kScreenTileColumns = 5;
constexpr int kScreenTileRows = 3;
constexpr int kScreenTileCount = kScreenTileColumns * kScreenTileRows;
constexpr int32_t kScreenTilePitch = 254;
constexpr int32_t kScreenTileSize = 256;
constexpr int kTileSetOld = 0;
constexpr int kTileSetNew = 1;

struct ScreenTile {
  int32_t originX = 0, originY = 0;
  // x0, x1, x0, x1, y0, y0, y1, y1: the tile's drawn area less half a pixel.
  float corners[8] = {};
  Rect source;  // screen pixels captured
  // Where they land in the texture: the offsets, and the right and bottom edges.
  int32_t targetX = 0, targetY = 0, targetRight = 0, targetBottom = 0;
};

struct ScreenTileSet {
  uint32_t count = 0;
  platform::IDirect3DTexture9* sets[2][kScreenTileCount] = {};
  ScreenTile tiles[kScreenTileCount];
};

ScreenTileSet& GetScreenTileSet();
// The geometry of tile index (row order), as creation sets it.
ScreenTile ScreenTileGeometry(int index);

// Creates the 30 textures (cleared) and the geometry and clears the transition state;
// false when a texture cannot be created (the count then stays 0).
bool CreateScreenTiles();
// After a device reset: both sets again, captured again for the running transition, and a
// running effect plug-in restarted; false when a texture cannot be created.
bool RestoreScreenTiles();
// Before a device reset: both sets released, a running plug-in ended.
void ReleaseScreenTiles();
// At shutdown: everything the transitions hold, both sets, all effect plug-ins.
void ReleaseTransitionResources();

// Writes each tile's capture rectangle of a 1024 x 640 picture (rows of 4096 bytes) into
// the set; false without tiles.
bool WriteTileSetPixels(int which, const uint32_t* pixels);
// The back buffer's top-left 1024 x 640 into the set; false when it cannot be read.
bool CaptureTileSetFromBackBuffer(int which);

// Every tile of the set at its place, white, opaque; -1 without tiles.
int DrawTileSet(int which);
// The part of the set inside r (clipped to each tile and to the screen) with r's top-left
// at (x, y).
void BlitTileSet(int32_t x, int32_t y, const Rect& r, int which);
void DrawNewSceneInRect(const Rect& r);
// The part of the set inside the float rectangle at its place, the alpha of each point
// interpolated from the corner alphas (top-left, top-right, bottom-left, bottom-right).
void DrawTileSetArea(int which, float x0, float y0, float x1, float y1, const float alpha[4]);

// The two-stage tile effect: returns the start time, 0 when not initialised.
int32_t BeginScreenTileEffect(int32_t shape1, int32_t shape2, int32_t length, int32_t delay, int32_t flags);
// Draws one frame of the tile effect; 1 when it is over (or nothing is initialised).
int DrawScreenTileEffect(int32_t now);
// The tile effect's wait has ended (cut short too): a device reset no longer captures for it.
void EndScreenTileEffect();
bool IsScreenTileEffectRunning();

}  // namespace kirto
