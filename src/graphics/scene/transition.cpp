/*
 * Runs timed transitions between two pictures of the screen, and fades of a colour object over the
 * live scene. A Begin function records kind, duration and resources in the shared state and
 * returns the start time, which the caller keeps and passes to UpdateTransition for each frame.
 * That function turns the elapsed time into a level of 0-255 and a position within the extent,
 * draws one frame and answers 1 once the time is over. EndTransition must follow while the kind is
 * still set, because the kind selects what is freed; it then shows the finished scene.
 */
#include "graphics/scene/transition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/frame_clock.h"
#include "graphics/render/blend_kernels.h"
#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/render/textures.h"
#include "graphics/scene/effect_frame_hooks.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "graphics/scene/screen_tiles.h"
#include "platform/random.h"

namespace kirto {

using platform::IDirect3DDevice9;
using platform::IDirect3DTexture9;
using platform::MulDiv;

int32_t ReplaceBackgroundFlags[5] = {};
int32_t ReplaceCharacterFlags[5] = {};

namespace {

TransitionState state;

// Starting centres, x then y. Every x lies right of the 1024-pixel screen, so the objects enter
// from the right as starSpeed, which is negative, moves them.
constexpr float kStarBase[kStarObjects][2] = {
    {1183, 320}, {1176, 617}, {1154, 518}, {1158, 336}, {1139, 305}, {1087, 8},   {1130, 85},  {1130, 177},
    {1093, 564}, {1144, 577}, {1099, 620}, {1089, 513}, {1087, 454}, {1104, 406}, {1075, 382}, {1091, 331},
    {1095, 286}, {1072, 249}, {1092, 206}, {1084, 152}, {1072, 98},  {1086, 58}};

bool Started() { return GraphicsInitFlag != 0 && GetD3DDevice() != nullptr; }

const EffectFrameHooks& Hooks() { return GetEffectFrameHooks(); }

// The travel of a kind by type; -1 leaves the extent as it was.
int32_t ExtentOf(int32_t type, bool inOut) {
  // The extents let each travel finish off the screen. Blinds multiply the position by 16 and
  // trail 224 pixels of strips: 16 * 56 - 224 = 672 covers the height of 640, and 16 * 80 - 224 =
  // 1056 the width of 1024. Soft wipes add their 32-pixel ramp to the screen size, and the spirals
  // count table cells.
  switch (type) {
    case 2: return 56;
    case 3: return 80;
    case 4:
    case 5: return 0;
    case 8:
    case 9: return 1056;
    case 10:
    case 11: return 672;
    case 12:
    case 13: return inOut ? -1 : static_cast<int32_t>(SpiralTable.size());
    case 20:
    case 21:
    case 24:
    case 25: return 640;
    case 22:
    case 23:
    case 26:
    case 27: return 1024;
    case 1001: return 1326;
    default: return -1;
  }
}

void SetExtent(int32_t type, bool inOut) {
  int32_t e = ExtentOf(type, inOut);
  if (e >= 0) state.extent = e;
}

// Can be called repeatedly, also when nothing was loaded. Each buffer takes 2.5 MB at screen size,
// and clear alone would keep that capacity, hence shrink_to_fit. An empty workPixels is also what
// makes DrawRule skip its frame.
void FreeRuleResources() {
  if (state.ruleGraphic != nullptr) ReleaseGraphic(state.ruleGraphic);
  state.ruleGraphic = nullptr;
  for (auto* v : {&state.oldPixels, &state.newPixels, &state.workPixels, &state.rulePixels}) {
    v->clear();
    v->shrink_to_fit();
  }
}

void DestroyStars() {
  for (GraphicObject*& o : state.stars) {
    if (o != nullptr) DestroyObject(o, 1);
    o = nullptr;
  }
}

void DeleteColourObject() {
  if (state.colourObject != nullptr) DeleteObject(state.colourObject);
  state.colourObject = nullptr;
}

// The cap matters before the shift: 256 << 24 would lose its only set bit and turn a full alpha
// into none.
uint32_t AlphaWhite(uint32_t alpha) { return (std::min<uint32_t>(alpha, 255) << 24) | 0xFFFFFFu; }

// ---- Drawing the kinds -------------------------------------------------------------------

void DrawWithAlpha(int which, float x0, float y0, float x1, float y1, float a0, float a1, float a2, float a3) {
  const float alpha[4] = {a0, a1, a2, a3};
  DrawTileSetArea(which, x0, y0, x1, y1, alpha);
}

void DrawCrossFade(uint32_t p) {
  IDirect3DDevice9* d = GetD3DDevice();
  const ScreenTileSet& set = GetScreenTileSet();
  SetBlendState(kBlendKeyRuleTransition);
  // Copies the level into all four bytes, so 128 becomes 0x80808080. The level must not exceed
  // 255, or the bytes would carry into each other.
  const uint32_t colour = p * 0x01010101u;
  for (uint32_t i = 0; i < set.count; ++i) {
    const ScreenTile& t = set.tiles[i];
    float x0 = static_cast<float>(t.originX), y0 = static_cast<float>(t.originY);
    float x1 = std::min(1024.0f, x0 + kScreenTilePitch), y1 = std::min(640.0f, y0 + kScreenTilePitch);
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    // Picture texels start at 1 because of the one-texel border. A full tile ends at 255/256; the
    // last column, from 1016 to 1024, ends at 9/256.
    const float u1 = (x1 - x0 + 1) / 256.0f, v1 = (y1 - y0 + 1) / 256.0f;
    const float us[4] = {1 / 256.0f, u1, 1 / 256.0f, u1}, vs[4] = {1 / 256.0f, 1 / 256.0f, v1, v1};
    QuadVertex2 q[4];
    for (int k = 0; k < 4; ++k) {
      float x = xs[k], y = ys[k];
      MapLogicalPointToScreen(&x, &y);
      // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels
      // up with pixels.
      q[k].x = x - 0.5f;
      q[k].y = y - 0.5f;
      q[k].diffuse = colour;
      q[k].uv[0][0] = q[k].uv[1][0] = us[k];
      q[k].uv[0][1] = q[k].uv[1][1] = vs[k];
    }
    // Both pictures go through in a single pass, the new one on stage 0 and the old one on stage
    // 1, with the same coordinates for both.
    SetD3DTexture(set.sets[kTileSetNew][i]);
    d->SetTexture(1, set.sets[kTileSetOld][i]);
    d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, q, sizeof(QuadVertex2));
  }
  // The device holds a reference to a bound texture and other draws here set stage 0 alone, so
  // stage 1 is emptied and the usual blend state put back.
  d->SetTexture(1, nullptr);
  SetBlendState(kBlendKeyTransition);
}

// Strips of height 1..15 at a 16-pixel pitch behind the front, the thinnest at the front.
void DrawBlinds(int32_t s, bool across) {
  DrawTileSet(kTileSetOld);
  const int32_t f = 16 * s, limit = across ? 1024 : 640;
  auto reveal = [&](int32_t lo, int32_t hi) {
    Rect r = across ? Rect{lo, 0, hi, 640} : Rect{0, lo, 1024, hi};
    DrawNewSceneInRect(r);
  };
  // At s = 20 the front is at 320: strip 1 covers 320..321, strip 2 304..306, and strip 15
  // 96..111. The sixteenth step fills everything before them, 0..96, in one piece. Tops fall with
  // k, so the first negative one ends the loop.
  for (int32_t k = 1; k <= 16; ++k) {
    const int32_t top = f - 16 * (k - 1);
    if (top < 0) break;
    if (k == 16) {
      reveal(0, std::min(limit, f - 224));
      break;
    }
    if (top < limit) reveal(top, std::min(limit, top + k));
  }
}

void DrawCheckerboard(uint32_t p, bool vertical) {
  DrawTileSet(kTileSetOld);
  const ScreenTileSet& set = GetScreenTileSet();
  // Fades a cell in over 128 levels, its leading edge during the first 64 and its trailing edge
  // during the rest. For r = 32 the edges are 128 and 0, for r = 80 they are 255 and 64.
  auto edge = [](uint32_t r, float* lead, float* trail) {
    if (r < 64) {
      *lead = static_cast<float>(4 * r);
      *trail = 0;
    } else {
      *lead = 255;
      *trail = static_cast<float>(std::min<uint32_t>(255, 4 * (r - 64)));
    }
  };
  for (uint32_t i = 0; i < set.count; ++i) {
    const float ox = static_cast<float>(set.tiles[i].originX), oy = static_cast<float>(set.tiles[i].originY);
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        // Cells of equal row and column parity appear while p is below 128, the others afterwards.
        // Eight cells per tile is an even number, so the pattern continues unbroken into the next
        // tile.
        const bool first = (row & 1) == (col & 1);
        float lead = 0, trail = 0;
        if (p < 128) {
          if (!first) continue;
          edge(p, &lead, &trail);
        } else if (first) {
          lead = trail = 255;
        } else {
          edge(p - 128, &lead, &trail);
        }
        // 31.75 is an eighth of the 254-pixel pitch. Tiles at the right and bottom reach past the
        // screen, so their cells are clipped or dropped.
        const float x0 = ox + col * 31.75f, y0 = oy + row * 31.75f;
        const float x1 = std::min(1024.0f, x0 + 31.75f), y1 = std::min(640.0f, y0 + 31.75f);
        if (!(x0 < x1 && y0 < y1)) continue;
        if (vertical) {
          DrawWithAlpha(kTileSetNew, x0, y0, x1, y1, lead, lead, trail, trail);
        } else {
          DrawWithAlpha(kTileSetNew, x0, y0, x1, y1, lead, trail, lead, trail);
        }
      }
    }
  }
}

