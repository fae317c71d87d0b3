/*
 * Owns the Direct3D 9 object and device, and what is built to match them: the back-buffer
 * geometry, the letterbox quads, the scratch textures and the capture surface. StartDirect3D
 * chooses the formats first, because the full-screen path and the mode search both read
 * display_format; it then creates the device, probes it and builds the textures and shaders.
 * ResetDirect3DDevice goes through the same two creation routines, which reset a live device or
 * create one if there is none, and it keeps the formats and TextureMode found at start. All of
 * this state is file-wide and has no lock.
 */
#include "graphics/render/device.h"

#include <algorithm>
#include <array>
#include <new>

#include "graphics/render/graphics_messages.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/render/shaders.h"
#include "graphics/render/textures.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "save/system_file.h"
#include "save/system_settings.h"

namespace kirto {

using namespace platform;

DisplayGeometryRecord DisplayGeometry;
QuadVertex LetterboxBars[4][4];
int32_t TextureMode = 0;
int32_t LineAntialiasOption = 0;
uint8_t PresentParity = 1;
int32_t GraphicsInitFlag = 0;
uint32_t RenderMode = kRenderModeWindowed;
std::vector<SpiralCell> SpiralTable;

namespace {

constexpr int32_t kScreenW = 1024;
constexpr int32_t kScreenH = 640;
constexpr int32_t kScratchSizes[] = {16, 32, 64, 128, 256};
// Must equal the number of entries in kScratchSizes, since the loops over sizes and textures both
// run to it.
constexpr int kScratchCount = 5;

IDirect3D9* direct3d = nullptr;
IDirect3DDevice9* device = nullptr;
HWND device_window = nullptr;
D3DFORMAT display_format = D3DFMT_UNKNOWN;
D3DFORMAT texture_format = D3DFMT_UNKNOWN;
// Stays D3DFMT_UNKNOWN until a capture surface is first built; GetCaptureFormat answers with
// display_format until then.
D3DFORMAT capture_format = D3DFMT_UNKNOWN;
std::array<IDirect3DTexture9*, kScratchCount> scratch_textures{};
IDirect3DSurface9* capture_surface = nullptr;

void ReleaseCaptureSurface() {
  if (capture_surface != nullptr) capture_surface->Release();
  capture_surface = nullptr;
}

// 256 first, 16 last.
void ReleaseScratchTextures() {
  for (int i = kScratchCount - 1; i >= 0; --i) {
    if (scratch_textures[i] != nullptr) scratch_textures[i]->Release();
    // The null marks the slot as empty, which is what makes CreateScratchTextures fill it again.
    scratch_textures[i] = nullptr;
  }
}

void CreateScratchTextures() {
  for (int i = 0; i < kScratchCount; ++i) {
    if (scratch_textures[i] == nullptr) scratch_textures[i] = CreateSquareTexture(kScratchSizes[i], 0);
  }
}

void ReleaseDevice() {
  if (device != nullptr) device->Release();
  device = nullptr;
}

void ReleaseDirect3DObject() {
  if (direct3d != nullptr) direct3d->Release();
  direct3d = nullptr;
}

// The capture surface copies the back buffer, so it takes the back buffer's size and format
// (the display format in full screen, the desktop's windowed, where a 16-bit display format
// would otherwise leave every capture failing).
void CreateBackBufferCapture() {
  // The old surface may have the size or format of the previous back buffer, and overwriting the
  // pointer would leak it.
  ReleaseCaptureSurface();
  // These values stand when the back buffer cannot be read: 1024 x 640 in the display format.
  capture_format = display_format;
  int32_t width = kScreenW, height = kScreenH;
  IDirect3DSurface9* back_buffer = nullptr;
  if (device != nullptr && SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)) &&
      back_buffer != nullptr) {
    D3DSURFACE_DESC desc;
    if (SUCCEEDED(back_buffer->GetDesc(&desc))) {
      capture_format = desc.Format;
      width = static_cast<int32_t>(desc.Width);
      height = static_cast<int32_t>(desc.Height);
    }
    // GetBackBuffer adds a reference, and a back buffer still referenced makes a later Reset fail.
    back_buffer->Release();
  }
  capture_surface = CreateCaptureSurface(width, height, 0);
}

