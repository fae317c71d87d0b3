/*
 * Draws a frame as a fixed stack: bands of objects from a display list, with weather, particles,
 * an overlay and glyph layers between them. One index runs through all the bands, so the list has
 * to be in ascending layer order. The layers in between, the menus and the cursor are reached
 * through hooks, and an unset hook is skipped. BeginFrame and an EndFrame variant must enclose the
 * composing; of the routines here only RepaintScreen also presents.
 */
#include "graphics/render/frame_composition.h"

#include <algorithm>

#include "graphics/render/graphics_startup.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/sprite_geometry.h"
#include "graphics/render/textures.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "save/system_settings.h"
#include "text/glyph_atlas.h"

namespace kirto {

using platform::IDirect3DDevice9;

namespace {

FrameLayerHooks hooks;

// One band: objects from *index while their layer is at most `limit` (-1: to the end).
void DrawBand(const ObjectList& list, int32_t* index, int32_t limit, int live, int map, bool forCapture) {
  const int32_t count = std::min(list.count, kObjectListSlots);
  while (*index < count) {
    GraphicObject* o = list.slots[static_cast<size_t>(*index)];
    // Returns without moving the index, so this object becomes the first of the next band.
    if (o != nullptr && limit >= 0 && o->layer > limit) return;
    // Advances before the checks below, so an empty slot or an object barred from captures cannot
    // stall the loop.
    ++*index;
    if (o == nullptr) continue;
    if (forCapture && (o->functionPass & kPassNotCaptured)) continue;
    DrawObjectDirect3D(o, live, map);
  }
}

// A nonzero live draws the live object list, zero the frame copy. With forCapture set, objects
// marked kPassNotCaptured are left out, but the hooks still run.
int Compose(int live, int map, bool forCapture) {
  if (GetD3DDevice() == nullptr) return 0;
  const ObjectList& list = live ? LiveObjectList() : FrameCopyObjectList();
  const int effectsLive = live;
  int32_t i = 0;
  DrawBand(list, &i, kBandBackLimit, live, map, forCapture);
  if (hooks.drawBackWeather) hooks.drawBackWeather(map);
  if (hooks.drawBackParticles) hooks.drawBackParticles(map);
  if (hooks.drawFrameOverlay) hooks.drawFrameOverlay(effectsLive, map);
  DrawBand(list, &i, kBandMiddleLimit, live, map, forCapture);
  if (hooks.drawFrontWeather) hooks.drawFrontWeather(map);
  if (hooks.drawFrontParticles) hooks.drawFrontParticles(map);
  DrawBand(list, &i, kBandSceneLimit, live, map, forCapture);
  if (hooks.drawGlyphLayer) hooks.drawGlyphLayer(0, effectsLive, map);
  DrawBand(list, &i, kBandGlyphLimit, live, map, forCapture);
  if (hooks.drawGlyphLayer) hooks.drawGlyphLayer(1, effectsLive, map);
  // The limit of -1 takes everything left, whatever its layer.
  DrawBand(list, &i, -1, live, map, forCapture);
  // A capture whose filter did not draw would leave the rest of the frame, and every frame
  // after it, in the capture's texture.
  CloseOpenCaptures();
  return 1;
}

}  // namespace

void SetFrameLayerHooks(const FrameLayerHooks& h) { hooks = h; }
const FrameLayerHooks& GetFrameLayerHooks() { return hooks; }

void BeginFrame() {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  d->Clear(0, nullptr, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER, FrameClearColour, 1.0f, 0);
  d->BeginScene();
}

void EndFrame(uint8_t extras) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  if (extras) {
    // The order matters: the bars hide what menus draw outside the picture, and the cursor stays
    // on top of both.
    if (hooks.drawMenus) hooks.drawMenus();
    DrawLetterboxBars();
    if (hooks.drawCursor && hooks.cursorExists && hooks.cursorExists()) hooks.drawCursor();
  }
  // Unbinds the last texture so that none stays bound between frames, when it might be released.
  SetD3DTexture(nullptr);
  d->EndScene();
}