// Tiles of the set scaled by k about the screen centre.
void DrawZoomed(int which, float k, uint32_t alpha) {
  IDirect3DDevice9* d = GetD3DDevice();
  const ScreenTileSet& set = GetScreenTileSet();
  for (uint32_t i = 0; i < set.count; ++i) {
    const ScreenTile& t = set.tiles[i];
    float x0 = static_cast<float>(t.originX), y0 = static_cast<float>(t.originY);
    float x1 = std::min(1024.0f, x0 + kScreenTilePitch), y1 = std::min(640.0f, y0 + kScreenTilePitch);
    const float u1 = (x1 - x0 + 1) / 256.0f, v1 = (y1 - y0 + 1) / 256.0f;
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {1 / 256.0f, u1, 1 / 256.0f, u1}, vs[4] = {1 / 256.0f, 1 / 256.0f, v1, v1};
    QuadVertex q[4];
    for (int c = 0; c < 4; ++c) {
      // Scales the distance from the centre (512, 320): with k = 1.5 the corner (0, 0) goes to
      // (-256, -160). Neighbouring tiles share their corner positions, so they stay joined.
      float x = 512 + (xs[c] - 512) * k, y = 320 + (ys[c] - 320) * k;
      MapLogicalPointToScreen(&x, &y);
      q[c].x = x - 0.5f;
      q[c].y = y - 0.5f;
      q[c].diffuse = AlphaWhite(alpha);
      q[c].u = us[c];
      q[c].v = vs[c];
    }
    SetD3DTexture(set.sets[which][i]);
    d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, q, sizeof(QuadVertex));
  }
}