// Resets the live device, or creates one on device_window when there is none. Direct3D 9 refuses a
// Reset while default-pool resources are held, so those have to be released before a call that
// finds a device.
HRESULT CreateOrReset(D3DPRESENT_PARAMETERS* pp) {
  if (device != nullptr) return device->Reset(pp);
  if (direct3d == nullptr) return D3DERR_INVALIDCALL;
  return direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, device_window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, pp, &device);
}

// A failed query leaves the outputs as the caller set them. An empty rectangle is written out but
// still gives false, so CreateFullScreenDevice can ignore the result and test the sizes for being
// above 0.
bool DesktopSize(int32_t* width, int32_t* height) {
  RECT r{};
  if (!GetWindowRect(GetDesktopWindow(), &r)) return false;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return *width > 0 && *height > 0;
}

// Whether a full-screen back buffer of exactly this size can be had: a display mode of
// the display format, or the desktop itself.
bool DisplayCanShow(int32_t width, int32_t height) {
  int32_t dw = 0, dh = 0;
  if (DesktopSize(&dw, &dh) && dw == width && dh == height) return true;
  if (direct3d == nullptr) return false;
  UINT count = direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, display_format);
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode;
    if (SUCCEEDED(direct3d->EnumAdapterModes(D3DADAPTER_DEFAULT, display_format, i, &mode)) &&
        static_cast<int32_t>(mode.Width) == width && static_cast<int32_t>(mode.Height) == height)
      return true;
  }
  return false;
}

// Orders the corners top left, top right, bottom left, bottom right, as a two-triangle strip
// needs. Only the positions are written; SetBarFixedFields supplies the rest.
void SetBar(QuadVertex* bar, float left, float top, float right, float bottom) {
  const float xs[4] = {left, right, left, right};
  const float ys[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    bar[i].x = xs[i];
    bar[i].y = ys[i];
  }
}

// Sets what is the same for every bar: opaque black, and rhw 1 because the positions are already
// in screen space. The texture coordinates can be 0, as the bars are drawn with no texture bound.
void SetBarFixedFields() {
  for (auto& bar : LetterboxBars) {
    for (QuadVertex& v : bar) {
      v.z = 0;
      v.rhw = 1.0f;
      v.diffuse = 0xFF000000u;
      v.specular = 0;
      v.u = v.v = 0;
    }
  }
}

// The bars cover the back buffer outside the picture, one pixel beyond its edges.
void BuildLetterboxBars(const DisplayGeometryRecord& g) {
  // Bars that this geometry does not use shrink to nothing instead of keeping the edges of an
  // earlier mode.
  for (auto& bar : LetterboxBars) SetBar(bar, 0, 0, 0, 0);
  const float w = static_cast<float>(g.width), h = static_cast<float>(g.height);
  // For a scaled 1920 x 1080 buffer the scale is 1.6875, so pw is 1728, ph is 1080 and ox is 96.
  // The side bars then span x from -1 to 96 and from 1824 to 1921.
  const float pw = static_cast<float>(kScreenW) * g.scaleX, ph = static_cast<float>(kScreenH) * g.scaleY;
  const float ox = g.offsetX, oy = g.offsetY;
  int next = 0;
  auto sides = [&] {
    SetBar(LetterboxBars[next++], -1, -1, ox, h + 1);
    SetBar(LetterboxBars[next++], ox + pw, -1, w + 1, h + 1);
  };
  auto ends = [&] {
    SetBar(LetterboxBars[next++], -1, -1, w + 1, oy);
    SetBar(LetterboxBars[next++], -1, oy + ph, w + 1, h + 1);
  };
  if (g.barCount == 4) {
    sides();
    ends();
  } else if (g.barCount == 2) {
    // A scaled picture has a free band on one axis at most, so a positive ox means bars at the
    // sides. On an exact fit such as 2048 x 1280 both offsets are 0, and the end bars cover only
    // the one-pixel margin outside the buffer.
    if (ox > 0) {
      sides();
    } else {
      ends();
    }
  }
}

// ---- The render probe ---------------------------------------------------------------------

constexpr int kProbePixels = 256;

