// The graphics device: StartDirect3D creates the Direct3D object and device for the window
// or the full screen, probes what the device can do with render-target textures, creates
// the scratch textures, the capture surface and the pixel shaders; ReleaseDirect3D undoes
// it. The device routines also serve the device reset after a loss and the switch between
// window and full screen. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry.h"
#include "graphics/render/quad_vertex.h"
#include "platform/gfx/d3d9.h"
#include "platform/types.h"

namespace kirto {

// RenderMode: windowed, or bit 31 for full screen.
constexpr uint32_t kRenderModeWindowed = 1;
constexpr uint32_t kRenderModeFullScreen = 0x80000001u;
constexpr uint32_t kRenderModeFullScreenBit = 0x80000000u;

// StartDirect3D results.
constexpr int kStartOk = 0;
constexpr int kStartCannotShowGame = 1;  // the device works but fails the render probe
constexpr int kStartFailed = 2;          // no message

// ChooseDeviceFormats' failure when no format fits.
constexpr platform::HRESULT kNoDeviceFormat = static_cast<platform::HRESULT>(0x88760818);

// The full-screen display types (FullScreenMode).
constexpr int32_t kDisplayOneToOne = 0;     // a 1024 x 640 back buffer
constexpr int32_t kDisplayNearestMode = 1;  // the smallest display mode of at least 1024 x 640, scaled
constexpr int32_t kDisplayDesktop = 2;      // the desktop size, scaled
constexpr int32_t kDisplayCentred = 3;      // the desktop size, unscaled and centred

struct DisplayGeometryRecord {
  int32_t width = 0;  // the back buffer
  int32_t height = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float offsetX = 0;
  float offsetY = 0;
  int32_t barCount = 0;  // 0, 2 or 4
  // The display type the geometry was built for, -1 while the device is windowed.
  int32_t type = -1;
  // The type's own mode could not be had from the display: the device got the nearest
  // back buffer it can show (1024 x 640), presented scaled to the screen by the platform.
  bool emulated = false;
};

struct SpiralCell {
  int32_t x = 0;
  int32_t y = 0;
};
constexpr int32_t kSpiralCellCount = 160;

extern DisplayGeometryRecord DisplayGeometry;
// Black quads outside the picture in full screen, four vertices each.
extern QuadVertex LetterboxBars[4][4];
// Render-target texture support found by the probe: 0 none usable, 1 1024 x 1024,
// 2 1024 x 640.
extern int32_t TextureMode;
// The anti-aliased-line render state, from the render options at device start.
extern int32_t LineAntialiasOption;
// 1 at device start, inverted by every present.
extern uint8_t PresentParity;
// 1 between StartupGraphics and ShutdownGraphics.
extern int32_t GraphicsInitFlag;
extern uint32_t RenderMode;
// The 64 x 64 cells of the screen, clockwise from the outside in; empty when it could not
// be allocated.
extern std::vector<SpiralCell> SpiralTable;

// The device and what ChooseDeviceFormats chose; null / D3DFMT_UNKNOWN without a device.
platform::IDirect3DDevice9* GetD3DDevice();
platform::D3DFORMAT GetDisplayFormat();
platform::D3DFORMAT GetTextureFormat();
// The format of the back buffer, which captures copy: the display format in full screen,
// the desktop's windowed.
platform::D3DFORMAT GetCaptureFormat();
// The system-memory scratch texture of that size (16, 32, 64, 128 or 256), or null.
platform::IDirect3DTexture9* GetScratchTexture(int32_t size);
platform::IDirect3DSurface9* GetCaptureSurface();

// kStartOk, kStartCannotShowGame (the caller shows the message) or kStartFailed.
int StartDirect3D(platform::HWND window, uint32_t full_screen_bit);
platform::HRESULT ChooseDeviceFormats();
// A Direct3D result; only 0 is success.
platform::HRESULT CreateWindowedDevice();
// 1 ok, 0 failed.
int CreateFullScreenDevice();
// True when the adapter has a display mode of at least *width x *height; the smallest such
// mode is written back.
bool FindDisplayMode(uint32_t* width, uint32_t* height);
// The device reset (or re-created) for the current full-screen setting; 1 ok, 0 failed.
int ResetDirect3DDevice();
// What a reset would lose that the device module owns: shaders, scratch textures, the
// capture surface (and the cursor clip).
void ReleaseDeviceResources();
// Everything of the device module, then the device and the Direct3D object; 1.
int ReleaseDirect3D();
// The letterbox bars at the end of a frame, in full screen only.
void DrawLetterboxBars();

// The geometry of a display type on a back buffer of that size (the bars included), as the
// full-screen device start builds it.
DisplayGeometryRecord ComputeDisplayGeometry(int32_t type, int32_t width, int32_t height);
// The picture's rectangle in back-buffer pixels (the cursor is clipped to it in types 1-3).
platform::RECT PictureRectOf(const DisplayGeometryRecord& geometry);
// The spiral of the 160 cells.
std::vector<SpiralCell> BuildSpiralTable();

// The device hooks of the window code: the device's cooperative level
// (D3DERR_DEVICENOTRESET without a device), and that only once the graphics have started
// (else 0).
platform::HRESULT TestDeviceLevel();
platform::HRESULT TestRendererDevice();

}  // namespace kirto