void DrawSoftWipe(int32_t s, int32_t extent, bool forward, bool alongY) {
  DrawTileSet(kTileSetOld);
  const float limit = alongY ? 640.0f : 1024.0f;
  // The solid part and the 32-pixel ramp meet at one edge. With s = 528 of 1056, forward is solid
  // over 0..496 and fades out over 496..528; backward fades in over 496..528 and is solid over
  // 528..1024. At s = extent the solid part covers the screen in both directions.
  float opaque0, opaque1, band0, band1, a0, a1;
  if (forward) {
    const float f = static_cast<float>(s);
    opaque0 = 0, opaque1 = f - 32, band0 = f - 32, band1 = f, a0 = 255, a1 = 0;
  } else {
    const float f = static_cast<float>(extent - s);
    opaque0 = f, opaque1 = limit, band0 = f - 32, band1 = f, a0 = 0, a1 = 255;
  }
  auto area = [&](float lo, float hi, float alo, float ahi) {
    lo = std::max(lo, 0.0f);
    if (!(lo < hi)) return;
    if (alongY) {
      DrawWithAlpha(kTileSetNew, 0, lo, 1024, hi, alo, alo, ahi, ahi);
    } else {
      DrawWithAlpha(kTileSetNew, lo, 0, hi, 640, alo, ahi, alo, ahi);
    }
  };
  area(opaque0, std::min(opaque1, limit), 255, 255);
  // The band's own edges carry its ramp, so clipping it keeps the alpha of each point.
  const float lo = std::max(band0, 0.0f), hi = std::min(band1, limit);
  if (lo < hi) {
    // Alpha is recomputed at the clipped edges. A forward band from -16 to 16 is cut at 0, where
    // its alpha is 127.5 and not 255.
    auto at = [&](float x) { return a0 + (a1 - a0) * (x - band0) / (band1 - band0); };
    area(lo, hi, at(lo), at(hi));
  }
}