// One probe draw: the texture over the top-left 16 x 16 pixels, texture coordinates from 0
// to (u1, v1).
void ProbeDraw(IDirect3DTexture9* texture, float u1, float v1) {
  // Opens and closes its own scene, and scenes cannot nest, so the caller must not have one open.
  device->BeginScene();
  SetD3DTexture(texture);
  SetBlendState(0);
  device->SetFVF(kQuadVertexFormat);
  QuadVertex quad[4];
  // Direct3D 9 puts pixel centres at whole coordinates. Moving the quad by half a pixel lines up
  // 16 texels with 16 pixels, so the ramp can come back unblended.
  SetQuadRect(quad, -0.5f, -0.5f, 15.5f, 15.5f, 0, 0, u1, v1, 0xFFFFFFFFu);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
  // The texture is unbound here because the callers release it soon after the draw.
  SetD3DTexture(nullptr);
  device->EndScene();
}

// How many of the first 255 ramp pixels came back, ignoring the low bits a 16-bit
// surface could lose.
int ProbeCheck(std::vector<uint32_t>& buffer) {
  // Clears the read-back half so that results of an earlier pass cannot count. Pixels that are not
  // read back stay 0, and under the mask only ramp entries 0 and 1 match that, far below the pass
  // marks.
  std::fill(buffer.begin() + kProbePixels, buffer.end(), 0u);
  CaptureBackBuffer();
  ReadCapturePixels(buffer.data() + kProbePixels, 0, 0, 16, 16, 64);
  int agree = 0;
  for (int i = 0; i < 255; ++i) agree += ((buffer[i] ^ buffer[kProbePixels + i]) & 0x00FCFEFCu) == 0;
  return agree;
}

// Draws the test texture into a render-target texture of that size and that back to the
// back buffer. -1 when the back buffer or the texture cannot be had, else the agreeing count.
int ProbeThroughRenderTarget(IDirect3DTexture9* test_texture, int32_t width, int32_t height, float u1, float v1,
                             std::vector<uint32_t>& buffer) {
  // Fetched first so that the original render target can be put back after the texture has been
  // drawn into.
  IDirect3DSurface9* back_buffer = nullptr;
  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)) || back_buffer == nullptr) return -1;
  IDirect3DTexture9* target = CreateRenderTargetTexture(width, height);
  if (target == nullptr) {
    back_buffer->Release();
    return -1;
  }
  IDirect3DSurface9* level = nullptr;
  if (SUCCEEDED(target->GetSurfaceLevel(0, &level)) && level != nullptr) {
    FillSurface(level, 0);
    device->SetRenderTarget(0, level);
    // The device keeps its own reference to the surface it renders to, so this one can go at once.
    level->Release();
  }
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  ProbeDraw(test_texture, 1, 1);
  // A texture must not be sampled while it is the render target, so the back buffer returns before
  // target is drawn from. ProbeCheck also captures the back buffer.
  device->SetRenderTarget(0, back_buffer);
  back_buffer->Release();
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  ProbeDraw(target, u1, v1);
  target->Release();
  return ProbeCheck(buffer);
}

