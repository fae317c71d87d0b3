#include "graphics/scene/screen_tiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/frame_clock.h"
#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/render/textures.h"
#include "graphics/scene/effect_frame_hooks.h"
#include "graphics/scene/tile_rects.h"
#include "graphics/scene/transition.h"

namespace kirto {

using platform::IDirect3DDevice9;
using platform::IDirect3DTexture9;

namespace {

ScreenTileSet tile_set;
EffectFrameHooks frame_hooks;
EffectPluginHooks plugin_hooks;

struct TileEffectState {
  int32_t shape[2] = {};
  int32_t length = 0;
  int32_t delay = 0;
  int32_t start = 0;
  int32_t start2 = 0;
  int32_t total = 0;
};
TileEffectState tile_effect;
// Set while the tile effect may still draw: a device reset must fill its sets again.
bool tile_effect_running = false;

constexpr float kTexel = 1.0f / 256.0f;

void ReleaseSets() {
  for (auto& set : tile_set.sets) {
    for (IDirect3DTexture9*& t : set) {
      if (t != nullptr) t->Release();
      t = nullptr;
    }
  }
}

// Fresh textures are cleared: the last column and row are captured only in part, and the
// wave and the blits sample the rest.
// A render target is cleared by a fill, which costs nothing on a fresh one; a managed
// texture (where render targets are refused) takes an upload of zeros.
bool CreateSets() {
  static const std::vector<uint32_t> zeros(kScreenTileSize * kScreenTileSize, 0);
  for (auto& set : tile_set.sets) {
    for (IDirect3DTexture9*& t : set) {
      t = CreateSquareTexture(kScreenTileSize, 1);
      if (t == nullptr) return false;
      if (ClearRenderTargetTexture(t)) continue;
      UploadPixelsToTexture(zeros.data(), t, Rect{0, 0, kScreenTileSize, kScreenTileSize}, platform::POINT{0, 0},
                            kScreenTileSize * 4);
    }
  }
  return true;
}


// A quad of the texture with the given screen corners (logical, unmapped; TL, TR, BL, BR),
// texture coordinates and vertex colours.
void DrawQuad(IDirect3DTexture9* texture, const float xs[4], const float ys[4], float u0, float v0, float u1, float v1,
              const uint32_t colours[4]) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || texture == nullptr) return;
  QuadVertex q[4];
  const float us[4] = {u0, u1, u0, u1};
  const float vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    float x = xs[i], y = ys[i];
    MapLogicalPointToScreen(&x, &y);
    q[i].x = x - 0.5f;
    q[i].y = y - 0.5f;
    q[i].diffuse = colours[i];
    q[i].u = us[i];
    q[i].v = vs[i];
  }
  SetD3DTexture(texture);
  d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, q, sizeof(QuadVertex));
}