void DrawSpiral(int32_t n, bool reverse) {
  DrawTileSet(kTileSetOld);
  const int32_t count = static_cast<int32_t>(SpiralTable.size());
  n = std::clamp(n, 0, count);
  // Every frame starts from the old picture, so all cells revealed so far are drawn again. The
  // clamp above keeps the index inside the table, and reverse walks it from the far end.
  for (int32_t k = 0; k < n; ++k) {
    const SpiralCell& c = SpiralTable[static_cast<size_t>(reverse ? count - 1 - k : k)];
    DrawNewSceneInRect(Rect{c.x, c.y, c.x + 64, c.y + 64});
  }
}

void DrawPush(uint32_t kind, int32_t s, int32_t elapsed, int32_t duration) {
  // The remainder picks the direction: down, up, right, left. With s = 100 and case 0, old rows
  // 0..540 land at 100..640 and the last 100 new rows fill 0..100, so the two pictures always meet
  // without a gap.
  switch ((kind - 20) % 4) {
    case 0:
      BlitTileSet(0, s, Rect{0, 0, 1024, 640 - s}, kTileSetOld);
      BlitTileSet(0, 0, Rect{0, 640 - s, 1024, 640}, kTileSetNew);
      break;
    case 1:
      BlitTileSet(0, 0, Rect{0, s, 1024, 640}, kTileSetOld);
      BlitTileSet(0, 640 - s, Rect{0, 0, 1024, s}, kTileSetNew);
      break;
    case 2:
      BlitTileSet(s, 0, Rect{0, 0, 1024 - s, 640}, kTileSetOld);
      BlitTileSet(0, 0, Rect{1024 - s, 0, 1024, 640}, kTileSetNew);
      break;
    default:
      BlitTileSet(0, 0, Rect{s, 0, 1024, 640}, kTileSetOld);
      BlitTileSet(1024 - s, 0, Rect{0, 0, s, 640}, kTileSetNew);
      break;
  }
  // Kinds 24-27 are the same pushes with the old picture laid over them unmoved and fading out;
  // halfway its alpha is 255 - 128 = 127.
  if (kind >= 24 && duration > 0) {
    const uint32_t raw = static_cast<uint32_t>(MulDiv(255, elapsed, duration));
    if (raw < 255) {
      const float a = static_cast<float>(255 - raw);
      DrawWithAlpha(kTileSetOld, 0, 0, 1024, 640, a, a, a, a);
    }
  }
}

// Each tile as one strip of 255 one-pixel rows, shifted sideways by a sine.
void DrawWaveTiles(int which, uint32_t alpha, int32_t c, float amplitude, bool incoming) {
  IDirect3DDevice9* d = GetD3DDevice();
  const ScreenTileSet& set = GetScreenTileSet();
  // Two vertices for each of 255 rows make 510, and a strip of 510 vertices has 508 triangles. The
  // buffer is shared by all calls and refilled for each tile.
  static std::vector<QuadVertex> strip(510);
  for (uint32_t i = 0; i < set.count; ++i) {
    const ScreenTile& t = set.tiles[i];
    for (int j = 0; j < 255; ++j) {
      // Adding the tile's origin to j gives the screen row, so the wave runs on across tile
      // borders. As c grows the outgoing wave travels up and the incoming one down; a wavelength
      // is about 63 rows.
      const double phase = incoming ? 0.1 * (c - t.originY - j) : 0.1 * (c + t.originY + j);
      const float shift = static_cast<float>((incoming ? -std::sin(phase) : std::sin(phase)) * amplitude);
      const float y = static_cast<float>(t.originY + j) - 0.5f;
      const float left = static_cast<float>(t.originX) - 0.5f + shift;
      QuadVertex* v = &strip[static_cast<size_t>(2 * j)];
      const float vv = (j + 1) / 256.0f;
      float lx = left, ly = y, rx = left + 254, ry = y;
      MapLogicalPointToScreen(&lx, &ly);
      MapLogicalPointToScreen(&rx, &ry);
      v[0].x = lx;
      v[0].y = ly;
      v[1].x = rx;
      v[1].y = ry;
      v[0].u = 1 / 256.0f;
      // Each tile keeps its full width of 254, the last column too, so a shift to the left can
      // bring texels beyond the captured area onto the screen.
      v[1].u = 255 / 256.0f;
      v[0].v = v[1].v = vv;
      v[0].diffuse = v[1].diffuse = AlphaWhite(alpha);
    }
    SetD3DTexture(set.sets[which][i]);
    d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 508, strip.data(), sizeof(QuadVertex));
  }
}

