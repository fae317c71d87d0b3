/*
 * Draws the scene into the back buffer as one pass over the object list, stopping at fixed layer
 * limits so that weather, particles, the overlay and glyphs fall between the objects. Compose does
 * this for the live list or the frame copy, and relies on its caller having begun the scene.
 * BeginFrame and EndFrame bracket it, and EndFrame adds the extras on request. RenderFrame can
 * advance the moving parts first, whereas RedrawFrame and RepaintScreen show the live scene again.
 * RepaintScreen also presents the result; the others leave it in the back buffer.
 */
#include "graphics/frame/frame_composition.h"

#include <algorithm>

#include "graphics/effects/particles.h"
#include "graphics/effects/weather.h"
#include "graphics/frame/frame_end.h"
#include "graphics/frame/sprite_geometry.h"
#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/textures.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/frame_overlay.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "save/system_settings.h"
#include "text/glyph_atlas.h"
#include "text/text_box.h"
#include "ui/cursor.h"
#include "ui/script_menu.h"

namespace kirto {

using platform::IDirect3DDevice9;

namespace {

FrameLayerHooks hooks;

// One band: objects from *index while their layer is at most `limit` (-1: to the end).
void DrawBand(const ObjectList& list, int32_t* index, int32_t limit, int live, int map, bool forCapture) {
  const int32_t count = std::min(list.count, kObjectListSlots);
  while (*index < count) {
    GraphicObject* o = list.slots[static_cast<size_t>(*index)];
    // The index stays on this object, so the next band begins with it. With layers 2, 5 and 40,
    // limit 3 draws the first and stops at index 1, and limit 7 then draws the second. This needs
    // the list in ascending layer order: a low layer behind a high one would be drawn late.
    if (o != nullptr && limit >= 0 && o->layer > limit) return;
    ++*index;
    if (o == nullptr) continue;
    // The index has already moved on, so an object left out here is not met again by the next
    // band.
    if (forCapture && (o->functionPass & kPassNotCaptured)) continue;
    DrawObjectDirect3D(o, live, map);
  }
}

int Compose(int live, int map, bool forCapture) {
  if (GetD3DDevice() == nullptr) return 0;
  const ObjectList& list = live ? LiveObjectList() : FrameCopyObjectList();
  const int effectsLive = live;
  int32_t i = 0;
  DrawBand(list, &i, kBandBackLimit, live, map, forCapture);
  hooks.drawBackWeather(map);
  hooks.drawBackParticles(map);
  hooks.drawFrameOverlay(effectsLive, map);
  DrawBand(list, &i, kBandMiddleLimit, live, map, forCapture);
  hooks.drawFrontWeather(map);
  hooks.drawFrontParticles(map);
  DrawBand(list, &i, kBandSceneLimit, live, map, forCapture);
  hooks.drawGlyphLayer(0, effectsLive, map);
  DrawBand(list, &i, kBandGlyphLimit, live, map, forCapture);
  hooks.drawGlyphLayer(1, effectsLive, map);
  // No limit here: what is left, the layers from 75 up, goes over the second glyph layer.
  DrawBand(list, &i, -1, live, map, forCapture);
  // A capture whose filter did not draw would leave the rest of the frame, and every frame
  // after it, in the capture's texture.
  CloseOpenCaptures();
  return 1;
}

// The cursor follows the pointer once per drawn frame, when the scenario made one.
void UpdateCursorIfAny() {
  if (CursorControllerExists()) UpdateCursor();
}

}  // namespace

void DrawBackWeatherLayers(int map) {
  const auto m = static_cast<uint8_t>(map);
  DrawSnowBack(m);
  DrawRainBack(m);
  DrawFallingSpritesBack(m);
}

void DrawBackParticleLayer(int) { DrawParticleLayer(0); }

void DrawFrameOverlay(int live, int map) {
  for (int i = 0; i < kFrameOverlayObjects; ++i) {
    GraphicObject* o = FrameOverlayObject(i);
    if (o != nullptr) DrawObjectDirect3D(o, live, map);
  }
}

void DrawOverlayLayer(int live, int map) { DrawFrameOverlay(live, map); }

void DrawFrontWeatherLayers(int map) {
  const auto m = static_cast<uint8_t>(map);
  DrawSnowFront(m);
  DrawRainFront(m);
  DrawFallingSpritesFront(m);
}

void DrawFrontParticleLayer(int) { DrawParticleLayer(1); }

void DrawGlyphLayer(int32_t layer, int live, int map) { DrawGlyphLayerD3D(layer, live, map); }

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
  // Menus, bars and cursor come in this order, so the cursor lies on top of the other two.
  if (extras) {
    DrawScriptMenus([](GraphicObject* o) { DrawObjectDirect3D(o, 1, 1); });
    DrawLetterboxBars();
    if (CursorControllerExists()) DrawCursorGraphics([](GraphicObject* o) { DrawObjectDirect3D(o, 1, 1); });
  }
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

// Runs a whole scene with no extras, so menus, bars and cursor stay out of the picture; nothing is
// presented, and the result waits in the back buffer.
int DrawSceneForCapture(int live) {
  if (GetD3DDevice() == nullptr) return 0;
  BeginFrame();
  ComposeSceneForCapture(live);
  EndFrame(0);
  return 1;
}

int RenderFrame(uint8_t update, uint8_t live, uint8_t map) {
  if (GetD3DDevice() == nullptr) return 0;
  if (update) {
    AdvanceAnimations();
    UpdateTextReveals();
    UpdateSnow();
    UpdateRain();
    UpdateFallingSprites();
    UpdateParticleSystem();
    StepScriptMenuSlides();
    UpdateCursorIfAny();
  }
  // DrawRasterWave reads this during the composition, so it must be set first: at 0 the waves are
  // drawn at the phase they last had.
  RasterUpdateFlag = update;
  BeginFrame();
  int r = ComposeScene(live, map);
  EndFrame(update);
  return r;
}

int DrawObjectLayers(int32_t low, int32_t high) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (!GraphicsInitFlag || d == nullptr) return 0;
  d->Clear(0, nullptr, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  d->BeginScene();
  const ObjectList& list = LiveObjectList();
  const int32_t count = std::min(list.count, kObjectListSlots);
  for (int32_t i = 0; i < count; ++i) {
    GraphicObject* o = list.slots[static_cast<size_t>(i)];
    // The range is half open: 10 and 20 draw layers 10 to 19. The scan passes over the others
    // instead of stopping.
    if (o != nullptr && o->layer >= low && o->layer < high) DrawObjectDirect3D(o, 1, 0);
  }
  // A range can take in a capture but not its filter; closing it before the scene ends gives the
  // drawing back to the back buffer.
  CloseOpenCaptures();
  SetD3DTexture(nullptr);
  d->EndScene();
  return 1;
}

void RedrawFrame() {
  UpdateCursorIfAny();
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
  DrawScriptMenus([](GraphicObject* o) { DrawObjectDirect3D(o, 1, 1); });
  EndFrame(0);
  PresentDevice();
  return 1;
}

void RenderNormalFrame() { RenderFrame(1, 1, 1); }

void InstallFrameDrawing() {
  FrameEndHooks h;
  h.renderFrame = RenderNormalFrame;
  h.redrawFrame = RedrawFrame;
  SetFrameEndHooks(h);
}

}  // namespace kirto