// Checks that a known ramp survives a direct draw, then a trip through a render-target texture.
// False means that the direct draw failed or a needed resource could not be had. Poor results from
// the render target only lower TextureMode to 0, and the device is still accepted.
bool RunRenderProbe(IDirect3DTexture9* test_texture) {
  std::vector<uint32_t> buffer;
  try {
    // The first 256 entries hold the reference ramp, the second 256 what ProbeCheck reads back.
    buffer.assign(2 * kProbePixels, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Each pixel is an opaque grey equal to its index; entry 128 is 0xFF808080.
  for (uint32_t i = 0; i < 256; ++i) buffer[i] = 0xFF000000u | i * 0x010101u;
  if (!UploadPixelsToTexture(buffer.data(), test_texture, Rect{0, 0, 16, 16}, POINT{0, 0}, 64)) return false;

  ProbeDraw(test_texture, 1, 1);
  if (ProbeCheck(buffer) < 127) return false;

  // 1/64 of 1024 texels is 16, so the second draw shows exactly the 16 x 16 corner that the first
  // one filled.
  int agree = ProbeThroughRenderTarget(test_texture, 1024, 1024, 1.0f / 64, 1.0f / 64, buffer);
  if (agree < 0) return false;
  // More than half of the 255 compared pixels must agree. A pass sets mode 1 even where the
  // capability bits had suggested 0.
  if (agree >= 128) {
    TextureMode = 1;
    return true;
  }
  // TextureMode still holds the guess from the capability bits. A 0 means power-of-two or square
  // textures only, so a 1024 x 640 target is not worth trying.
  if (TextureMode == 0) return true;
  // The height is now 640, so 16 rows are 16/640 of the texture.
  agree = ProbeThroughRenderTarget(test_texture, 1024, 640, 1.0f / 64, 16.0f / 640, buffer);
  if (agree < 0) return false;
  TextureMode = agree >= 128 ? 2 : 0;
  return true;
}

}  // namespace

IDirect3DDevice9* GetD3DDevice() { return device; }
D3DFORMAT GetDisplayFormat() { return display_format; }
D3DFORMAT GetTextureFormat() { return texture_format; }
D3DFORMAT GetCaptureFormat() { return capture_format != D3DFMT_UNKNOWN ? capture_format : display_format; }

// Adds no reference: the texture stays owned here, and the pointer is valid only until the scratch
// textures are released. A size outside the table gives null.
IDirect3DTexture9* GetScratchTexture(int32_t size) {
  for (int i = 0; i < kScratchCount; ++i) {
    if (kScratchSizes[i] == size) return scratch_textures[i];
  }
  return nullptr;
}

IDirect3DSurface9* GetCaptureSurface() { return capture_surface; }

// Works from its arguments alone and leaves emulated for the caller to set. The one-to-one type
// takes neither branch and keeps scale 1, offsets 0 and no bars. A scaled 1920 x 1080 buffer has
// ratios 1.875 and 1.6875; the smaller one wins, giving a 1728 x 1080 picture at x offset 96.
DisplayGeometryRecord ComputeDisplayGeometry(int32_t type, int32_t width, int32_t height) {
  DisplayGeometryRecord g;
  g.width = width;
  g.height = height;
  g.type = type;
  if (type == kDisplayNearestMode || type == kDisplayDesktop) {
    float sx = static_cast<float>(width) / kScreenW;
    float sy = static_cast<float>(height) / kScreenH;
    float s = std::min(sx, sy);
    g.scaleX = g.scaleY = s;
    // The picture fills one axis exactly; only the other has a free band to centre in.
    if (sx <= sy) {
      g.offsetY = (static_cast<float>(height) - kScreenH * s) / 2;
    } else {
      g.offsetX = (static_cast<float>(width) - kScreenW * s) / 2;
    }
    g.barCount = 2;
  } else if (type == kDisplayCentred) {
    // Whole pixels, so that the unscaled picture keeps texels on pixels.
    g.offsetX = static_cast<float>((width - kScreenW) / 2);
    g.offsetY = static_cast<float>((height - kScreenH) / 2);
    // Each axis with a surplus adds a pair of bars: 1920 x 1080 has offsets 448 and 220 and needs
    // four, while 1920 x 640 needs two.
    g.barCount = (width != kScreenW ? 2 : 0) + (height != kScreenH ? 2 : 0);
  }
  return g;
}

// The casts drop fractions. A scaled 1920 x 1080 buffer gives left 96, top 0, right 1824 and
// bottom 1080.
RECT PictureRectOf(const DisplayGeometryRecord& g) {
  float s = g.type == kDisplayCentred ? 1.0f : g.scaleX;
  return RECT{static_cast<LONG>(g.offsetX), static_cast<LONG>(g.offsetY), static_cast<LONG>(g.offsetX + kScreenW * s),
              static_cast<LONG>(g.offsetY + kScreenH * s)};
}

// Walks the 16 x 10 grid of cells, storing the current cell before it steps. The first ring is 16
// cells right, 9 down, 15 left and 8 up, ending at (0, 64); the next begins at (64, 64).
std::vector<SpiralCell> BuildSpiralTable() {
  std::vector<SpiralCell> table(kSpiralCellCount);
  enum { kRight, kDown, kLeft, kUp } direction = kRight;
  int32_t x = 0, y = 0;
  // right and bottom are the last column and row to visit, while left and top lie one cell beyond
  // the last, hence the tests with < on one pair and >= on the other.
  int32_t left = 64, top = 64, right = 960, bottom = 576;
  for (SpiralCell& cell : table) {
    cell = SpiralCell{x, y};
    switch (direction) {
      case kRight:
        if (x < right) {
          x += 64;
        } else {
          direction = kDown;
          // Each turn pulls in the limit of the side just finished, so that the next ring stops
          // one cell sooner. It also makes the first step in the new direction, or the corner
          // would be stored twice.
          top += 64;
          y += 64;
        }
        break;
      case kDown:
        if (y < bottom) {
          y += 64;
        } else {
          direction = kLeft;
          right -= 64;
          x -= 64;
        }
        break;
      case kLeft:
        if (x >= left) {
          x -= 64;
        } else {
          direction = kUp;
          bottom -= 64;
          y -= 64;
        }
        break;
      case kUp:
        if (y >= top) {
          y -= 64;
        } else {
          direction = kRight;
          left += 64;
          x += 64;
        }
        break;
    }
  }
  return table;
}

// Both lists are in order of preference and the first accepted entry wins. The texture check
// depends on the display format, so that one has to be settled first.
HRESULT ChooseDeviceFormats() {
  if (direct3d == nullptr) return kNoDeviceFormat;
  static constexpr D3DFORMAT kDisplayFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
  static constexpr D3DFORMAT kTextureFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                                  D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4,
                                                  D3DFMT_R8G8B8,   D3DFMT_R5G6B5};
  display_format = D3DFMT_UNKNOWN;
  texture_format = D3DFMT_UNKNOWN;
  for (D3DFORMAT f : kDisplayFormats) {
    // The last argument asks about full-screen use, with the same format for display and back
    // buffer.
    if (SUCCEEDED(direct3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, f, f, FALSE))) {
      display_format = f;
      break;
    }
  }
  if (display_format == D3DFMT_UNKNOWN) return kNoDeviceFormat;
  for (D3DFORMAT f : kTextureFormats) {
    if (SUCCEEDED(direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, display_format, 0,
                                              D3DRTYPE_TEXTURE, f))) {
      texture_format = f;
      break;
    }
  }
  return texture_format == D3DFMT_UNKNOWN ? kNoDeviceFormat : D3D_OK;
}