void DrawWave(int32_t elapsed, int32_t duration) {
  // Without a duration the wave stands at its end (its amplitudes divide by it).
  if (duration <= 0) {
    DrawWaveTiles(kTileSetNew, 255, 0, 0, true);
    return;
  }
  // k stays 0 for the first half, in which the old picture just sways ever wider at full alpha. At
  // three quarters MulDiv gives 383, so k is 128: the old alpha is 127, the new one 128, and the
  // amplitudes are 150 and 50.
  const int32_t k = std::max(MulDiv(510, elapsed, duration) - 255, 0);
  const int32_t c = elapsed / 33;
  const float a1 = 200.0f * static_cast<float>(elapsed) / static_cast<float>(duration);
  const float a2 = 200.0f * static_cast<float>(duration - elapsed) / static_cast<float>(duration);
  DrawWaveTiles(kTileSetOld, static_cast<uint32_t>(std::max(0, 255 - k)), c, a1, false);
  DrawWaveTiles(kTileSetNew, static_cast<uint32_t>(std::min(k, 255)), c, a2, true);
}

void DrawRule(uint32_t p) {
  if (state.workPixels.empty()) return;
  RuleBlendPixels(state.oldPixels.data(), state.newPixels.data(), state.rulePixels.data(), state.workPixels.data(), 0,
                  0, 1024, 640, 4096, static_cast<int32_t>(p));
  // The blend result replaces the new set's textures in each frame. The next frame is therefore
  // blended from newPixels, which keeps the untouched new picture.
  WriteTileSetPixels(kTileSetNew, state.workPixels.data());
  DrawTileSet(kTileSetNew);
}

void DrawStarWipe(int32_t elapsed, int32_t duration) {
  const int32_t r = state.extent - TransitionPosition(state.extent, elapsed, duration);
  // b is the column where old meets new, moving left. With an extent of 1326 it starts at 1098,
  // off the screen; halfway it is 663 - 228 = 435, and below 0 the new picture fills the screen.
  // The objects drawn afterwards travel over this seam.
  const int32_t b = r - 228;
  if (b >= 1024) {
    DrawTileSet(kTileSetOld);
  } else if (b >= 0) {
    BlitTileSet(0, 0, Rect{0, 0, b, 640}, kTileSetOld);
    BlitTileSet(b, 0, Rect{b, 0, 1024, 640}, kTileSetNew);
  } else {
    DrawTileSet(kTileSetNew);
  }
  for (int i = 0; i < kStarObjects; ++i) {
    GraphicObject* o = state.stars[static_cast<size_t>(i)];
    if (o == nullptr) continue;
    if (i > 0) SetObjectRotation(o, static_cast<float>(elapsed) * 0.5f, 0);
    MoveObjectCenterTo(o, state.starX[static_cast<size_t>(i)] + state.starSpeed * static_cast<float>(elapsed),
                       state.starY[static_cast<size_t>(i)], 0);
    if (Hooks().drawObject) Hooks().drawObject(o);
  }
  // Set again so that later drawing does not depend on the state drawObject leaves.
  SetBlendState(kBlendKeyTransition);
}