void EndFrameLetterbox() {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  DrawLetterboxBars();
  SetD3DTexture(nullptr);
  d->EndScene();
}

int ComposeScene(int live, int map) { return Compose(live, map, false); }

int ComposeSceneForCapture(int live) { return Compose(live, 0, true); }

// Leaves the scene in the back buffer without menus, bars or cursor, and does not present it.
int DrawSceneForCapture(int live) {
  if (GetD3DDevice() == nullptr) return 0;
  BeginFrame();
  ComposeSceneForCapture(live);
  EndFrame(0);
  return 1;
}

// update does two jobs: it advances the animated parts before drawing, and through EndFrame it
// adds menus, bars and cursor. With 0 the frame is drawn as it stands and without them.
int RenderFrame(uint8_t update, uint8_t live, uint8_t map) {
  if (GetD3DDevice() == nullptr) return 0;
  if (update) {
    if (hooks.advanceAnimations) hooks.advanceAnimations();
    if (hooks.advanceTextReveals) hooks.advanceTextReveals();
    if (hooks.advanceWeather) hooks.advanceWeather();
    if (hooks.advanceParticles) hooks.advanceParticles();
    if (hooks.advanceMenus) hooks.advanceMenus();
    if (hooks.updateCursor && hooks.cursorExists && hooks.cursorExists()) hooks.updateCursor();
  }
  // Set before any drawing, so that the whole frame is drawn under this call's value.
  RasterUpdateFlag = update;
  BeginFrame();
  int r = ComposeScene(live, map);
  EndFrame(update);
  return r;
}

// The range is half open: 10 and 20 draw layers 10 to 19. Each object is tested by itself, so
// unlike the bands this does not depend on the order of the list.
int DrawObjectLayers(int32_t low, int32_t high) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (!GraphicsInitFlag || d == nullptr) return 0;
  d->Clear(0, nullptr, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  d->BeginScene();
  const ObjectList& list = LiveObjectList();
  const int32_t count = std::min(list.count, kObjectListSlots);
  for (int32_t i = 0; i < count; ++i) {
    GraphicObject* o = list.slots[static_cast<size_t>(i)];
    if (o != nullptr && o->layer >= low && o->layer < high) DrawObjectDirect3D(o, 1, 0);
  }
  CloseOpenCaptures();
  SetD3DTexture(nullptr);
  d->EndScene();
  return 1;
}

void RedrawFrame() {
  if (hooks.updateCursor && hooks.cursorExists && hooks.cursorExists()) hooks.updateCursor();
  BeginFrame();
  ComposeScene(1, 1);
  EndFrame(1);
}

int RepaintScreen(const Rect&) {
  if (!GraphicsInitFlag) return 0;
  if (GetSystemSettings().configFlags & kConfigFullScreen) return 1;
  // The frame as it stands, without advancing anything; the script menus are drawn before
  // the scene ends even though no update ran.
  RasterUpdateFlag = 0;
  BeginFrame();
  ComposeScene(1, 1);
  // Called directly because EndFrame(0) leaves out the menus, along with the bars and the cursor.
  if (hooks.drawMenus) hooks.drawMenus();
  EndFrame(0);
  PresentDevice();
  return 1;
}

void RenderNormalFrame() { RenderFrame(1, 1, 1); }

void InstallFrameDrawing() {
  FrameEndHooks h;
  h.renderFrame = RenderNormalFrame;
  h.redrawFrame = RedrawFrame;
  h.cleanGlyphs = CollectDeletedGlyphSprites;
  SetFrameEndHooks(h);
  // SetFrameLayerHooks replaces the whole set, so the current hooks are copied and only one is
  // changed; starting from an empty set would drop those installed elsewhere.
  FrameLayerHooks layers = GetFrameLayerHooks();
  layers.drawGlyphLayer = DrawGlyphLayerD3D;
  SetFrameLayerHooks(layers);
}

}  // namespace kirto