HRESULT CreateWindowedDevice() {
  D3DPRESENT_PARAMETERS pp;
  // In windowed mode, zero sizes take the client area of the window and an unknown format takes
  // that of the desktop.
  pp.BackBufferWidth = 0;
  pp.BackBufferHeight = 0;
  pp.BackBufferFormat = D3DFMT_UNKNOWN;
  // The copy effect leaves the back buffer intact after a present, which the discard effect used
  // in full screen does not promise.
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  HRESULT hr = CreateOrReset(&pp);
  // Drops the Direct3D object as well, which is why ResetDirect3DDevice may have to create it
  // again.
  if (FAILED(hr)) {
    ReleaseCaptureSurface();
    ReleaseDevice();
    ReleaseDirect3DObject();
    return hr;
  }
  // The default record has type -1 and no bars, so nothing of a former full-screen geometry lasts.
  // The sizes are the game's own, not those of the window.
  DisplayGeometry = DisplayGeometryRecord{};
  DisplayGeometry.width = kScreenW;
  DisplayGeometry.height = kScreenH;
  CreateBackBufferCapture();
  // Lifts the cursor clip that a full-screen mode may have set.
  ClipCursor(nullptr);
  return hr;
}

// Picks the back-buffer size from the saved type, falls back to the emulated form when that size
// cannot be had, and publishes the geometry, bars and capture surface only once a device exists.
int CreateFullScreenDevice() {
  int32_t type = GetSystemSettings().fullScreenMode;
  int32_t desktop_w = 0, desktop_h = 0;
  DesktopSize(&desktop_w, &desktop_h);
  int32_t width = kScreenW, height = kScreenH;
  // A saved type whose mode this display cannot give is shown one to one in a 1024 x 640
  // back buffer, which the platform presents scaled to the screen: the setting must never
  // keep the game from starting on another machine.
  bool emulated = false;
  switch (type) {
    case kDisplayOneToOne:
      emulated = !DisplayCanShow(kScreenW, kScreenH);
      break;
    case kDisplayNearestMode: {
      uint32_t w = kScreenW, h = kScreenH;
      // The two values go in as the minimum size and come back as the size of the mode found.
      if (FindDisplayMode(&w, &h)) {
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
      } else {
        emulated = true;
      }
      break;
    }
    case kDisplayDesktop:
      if (desktop_w > 0 && desktop_h > 0) {
        width = desktop_w;
        height = desktop_h;
      } else {
        emulated = true;
      }
      break;
    case kDisplayCentred:
      // This type never scales, so a desktop smaller than the picture on either axis cannot hold
      // it.
      if (desktop_w >= kScreenW && desktop_h >= kScreenH) {
        width = desktop_w;
        height = desktop_h;
      } else {
        emulated = true;
      }
      break;
    default:
      emulated = true;
      break;
  }
  if (emulated) {
    width = kScreenW;
    height = kScreenH;
  }
  // An emulated type is computed as one to one, so it gets no scale, bars or cursor clip, and it
  // takes the first creation path below.
  DisplayGeometryRecord g = ComputeDisplayGeometry(emulated ? kDisplayOneToOne : type, width, height);
  g.emulated = emulated;

  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = static_cast<UINT>(width);
  pp.BackBufferHeight = static_cast<UINT>(height);
  pp.BackBufferFormat = display_format;
  pp.BackBufferCount = 0;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = device_window;
  // An emulated mode is a back buffer of its own size in the full-screen window.
  pp.Windowed = emulated ? TRUE : FALSE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL | D3DPRESENTFLAG_DEVICECLIP;
  pp.FullScreen_RefreshRateInHz = 0;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

  // For these two types a failed reset or creation ends the attempt and drops the Direct3D object
  // too. The desktop-sized types instead answer a failed reset by releasing the device and
  // creating a new one, and they keep the object if that fails.
  if (g.type == kDisplayOneToOne || g.type == kDisplayNearestMode) {
    if (FAILED(CreateOrReset(&pp))) {
      ReleaseDevice();
      ReleaseDirect3DObject();
      return 0;
    }
  } else {
    if (device != nullptr && FAILED(device->Reset(&pp))) ReleaseDevice();
    if (device == nullptr && FAILED(CreateOrReset(&pp))) {
      ReleaseDevice();
      return 0;
    }
  }

  // The clip rectangle is in back-buffer pixels, which serve as screen coordinates here because
  // these back buffers have the size of the display mode.
  if (g.type != kDisplayOneToOne) {
    RECT clip = PictureRectOf(g);
    ClipCursor(&clip);
  }
  if (device != nullptr) device->SetDialogBoxMode(TRUE);
  // Stored only now, so a failed attempt leaves the previous geometry in place.
  DisplayGeometry = g;
  SetBarFixedFields();
  BuildLetterboxBars(g);
  // Has to follow the creation, since it reads size and format from the new back buffer.
  CreateBackBufferCapture();
  return 1;
}