uint32_t AlphaWhite(float alpha) {
  float a = std::clamp(alpha, 0.0f, 255.0f);
  return (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu;
}

// The tile's own area on the screen.
TileRect TileArea(int i) {
  const ScreenTile& t = tile_set.tiles[i];
  TileRect r;
  r.x0 = static_cast<float>(t.originX);
  r.y0 = static_cast<float>(t.originY);
  r.x1 = std::min(1024.0f, r.x0 + kScreenTilePitch);
  r.y1 = std::min(640.0f, r.y0 + kScreenTilePitch);
  r.tile = i;
  return r;
}

// Draws the part of the set's tile inside the rectangle, shifted by (dx, dy), with the
// alpha of each corner.
void DrawTilePart(int which, const TileRect& part, float dx, float dy, const float alpha[4]) {
  const ScreenTile& t = tile_set.tiles[part.tile];
  float xs[4] = {part.x0 + dx, part.x1 + dx, part.x0 + dx, part.x1 + dx};
  float ys[4] = {part.y0 + dy, part.y0 + dy, part.y1 + dy, part.y1 + dy};
  float u0 = (part.x0 - static_cast<float>(t.originX) + 1) * kTexel;
  float u1 = (part.x1 - static_cast<float>(t.originX) + 1) * kTexel;
  float v0 = (part.y0 - static_cast<float>(t.originY) + 1) * kTexel;
  float v1 = (part.y1 - static_cast<float>(t.originY) + 1) * kTexel;
  uint32_t colours[4];
  for (int k = 0; k < 4; ++k) colours[k] = AlphaWhite(alpha[k]);
  DrawQuad(tile_set.sets[which][part.tile], xs, ys, u0, v0, u1, v1, colours);
}

// ---- The tile effect's shapes ------------------------------------------------------------

void AddClipped(TileRectLists* lists, int list, float x0, float y0, float x1, float y1, float v0, float v1,
                bool alongY) {
  // The value runs from v0 at the low edge to v1 at the high edge of the band.
  TileRect band;
  band.x0 = std::max(0.0f, x0);
  band.x1 = std::min(1024.0f, x1);
  band.y0 = std::max(0.0f, y0);
  band.y1 = std::min(640.0f, y1);
  if (!(band.x0 < band.x1 && band.y0 < band.y1)) return;
  auto valueAt = [&](float x, float y) {
    float lo = alongY ? y0 : x0, hi = alongY ? y1 : x1, at = alongY ? y : x;
    if (hi <= lo) return v0;
    return v0 + (v1 - v0) * (at - lo) / (hi - lo);
  };
  for (uint32_t i = 0; i < tile_set.count; ++i) {
    TileRect area = TileArea(static_cast<int>(i));
    TileRect r;
    r.x0 = std::max(area.x0, band.x0);
    r.x1 = std::min(area.x1, band.x1);
    r.y0 = std::max(area.y0, band.y0);
    r.y1 = std::min(area.y1, band.y1);
    if (!(r.x0 < r.x1 && r.y0 < r.y1)) continue;
    r.tile = static_cast<int32_t>(i);
    r.value[0] = valueAt(r.x0, r.y0);
    r.value[1] = valueAt(r.x1, r.y0);
    r.value[2] = valueAt(r.x0, r.y1);
    r.value[3] = valueAt(r.x1, r.y1);
    lists->Add(list, r);
  }
}

void AddWholeTiles(TileRectLists* lists, int list, float value) {
  AddClipped(lists, list, 0, 0, 1024, 640, value, value, false);
}

// A band of 128 pixels whose value climbs from 0 to 128 toward the solid side, clamped per
// corner as the pieces are clipped to tiles.
void AddBand(TileRectLists* lists, int list, int32_t shape, int32_t f) {
  const float ff = static_cast<float>(f);
  switch (shape) {
    case 2:  // rightward: v(x) = f - x
      AddClipped(lists, list, ff - 128, 0, ff, 640, 128, 0, false);
      if (f - 128 >= 1) AddClipped(lists, list, 0, 0, ff - 128, 640, 128, 128, false);
      break;
    case 3: {  // leftward: v(x) = x - (1024 - f)
      float e = 1024.0f - ff;
      AddClipped(lists, list, e, 0, e + 128, 640, 0, 128, false);
      if (e + 128 < 1024) AddClipped(lists, list, e + 128, 0, 1024, 640, 128, 128, false);
      break;
    }
    case 4:
      AddClipped(lists, list, 0, ff - 128, 1024, ff, 128, 0, true);
      if (f - 128 >= 1) AddClipped(lists, list, 0, 0, 1024, ff - 128, 128, 128, true);
      break;
    case 5: {
      float e = 640.0f - ff;
      AddClipped(lists, list, 0, e, 1024, e + 128, 0, 128, true);
      if (e + 128 < 640) AddClipped(lists, list, 0, e + 128, 1024, 640, 128, 128, true);
      break;
    }
    default:
      break;
  }
}

// The band's clamp: values beyond 0..128 only arise where a band leaves the screen, and the
// band above is built from its own edges, so clamp the pieces' corners.
void ClampValues(TileRectLists* lists, int list) {
  for (TileRect& r : lists->lists[list - 1]) {
    for (float& v : r.value) v = std::clamp(v, 0.0f, 128.0f);
  }
}

void AddShape(TileRectLists* lists, int list, int32_t shape, int32_t e, int32_t length) {
  if (shape < 1 || shape > 5) return;
  // A stage without length is complete from its start (its shapes would divide by it).
  if (length <= 0) {
    AddWholeTiles(lists, list, 128);
    return;
  }
  const int64_t e64 = e;
  switch (shape) {
    case 1:
      AddWholeTiles(lists, list, static_cast<float>(e64 * 128 / length));
      break;
    case 2:
    case 3:
      AddBand(lists, list, shape, static_cast<int32_t>(1152 * e64 / length));
      break;
    default:
      AddBand(lists, list, shape, static_cast<int32_t>(768 * e64 / length));
      break;
  }
  ClampValues(lists, list);
}

}  // namespace