bool DrawsFromCaptures(uint32_t kind) {
  if (kind == kTransitionRule || kind == kTransitionStarWipe) return true;
  if (kind < 1 || kind > 30) return false;
  // For the kinds excluded here UpdateTransition draws nothing and simply lets the duration run
  // out.
  return !((kind >= 14 && kind <= 19) || kind == 28 || kind == 29);
}

void DrawCapturedFrame(uint32_t kind, int32_t elapsed, int32_t duration) {
  // Both measures are taken for every kind, but those without an extent of their own do not read
  // s, which may rest on an earlier transition's extent.
  const uint32_t p = TransitionLevel(elapsed, duration);
  const int32_t s = TransitionPosition(state.extent, elapsed, duration);
  switch (kind) {
    case 1: DrawCrossFade(p); break;
    case 2: DrawBlinds(s, false); break;
    case 3: DrawBlinds(s, true); break;
    case 4: DrawCheckerboard(p, true); break;
    case 5: DrawCheckerboard(p, false); break;
    case 6:
      DrawTileSet(kTileSetNew);
      // The old picture grows from 1.0 to 3.55 times its size while fading out. Kind 7 runs the
      // other way and ends at exactly 1.0 and alpha 255.
      DrawZoomed(kTileSetOld, static_cast<float>(p + 100) / 100.0f, 255 - p);
      break;
    case 7:
      DrawTileSet(kTileSetOld);
      DrawZoomed(kTileSetNew, static_cast<float>(355 - p) / 100.0f, p);
      break;
    case 8: DrawSoftWipe(s, state.extent, true, false); break;
    case 9: DrawSoftWipe(s, state.extent, false, false); break;
    case 10: DrawSoftWipe(s, state.extent, true, true); break;
    case 11: DrawSoftWipe(s, state.extent, false, true); break;
    case 12: DrawSpiral(s, false); break;
    case 13: DrawSpiral(s, true); break;
    case 30: DrawWave(elapsed, duration); break;
    case kTransitionRule: DrawRule(p); break;
    case kTransitionStarWipe: DrawStarWipe(elapsed, duration); break;
    default:
      if (kind >= 20 && kind <= 27) DrawPush(kind, s, elapsed, duration);
      break;
  }
}

bool LoadRule(const char* name) {
  // The name is tried as given first, then with each suffix; the first that loads wins. The entry
  // is held in the state until FreeRuleResources releases it.
  static const char* const kSuffixes[] = {"", ".epa", ".tga", ".bmp"};
  for (const char* suffix : kSuffixes) {
    char full[300];
    std::snprintf(full, sizeof full, "%s%s", name, suffix);
    void* pixels = nullptr;
    int32_t w = 0, h = 0, bpp = 0, tc = 0, tw = 0, th = 0;
    GraphicCacheEntry* e = LoadGraphic(0x21, full, &pixels, &w, &h, &bpp, &tc, &tw, &th, 0, 0, nullptr);
    if (e == nullptr) continue;
    state.ruleGraphic = e;
    // The blend reads the rule at the screen's size and row length: a rule image of any
    // other size is laid into a screen-sized copy, its edges repeated, rather than read
    // past its end.
    state.rulePixels.assign(1024 * 640, 0);
    const uint32_t* src = static_cast<const uint32_t*>(pixels);
    if (src != nullptr && w > 0 && h > 0) {
      for (int y = 0; y < 640; ++y) {
        // Clamping the indices repeats the edges: with an 800 x 600 rule, columns 800..1023 read
        // column 799 and rows 600..639 read row 599.
        const uint32_t* row = src + static_cast<size_t>(std::min(y, h - 1)) * static_cast<size_t>(w);
        for (int x = 0; x < 1024; ++x) state.rulePixels[static_cast<size_t>(y) * 1024 + x] = row[std::min(x, w - 1)];
      }
    }
    return true;
  }
  return false;
}

// The vector must already hold 1024 * 640 pixels, since the read writes through its data pointer
// with rows of 4096 bytes.
bool ReadFrameInto(std::vector<uint32_t>* pixels) {
  CaptureBackBuffer();
  return ReadCapturePixels(pixels->data(), 0, 0, 1024, 640, 4096);
}

}  // namespace

TransitionState& GetTransitionState() { return state; }