bool FindDisplayMode(uint32_t* width, uint32_t* height) {
  if (direct3d == nullptr || width == nullptr || height == nullptr) return false;
  UINT count = direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, display_format);
  bool found = false;
  D3DDISPLAYMODE best;
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode;
    if (FAILED(direct3d->EnumAdapterModes(D3DADAPTER_DEFAULT, display_format, i, &mode))) continue;
    // The outputs still hold the requested minimum here, so they may be overwritten only after the
    // loop. If no mode fits they are left unchanged.
    if (mode.Width < *width || mode.Height < *height) continue;
    // A mode replaces the best one only if it is no larger on either axis: after 1280 x 720, a
    // 1024 x 768 mode is passed over because it is taller.
    if (!found || (mode.Width <= best.Width && mode.Height <= best.Height)) {
      best = mode;
      found = true;
    }
  }
  if (!found) return false;
  *width = best.Width;
  *height = best.Height;
  return true;
}

int StartDirect3D(HWND window, uint32_t full_screen_bit) {
  device_window = window;
  // Failures at any stage leave through here. The device, object, texture and surface releases
  // skip null pointers, so a half-finished start can be undone in the same way.
  auto fail = [](int result) {
    ReleaseDirect3D();
    ClipCursor(nullptr);
    return result;
  };
  direct3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (direct3d == nullptr) return fail(kStartFailed);
  // Must come before device creation, as the full-screen path uses display_format for its back
  // buffer and its mode search.
  if (ChooseDeviceFormats() != D3D_OK) return fail(kStartFailed);
  if (full_screen_bit) {
    if (CreateFullScreenDevice() != 1) return fail(kStartFailed);
  } else {
    if (CreateWindowedDevice() != D3D_OK) return fail(kStartFailed);
  }
  if (device == nullptr) return fail(kStartFailed);

  LineAntialiasOption = RenderOptionFlags & 1;
  SetBlendState(kBlendKeyReset);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);

  D3DCAPS9 caps;
  // The probe and the render-target modes use textures 1024 wide, so a device with a lower limit
  // is turned down.
  if (FAILED(device->GetDeviceCaps(&caps)) || caps.MaxTextureWidth < 1024 || caps.MaxTextureHeight < 1024)
    return fail(kStartFailed);
  // Only a first guess: it decides whether the probe may try 1024 x 640, and the probe can then
  // change it.
  TextureMode = (caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY)) ? 0 : 1;

  CreateScratchTextures();
  IDirect3DTexture9* test_texture = CreateSquareTexture(16, 1);
  if (test_texture == nullptr) return fail(kStartFailed);
  bool probed = RunRenderProbe(test_texture);
  // Released before the result is looked at, so the failing path does not leave it holding on to
  // the device.
  test_texture->Release();
  if (!probed) return fail(kStartCannotShowGame);

  AssemblePixelShaders();
  PresentParity = 1;
  MappingSuspendCount = 0;
  return kStartOk;
}