void SetEffectFrameHooks(const EffectFrameHooks& hooks) { frame_hooks = hooks; }
const EffectFrameHooks& GetEffectFrameHooks() { return frame_hooks; }
void SetEffectPluginHooks(const EffectPluginHooks& hooks) { plugin_hooks = hooks; }
const EffectPluginHooks& GetEffectPluginHooks() { return plugin_hooks; }

ScreenTileSet& GetScreenTileSet() { return tile_set; }

ScreenTile ScreenTileGeometry(int index) {
  ScreenTile t;
  const int column = index % kScreenTileColumns, row = index / kScreenTileColumns;
  t.originX = column * kScreenTilePitch;
  t.originY = row * kScreenTilePitch;
  const float x0 = static_cast<float>(t.originX) - 0.5f, y0 = static_cast<float>(t.originY) - 0.5f;
  const float x1 = x0 + kScreenTilePitch, y1 = y0 + kScreenTilePitch;
  const float corners[8] = {x0, x1, x0, x1, y0, y0, y1, y1};
  std::copy(corners, corners + 8, t.corners);
  t.source.left = column == 0 ? 0 : t.originX - 1;
  t.source.top = row == 0 ? 0 : t.originY - 1;
  t.source.right = std::min(t.originX + 255, 1024);
  t.source.bottom = std::min(t.originY + 255, 640);
  // The width and height of the target are its right and bottom edges: read as sizes the
  // first column would be captured one texel short, or one texel off the source.
  t.targetX = column == 0 ? 1 : 0;
  t.targetY = row == 0 ? 1 : 0;
  t.targetRight = t.originX + 255 > 1024 ? 1025 - t.originX : 256;
  t.targetBottom = t.originY + 255 > 640 ? 641 - t.originY : 256;
  return t;
}

bool CreateScreenTiles() {
  ReleaseSets();
  tile_set.count = 0;
  ResetTransitionState();
  if (plugin_hooks.clear) plugin_hooks.clear();
  for (int i = 0; i < kScreenTileCount; ++i) tile_set.tiles[i] = ScreenTileGeometry(i);
  if (!CreateSets()) return false;
  tile_set.count = kScreenTileCount;
  return true;
}

bool RestoreScreenTiles() {
  ReleaseSets();
  for (int i = 0; i < kScreenTileCount; ++i) tile_set.tiles[i] = ScreenTileGeometry(i);
  if (!CreateSets()) return false;
  tile_set.count = kScreenTileCount;
  // The tile effect has no transition kind of its own; without a capture its frames after
  // the reset would show two empty sets.
  int32_t capture = static_cast<int32_t>(GetTransitionState().kind);
  if (capture == 0 && tile_effect_running) capture = 1;
  if (frame_hooks.captureScreenTiles) frame_hooks.captureScreenTiles(capture);
  if (plugin_hooks.restore) plugin_hooks.restore();
  return true;
}

void ReleaseScreenTiles() {
  ReleaseSets();
  if (plugin_hooks.releaseDeviceSurfaces) plugin_hooks.releaseDeviceSurfaces();
}

void ReleaseTransitionResources() {
  ReleaseTransitionObjects();
  ReleaseSets();
  tile_set.count = 0;
  if (plugin_hooks.unloadAll) plugin_hooks.unloadAll();
}

bool WriteTileSetPixels(int which, const uint32_t* pixels) {
  if (tile_set.count == 0 || which < 0 || which > 1) return false;
  for (uint32_t i = 0; i < tile_set.count; ++i) {
    const ScreenTile& t = tile_set.tiles[i];
    Rect source = t.source;
    // The source and the target have the same size; the target's edges bound it too.
    source.right = std::min(source.right, source.left + (t.targetRight - t.targetX));
    source.bottom = std::min(source.bottom, source.top + (t.targetBottom - t.targetY));
    UploadPixelsToTexture(pixels, tile_set.sets[which][i], source, platform::POINT{t.targetX, t.targetY}, 4096);
  }
  return true;
}

bool CaptureTileSetFromBackBuffer(int which) {
  if (tile_set.count == 0) return false;
  static std::vector<uint32_t> picture(1024 * 640);
  CaptureBackBuffer();
  if (!ReadCapturePixels(picture.data(), 0, 0, 1024, 640, 4096)) return false;
  return WriteTileSetPixels(which, picture.data());
}

int DrawTileSet(int which) {
  if (tile_set.count == 0) return -1;
  static const float opaque[4] = {255, 255, 255, 255};
  for (uint32_t i = 0; i < tile_set.count; ++i) DrawTilePart(which, TileArea(static_cast<int>(i)), 0, 0, opaque);
  return 0;
}

