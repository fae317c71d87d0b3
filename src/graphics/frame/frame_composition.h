// One frame: the scene's moving parts advanced, the graphic objects drawn in their layer
// bands with the weather, particle, overlay and glyph layers between them, the extras
// drawn over everything, and the back buffer presented when the main loop says the frame
// is due. Also the layer-range draw of the script and the window-paint repaint. Main
// thread only; without a device every entry returns at once (0).
#pragma once

#include <cstdint>

#include "common/geometry.h"

namespace kirto {

// The inclusive upper layers of the object bands.
constexpr int32_t kBandBackLimit = 3;
constexpr int32_t kBandMiddleLimit = 7;
constexpr int32_t kBandSceneLimit = 34;
constexpr int32_t kBandGlyphLimit = 74;

// The effect layers between the object bands, as their modules draw them.
void DrawBackWeatherLayers(int map);  // snow, rain and falling sprites
void DrawBackParticleLayer(int map);
// The window-frame overlay's objects 0-3 in order, when it is active.
void DrawFrameOverlay(int live, int map);
void DrawOverlayLayer(int live, int map);
void DrawFrontWeatherLayers(int map);
void DrawFrontParticleLayer(int map);
void DrawGlyphLayer(int32_t layer, int live, int map);

// The effect layers a composition draws between the bands. Each member is the layer's own
// draw above unless a test puts an observer in its place, to see where the layers fall;
// none is ever null.
struct FrameLayerHooks {
  void (*drawBackWeather)(int map) = DrawBackWeatherLayers;
  void (*drawBackParticles)(int map) = DrawBackParticleLayer;
  void (*drawFrameOverlay)(int live, int map) = DrawOverlayLayer;
  void (*drawFrontWeather)(int map) = DrawFrontWeatherLayers;
  void (*drawFrontParticles)(int map) = DrawFrontParticleLayer;
  void (*drawGlyphLayer)(int32_t layer, int live, int map) = DrawGlyphLayer;
};
void SetFrameLayerHooks(const FrameLayerHooks& hooks);
const FrameLayerHooks& GetFrameLayerHooks();

// One complete frame into the back buffer; the composition's result (1), 0 without a device.
int RenderFrame(uint8_t update, uint8_t live, uint8_t map);
void BeginFrame();
// With extras: menus, letterbox bars and the cursor graphics; then EndScene.
void EndFrame(uint8_t extras);
void EndFrameLetterbox();
// The object list (live or the frame copy) with the effect layers between the bands.
int ComposeScene(int live, int map);
// Unmapped, without the objects kept out of captures.
int ComposeSceneForCapture(int live);
int DrawSceneForCapture(int live);
// The live objects with low <= layer < high, unmapped, without effects; 1 (0 before the
// graphics start).
int DrawObjectLayers(int32_t low, int32_t high);
// The live scene without advancing anything.
void RedrawFrame();
// The window-paint handler: windowed, the live frame drawn and shown; in full screen
// nothing. 1, or 0 before the graphics start.
int RepaintScreen(const Rect& rect);

// The normal frame of the frame step (update, live list, mapped), and the installation of
// the frame ends' draw hooks into the object deletion module.
void RenderNormalFrame();
void InstallFrameDrawing();

}  // namespace kirto
