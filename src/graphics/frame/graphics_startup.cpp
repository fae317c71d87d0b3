#include "graphics/frame/graphics_startup.h"

#include <new>

#include "graphics/effects/effect_plugins.h"
#include "graphics/effects/movie_object.h"
#include "graphics/effects/particle_camera_motion.h"
#include "graphics/effects/particles.h"
#include "graphics/frame/device_recovery.h"
#include "graphics/frame/frame_composition.h"
#include "graphics/frame/frame_end.h"
#include "graphics/frame/render_thumbnail.h"
#include "graphics/frame/transition_capture.h"
#include "graphics/render/device.h"
#include "graphics/render/graphics_messages.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/textures.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/effect_frame_hooks.h"
#include "graphics/scene/frame_overlay.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/image_buffer.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/screen_tiles.h"
#include "platform/dialog.h"
#include "save/system_file.h"
#include "save/system_settings.h"
#include "sound/sound_thread.h"
#include "text/glyph_atlas.h"
#include "ui/button_set.h"
#include "ui/slider.h"

namespace kirto {

using namespace platform;

namespace {

// ---- The graphic cache's texture hooks -------------------------------------------------------

CacheTexture HookCreateSquareTexture(int32_t size) { return CreateSquareTexture(size, 1); }

CacheTexture HookCreateRenderTargetTexture(int32_t width, int32_t height) {
  return CreateRenderTargetTexture(width, height);
}

int HookUploadPixels(const uint32_t* pixels, CacheTexture texture, const Rect& source, int32_t source_row_bytes) {
  return UploadPixelsToTexture(pixels, static_cast<IDirect3DTexture9*>(texture), source, POINT{0, 0},
                               source_row_bytes);
}

void HookReleaseTexture(CacheTexture texture) {
  if (texture != nullptr) static_cast<IDirect3DTexture9*>(texture)->Release();
}

int32_t HookTextureMode() { return GetD3DDevice() != nullptr ? TextureMode : -1; }

void InstallGraphicTextureHooks() {
  GraphicTextureHooks hooks;
  hooks.createSquareTexture = HookCreateSquareTexture;
  hooks.createRenderTargetTexture = HookCreateRenderTargetTexture;
  hooks.uploadPixels = HookUploadPixels;
  hooks.releaseTexture = HookReleaseTexture;
  hooks.textureMode = HookTextureMode;
  SetGraphicTextureHooks(hooks);
}

// The 1024 x 640 back buffer as 32-bit pixels (the screen-capture objects).
bool ReadBackBufferPixels(uint32_t* pixels) {
  CaptureBackBuffer();
  return ReadCapturePixels(pixels, 0, 0, 1024, 640, 1024 * 4);
}

// The first frame is the empty scene: the cleared picture and, in full screen, the bars.
void DrawFirstFrame(HWND window) {
  IDirect3DDevice9* device = GetD3DDevice();
  if (device == nullptr) return;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, FrameClearColour, 1.0f, 0);
  device->BeginScene();
  DrawLetterboxBars();
  SetD3DTexture(nullptr);
  device->EndScene();
  PresentFrame(window);
}

// Motions and animations sit below the sound thread and the particle cameras: they reach
// them through these.
void InstallAnimationSounds() {
  MotionHooks motion;
  motion.playSoundEffect = [](int32_t id) { PlaySoundEffect(id, 0); };
  motion.removeButtonBySprite = [](void* set, GraphicObject* object) {
    static_cast<CButton*>(set)->RemoveButtonBySprite(object);
  };
  SetMotionHooks(motion);
  InstallParticleCameraMotions();
  AnmHooks anm;
  anm.playSoundEffect = [](const char* name, int32_t group) {
    int32_t id = LoadSoundEffect(name, -1, 3, group);
    if (id >= 0) PlaySoundEffect(id, 0);
  };
  anm.playVoice = [](const char* name) { PlayVoice(name, 3, -2, GetSystemSettings().voiceVolume); };
  // Each owner answers only for controls of its own.
  anm.reportControlState = [](int32_t kind, void* control, int32_t index) {
    ReportButtonStateAnim(kind, control, index);
    ReportScrollBarStateAnim(kind, control, index);
  };
  SetAnmHooks(anm);
}

}  // namespace

int StartupGraphics(HWND window, const char* caption, uint32_t mode) {
  if (GraphicsInitFlag) ShutdownGraphics();
  int r = StartDirect3D(window, mode & kRenderModeFullScreenBit);
  if (r == kStartCannotShowGame) {
    MessageBox(window, kMessageDeviceCannotShowGame, caption != nullptr ? caption : "", MB_OK);
    return 0;
  }
  if (r != kStartOk) return 0;
  ResetDeviceRecovery();
  InstallGraphicTextureHooks();
  InstallImageBufferTextHooks();
  // The worker only paints image buffers: one that cannot be started leaves their jobs
  // undone, and the game goes on.
  StartGraphicsWorker();
  InitGraphicManager();
  InitQuadTemplate();
  ObjectHooks object_hooks = GetObjectHooks();
  object_hooks.textures = true;
  object_hooks.readBackBuffer = ReadBackBufferPixels;
  InstallMotionObjectHooks(object_hooks);
  InstallAnmObjectHooks(object_hooks);
  InstallMovieObjectHooks(object_hooks);
  SetObjectHooks(object_hooks);
  InstallAnimationSounds();
  InitObjectList();
  FreeParticleSystem();
  InitImageBuffers();
  const int32_t no_overlay[kFrameOverlayObjects] = {};
  const char* const no_overlay_names[kFrameOverlayObjects] = {};
  SetFrameOverlayGraphics(no_overlay, no_overlay_names);
  ResetBusyCount();
  ClearScreenBusy();
  InstallFrameDrawing();
  InstallEffectFrameHooks();
  ClearEffectPlugins();

  GraphicsInitFlag = 1;
  RenderMode = mode;

  try {
    SpiralTable = BuildSpiralTable();
  } catch (const std::bad_alloc&) {
    SpiralTable.clear();
  }
  // A tile set that cannot be made leaves the effects drawing nothing; the game goes on.
  CreateScreenTiles();

  DrawFirstFrame(window);
  return 1;
}

void ShutdownGraphics() {
  if (!GraphicsInitFlag) return;
  // Objects hold graphics and capture targets: they go before the cache and the device.
  ReleaseTransitionResources();
  SetEffectFrameHooks(EffectFrameHooks{});
  ClearFrameOverlay();
  // The emitters hold unlisted objects.
  ReleaseParticleSystem();
  // Buffers hold graphics and the worker paints them: both end before the objects and
  // the cache.
  FreeAllImageBuffers();
  StopGraphicsWorker();
  ShutdownObjectList();
  FreeAnimationRunList();
  // The glyph pages are device textures too (a second shutdown of the atlas does nothing).
  ShutdownGlyphD3D();
  SetFrameEndHooks(FrameEndHooks{});
  // Graphics still held at this point keep their pixels but give their textures back:
  // nothing of the device may outlive it.
  ReleaseCacheTextures();
  ShutdownGraphicManager();
  SetGraphicTextureHooks(GraphicTextureHooks{});
  ReleaseDirect3D();
  SpiralTable.clear();
  SpiralTable.shrink_to_fit();
  GraphicsInitFlag = 0;
}

}  // namespace kirto
