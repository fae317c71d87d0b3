#include "graphics/frame/graphics_startup.h"

#include <new>

#include "graphics/frame/frame_composition.h"
#include "graphics/render/device.h"
#include "graphics/render/graphics_messages.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/textures.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_list.h"
#include "platform/dialog.h"
#include "text/glyph_atlas.h"
#include "graphics/frame/frame_end.h"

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

}  // namespace

int StartupGraphics(HWND window, const char* caption, uint32_t mode) {
  if (GraphicsInitFlag) ShutdownGraphics();
  int r = StartDirect3D(window, mode & kRenderModeFullScreenBit);
  if (r == kStartCannotShowGame) {
    MessageBox(window, kMessageDeviceCannotShowGame, caption != nullptr ? caption : "", MB_OK);
    return 0;
  }
  if (r != kStartOk) return 0;
  InstallGraphicTextureHooks();
  InitGraphicManager();
  InitQuadTemplate();
  ObjectHooks object_hooks = GetObjectHooks();
  object_hooks.textures = true;
  object_hooks.readBackBuffer = ReadBackBufferPixels;
  SetObjectHooks(object_hooks);
  InitObjectList();
  ResetBusyCount();
  ClearScreenBusy();
  InstallFrameDrawing();

  GraphicsInitFlag = 1;
  RenderMode = mode;

  try {
    SpiralTable = BuildSpiralTable();
  } catch (const std::bad_alloc&) {
    SpiralTable.clear();
  }

  DrawFirstFrame(window);
  return 1;
}

void ShutdownGraphics() {
  if (!GraphicsInitFlag) return;
  // Objects hold graphics and capture targets: they go before the cache and the device.
  ShutdownObjectList();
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