int ResetDirect3DDevice() {
  // An earlier failed creation may have dropped the object. The formats chosen at start are still
  // stored and are not chosen again.
  if (direct3d == nullptr) direct3d = Direct3DCreate9(D3D_SDK_VERSION);
  bool ok = false;
  if (direct3d != nullptr) {
    if (GetSystemSettings().configFlags & kConfigFullScreen) {
      ok = CreateFullScreenDevice() == 1;
    } else {
      ok = CreateWindowedDevice() == D3D_OK;
    }
  }
  // After a failure the scratch texture and capture surface getters return null instead of
  // leftovers of the old device.
  if (!ok || device == nullptr) {
    ReleaseScratchTextures();
    ReleaseCaptureSurface();
    return 0;
  }
  // A reset returns the device's render states to their defaults, so they must be set again before
  // anything is drawn.
  SetBlendState(kBlendKeyReset);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  CreateScratchTextures();
  AssemblePixelShaders();
  PresentParity = 1;
  return 1;
}

void ReleaseDeviceResources() {
  ReleasePixelShaders();
  ReleaseScratchTextures();
  ReleaseCaptureSurface();
  ClipCursor(nullptr);
}

// Goes from dependants to owner: resources, then the device, then the Direct3D object. Running it
// twice is harmless to the device and the object, since their pointers are nulled.
int ReleaseDirect3D() {
  ReleaseDeviceResources();
  // The binding cache must not outlive the device it describes.
  SetD3DTexture(nullptr);
  ReleaseDevice();
  ReleaseDirect3DObject();
  return 1;
}

// Must run inside an open scene. Windowed, one-to-one and emulated output all return early, as
// none of them has bars.
void DrawLetterboxBars() {
  if (device == nullptr || !(GetSystemSettings().configFlags & kConfigFullScreen)) return;
  if (DisplayGeometry.type <= kDisplayOneToOne || DisplayGeometry.barCount <= 0) return;
  SetBlendState(kBlendKeyLetterbox);
  SetD3DTexture(nullptr);
  int bars = DisplayGeometry.barCount > 2 ? 4 : 2;
  for (int i = 0; i < bars; ++i) device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, LetterboxBars[i], sizeof(QuadVertex));
}

HRESULT TestDeviceLevel() { return device != nullptr ? device->TestCooperativeLevel() : D3DERR_DEVICENOTRESET; }

HRESULT TestRendererDevice() { return GraphicsInitFlag ? TestDeviceLevel() : D3D_OK; }

}  // namespace kirto