// MulDiv rounds to the nearest value, so 250 of 1000 gives 64. A transition without duration
// counts as complete.
uint32_t TransitionLevel(int32_t elapsed, int32_t duration) {
  if (duration <= 0) return 255;
  return std::min<uint32_t>(255, static_cast<uint32_t>(MulDiv(255, elapsed, duration)));
}

int32_t TransitionPosition(int32_t extent, int32_t elapsed, int32_t duration) {
  // MulDiv answers -1 for a zero duration, which would put every rectangle off the screen.
  if (duration <= 0) return extent;
  return std::min(extent, MulDiv(extent, elapsed, duration));
}

// Drops the pointers without releasing what they point to; giving the objects back is the work of
// ReleaseTransitionObjects.
void ResetTransitionState() {
  state.kind = 0;
  state.duration = 0;
  state.extent = 0;
  state.colourObject = nullptr;
  state.stars.fill(nullptr);
  state.starSpeed = 0;
  state.ruleGraphic = nullptr;
  for (auto* v : {&state.oldPixels, &state.newPixels, &state.workPixels, &state.rulePixels}) v->clear();
  state.colour = 0xFFFFFF;
}

void ReleaseTransitionObjects() {
  DestroyStars();
  FreeRuleResources();
  DeleteColourObject();
}

void SetTransitionColour(uint32_t colour) { state.colour = colour & 0xFFFFFF; }

int32_t BeginTransition(int32_t type, int32_t duration, int32_t level, int32_t flags) {
  if (!Started()) return 0;
  if (Hooks().addBlockRegion) Hooks().addBlockRegion(level);
  state.kind = static_cast<uint32_t>(type);
  state.duration = duration;
  SetExtent(type, false);
  if (type == static_cast<int32_t>(kTransitionStarWipe)) {
    for (int i = 0; i < kStarObjects; ++i) {
      char name[32];
      if (i == 0) {
        std::snprintf(name, sizeof name, "SYS_STARWIPEB");
      } else {
        std::snprintf(name, sizeof name, "SYS_STARWIPE%02d", i);
      }
      state.stars[static_cast<size_t>(i)] = CreateObjectFromName(name, -1, nullptr, 0, 1, nullptr);
      state.starX[static_cast<size_t>(i)] = kStarBase[i][0];
      state.starY[static_cast<size_t>(i)] = kStarBase[i][1];
    }
    // Covers 1326 pixels over the duration, the same distance as the wipe's seam, so objects and
    // seam keep pace. For 1000 the speed is -1.326 and object 0 goes from 1183 to -143.
    state.starSpeed = duration > 0 ? -(1326.0f / static_cast<float>(duration)) : 0.0f;
  }
  // Drawn as a plain cross-fade from here on, while the capture hook below still receives the
  // original type.
  if (type == static_cast<int32_t>(kTransitionColourCrossFade)) state.kind = 1;
  if (Hooks().captureScreenTiles) Hooks().captureScreenTiles(type);
  // Comes after the object creation and the capture, and before the start time is read.
  if (flags & 2) ResyncFrameClock();
  return GetFrameTime();
}

namespace {

int32_t BeginInOut(uint32_t direction, int32_t type, int32_t duration, uint32_t colour) {
  if (!Started()) return 0;
  // The direction sits in the top bits and the type below, so one value tells UpdateTransition and
  // EndTransition both.
  state.kind = direction | static_cast<uint32_t>(type);
  state.duration = duration;
  if (type == 1) {
    uint32_t id = AddColorObject(0, colour | 0xFF000000u, 33, 0);
    state.colourObject = id != 0 ? FindObjectById(id) : nullptr;
    // A fade in starts with the colour covering the scene, a fade out with it invisible, matching
    // what UpdateTransition sets at level 0.
    if (state.colourObject != nullptr) SetObjectAlpha(state.colourObject, direction == kTransitionIn ? 255 : 0, 0);
  } else {
    SetExtent(type, true);
  }
  return GetFrameTime();
}

}  // namespace

int32_t BeginTransitionIn(int32_t type, int32_t duration, uint32_t colour) {
  return BeginInOut(kTransitionIn, type, duration, colour);
}

