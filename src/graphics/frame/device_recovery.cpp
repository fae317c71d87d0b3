#include "graphics/frame/device_recovery.h"

#include "graphics/effects/movie.h"
#include "graphics/render/device.h"
#include "graphics/render/render_states.h"
#include "graphics/render/textures.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/screen_tiles.h"
#include "text/glyph_atlas.h"

namespace kirto {

using namespace platform;

namespace {

// Set once the resources are released and cleared when all are back. While it is set an
// unforced recovery resets and restores again without asking the device first: a device
// that was reset but whose restore failed reports itself healthy, and the glyph pages,
// tiles and movies would stay released for good.
bool restore_pending = false;

// The cross-fade binds the old tiles on stage 1; any texture left bound on a stage keeps a
// default-pool reference alive and makes the reset fail.
void UnbindEverything() {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  SetBlendState(kBlendKeyReset);
  SetD3DTexture(nullptr);
  for (DWORD stage = 0; stage < 4; ++stage) d->SetTexture(stage, nullptr);
}

}  // namespace

int RecoverLostDevice(uint8_t force) {
  if (!force && !restore_pending) {
    HRESULT r = TestDeviceLevel();
    if (r == D3DERR_DEVICELOST) return 0;
    if (r == D3D_OK) return 1;
  }
  UnbindEverything();
  PreRestoreAllMovies();
  ReleaseScreenTiles();
  ReleaseCacheTextures();
  ReleaseGlyphAtlasTextures();
  ReleaseDeviceResources();
  restore_pending = true;
  if (!ResetDirect3DDevice()) return 0;
  if (!RestoreCacheTextures()) return 0;
  if (!RestoreGlyphAtlasTextures()) return 0;
  if (!RestoreScreenTiles()) return 0;
  RestoreAllMovies();
  restore_pending = false;
  return 1;
}

int RecoverRenderer(uint8_t force) {
  if (!GraphicsInitFlag) return 1;
  return RecoverLostDevice(force);
}

void ReapplyDisplayMode() {}

bool IsDeviceRestorePending() { return restore_pending; }
void ResetDeviceRecovery() { restore_pending = false; }

}  // namespace kirto