void BlitTileSet(int32_t x, int32_t y, const Rect& r, int which) {
  static const float opaque[4] = {255, 255, 255, 255};
  const float dx = static_cast<float>(x - r.left), dy = static_cast<float>(y - r.top);
  for (uint32_t i = 0; i < tile_set.count; ++i) {
    TileRect part = TileArea(static_cast<int>(i));
    part.x0 = std::max(part.x0, static_cast<float>(r.left));
    part.x1 = std::min(part.x1, static_cast<float>(r.right));
    part.y0 = std::max(part.y0, static_cast<float>(r.top));
    part.y1 = std::min(part.y1, static_cast<float>(r.bottom));
    // What would land off the screen is left out too.
    part.x0 = std::max(part.x0, -dx);
    part.x1 = std::min(part.x1, 1024 - dx);
    part.y0 = std::max(part.y0, -dy);
    part.y1 = std::min(part.y1, 640 - dy);
    if (!(part.x0 < part.x1 && part.y0 < part.y1)) continue;
    DrawTilePart(which, part, dx, dy, opaque);
  }
}

void DrawNewSceneInRect(const Rect& r) { BlitTileSet(r.left, r.top, r, kTileSetNew); }

void DrawTileSetArea(int which, float x0, float y0, float x1, float y1, const float alpha[4]) {
  TileRect whole;
  whole.x0 = x0;
  whole.x1 = x1;
  whole.y0 = y0;
  whole.y1 = y1;
  std::copy(alpha, alpha + 4, whole.value);
  for (uint32_t i = 0; i < tile_set.count; ++i) {
    TileRect area = TileArea(static_cast<int>(i));
    float px0 = std::max(area.x0, x0), px1 = std::min(area.x1, x1);
    float py0 = std::max(area.y0, y0), py1 = std::min(area.y1, y1);
    if (!(px0 < px1 && py0 < py1)) continue;
    TileRect part = WithValuesFrom(whole, px0, py0, px1, py1);
    part.tile = static_cast<int32_t>(i);
    DrawTilePart(which, part, 0, 0, part.value);
  }
}

int32_t BeginScreenTileEffect(int32_t shape1, int32_t shape2, int32_t length, int32_t delay, int32_t flags) {
  if (!GraphicsInitFlag || GetD3DDevice() == nullptr) return 0;
  tile_effect.shape[0] = shape1;
  tile_effect.shape[1] = shape2;
  tile_effect.length = length;
  tile_effect.delay = delay;
  tile_effect.total = length + delay;
  if (frame_hooks.captureScreenTiles) frame_hooks.captureScreenTiles(1);
  if (flags & 2) ResyncFrameClock();
  tile_effect.start = GetFrameTime();
  tile_effect.start2 = tile_effect.start + delay;
  tile_effect_running = true;
  return tile_effect.start;
}

void EndScreenTileEffect() { tile_effect_running = false; }
bool IsScreenTileEffectRunning() { return tile_effect_running; }

int DrawScreenTileEffect(int32_t now) {
  if (!GraphicsInitFlag || GetD3DDevice() == nullptr) return 1;
  const int32_t e1 = now - tile_effect.start;
  if (tile_effect.total < e1) {
    tile_effect_running = false;
    return 1;
  }
  TileRectLists lists;
  if (e1 <= tile_effect.length) {
    AddShape(&lists, 1, tile_effect.shape[0], e1, tile_effect.length);
  } else {
    AddWholeTiles(&lists, 1, 128);
  }
  const int32_t e2 = now - tile_effect.start2;
  if (e2 >= 1) AddShape(&lists, 2, tile_effect.shape[1], std::min(e2, tile_effect.length), tile_effect.length);
  lists.Combine();

  if (frame_hooks.beginFrame) frame_hooks.beginFrame();
  SetBlendState(kBlendKeyTransition);
  DrawTileSet(kTileSetOld);
  for (const TileRect& piece : lists.Result()) {
    float alpha[4];
    // Corner values become alpha by truncation.
    for (int k = 0; k < 4; ++k) alpha[k] = std::floor(std::clamp(piece.value[k], 0.0f, 255.0f));
    DrawTilePart(kTileSetNew, piece, 0, 0, alpha);
  }
  SetD3DTexture(nullptr);
  if (frame_hooks.updateCursor) frame_hooks.updateCursor();
  if (frame_hooks.endFrame) frame_hooks.endFrame(1);
  return 0;
}

}  // namespace kirto