int32_t BeginTransitionOut(int32_t type, int32_t duration, uint32_t colour) {
  return BeginInOut(kTransitionOut, type, duration, colour);
}

int32_t BeginRuleTransition(const char* rule, int32_t duration, int32_t flags) {
  if (!Started() || rule == nullptr) return 0;
  // A previous rule's entry and buffers go first, as LoadRule overwrites the pointer.
  FreeRuleResources();
  bool ok = LoadRule(rule);
  if (ok) {
    for (auto* v : {&state.oldPixels, &state.newPixels, &state.workPixels}) v->assign(1024 * 640, 0);
    // The two renders differ in their second argument, and each is read back before the next one
    // replaces it in the back buffer.
    if (Hooks().renderFrame) Hooks().renderFrame(0, 0, 0);
    ReadFrameInto(&state.oldPixels);
    if (Hooks().renderFrame) Hooks().renderFrame(0, 1, 0);
    ReadFrameInto(&state.newPixels);
  }
  if (!ok) {
    FreeRuleResources();
    return 0;
  }
  // Kind and duration change only after the rule has loaded, so a failed call leaves them as they
  // were.
  state.kind = kTransitionRule;
  state.duration = duration;
  if (flags & 2) ResyncFrameClock();
  return GetFrameTime();
}

int UpdateTransition(int32_t start, int32_t now) {
  if (!Started()) return 1;
  const int32_t elapsed = now - start;
  // The comparison is strict, so a frame at exactly the full duration is still drawn, in its final
  // state. A duration of 0 also gets that frame if now equals start.
  if (state.duration < elapsed) return 1;
  const uint32_t kind = state.kind;
  const uint32_t p = TransitionLevel(elapsed, state.duration);
  const uint32_t family = kind & 0xF0000000u;
  if (kind == (kTransitionIn | 1) || kind == (kTransitionOut | 1)) {
    if (state.colourObject != nullptr) {
      SetObjectAlpha(state.colourObject, static_cast<int32_t>(kind == (kTransitionIn | 1) ? 255 - p : p), 0);
    }
    if (Hooks().renderFrame) Hooks().renderFrame(1, 1, 1);
    return 0;
  }
  // A bare direction or no kind at all renders the live scene until the time is up.
  if (kind == kTransitionIn || kind == kTransitionOut || kind == 0) {
    if (Hooks().renderFrame) Hooks().renderFrame(1, 1, 1);
    return 0;
  }
  if (kind == kTransitionPlugin) {
    const EffectPluginHooks& plugin = GetEffectPluginHooks();
    // The plug-in may end the transition before the duration does; without a drawFrame hook it
    // ends at once.
    return plugin.drawFrame ? plugin.drawFrame(start, now) : 1;
  }
  // Answers 0 without drawing, so the caller goes on waiting for kinds that have no picture here.
  if (family == kTransitionIn || family == kTransitionOut || !DrawsFromCaptures(kind)) return 0;
  if (Hooks().beginFrame) Hooks().beginFrame();
  SetBlendState(kBlendKeyTransition);
  DrawCapturedFrame(kind, elapsed, state.duration);
  SetD3DTexture(nullptr);
  if (Hooks().updateCursor) Hooks().updateCursor();
  if (Hooks().endFrame) Hooks().endFrame(1);
  return 0;
}

void EndTransition() {
  if (!Started()) return;
  // Resources go before the scene is composed below, so the stars or the colour object are no
  // longer there for the final frame.
  switch (state.kind) {
    case kTransitionRule: FreeRuleResources(); break;
    case kTransitionStarWipe: DestroyStars(); break;
    case kTransitionPlugin:
      if (GetEffectPluginHooks().end) GetEffectPluginHooks().end();
      break;
    case kTransitionIn | 1:
    case kTransitionOut | 1: DeleteColourObject(); break;
    default: break;
  }
  if (Hooks().updateCursor) Hooks().updateCursor();
  if (Hooks().beginFrame) Hooks().beginFrame();
  if (Hooks().composeScene) Hooks().composeScene(1, 1);
  if (Hooks().endFrame) Hooks().endFrame(1);
  // Cleared last, as the switch above needs the kind; a second call then finds nothing to free and
  // just shows the scene again.
  state.kind = 0;
}

}  // namespace kirto
