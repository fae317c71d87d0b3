/*
 * Draws the frame-copy scene, then the live one, and copies each from the back buffer into its own
 * tile set. Effects reach this and the other frame calls through one hook table, where small
 * adapters fix the arguments a hook doesn't pass.
 */
#include "graphics/frame/transition_capture.h"

#include "graphics/frame/frame_composition.h"
#include "graphics/frame/sprite_geometry.h"
#include "graphics/render/device.h"
#include "graphics/scene/effect_frame_hooks.h"
#include "graphics/scene/screen_tiles.h"
#include "ui/cursor.h"
#include "ui/hit_regions.h"

namespace kirto {
namespace {

void CaptureScene(int live, bool asCapture) {
  BeginFrame();
  if (asCapture) {
    ComposeSceneForCapture(live);
  } else {
    ComposeScene(live, 0);
  }
  EndFrame(0);
  // Has to run before the next scene is drawn, since both passes share the back buffer.
  CaptureTileSetFromBackBuffer(live ? kTileSetNew : kTileSetOld);
}

void DrawObjectLive(GraphicObject* object) { DrawObjectDirect3D(object, 1, 1); }

void UpdateCursorIfAny() {
  if (CursorControllerExists()) UpdateCursor();
}

void AddBlockRegion(int32_t level) {
  HitRegion* region = CreateHitRegion(kTransitionBlockPriority, level);
  // The hook returns nothing, so a caller can't tell that no region was made.
  if (region == nullptr) return;
  SetHitRegionKind(region, 2, nullptr);
  SetHitRegionRect(region, Rect{0, 0, 1024, 640}, 0);
  SetHitRegionOwner(region, kTransitionBlockOwnerType, kTransitionBlockOwner);
}

}  // namespace

void CaptureScreenTiles(int32_t type) {
  if (GetD3DDevice() == nullptr) return;
  const bool composed = (type >= 1 && type <= 13) || type == 30 || type == 1001 || type == 1002;
  const bool forCapture = type >= 20 && type <= 27;
  // Type 23 composes both scenes as captures; type 15 fits neither test and leaves both tile sets
  // untouched.
  if (!composed && !forCapture) return;
  CaptureScene(0, forCapture);
  CaptureScene(1, forCapture);
}

void InstallEffectFrameHooks() {
  EffectFrameHooks h;
  h.renderFrame = RenderFrame;
  h.beginFrame = BeginFrame;
  h.endFrame = EndFrame;
  h.composeScene = ComposeScene;
  h.captureScreenTiles = CaptureScreenTiles;
  h.drawObject = DrawObjectLive;
  h.updateCursor = UpdateCursorIfAny;
  h.addBlockRegion = AddBlockRegion;
  SetEffectFrameHooks(h);
}

}  // namespace kirto
