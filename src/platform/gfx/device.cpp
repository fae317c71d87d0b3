// The Direct3D object and the device: state, resources, copies, drawing and presentation.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/formats.h"
#include "platform/gfx/frame_record.h"
#include "platform/gfx/gfx_test.h"
#include "platform/gfx/hooks.h"
#include "platform/gfx/pipeline.h"
#include "platform/gfx/png.h"
#include "platform/gfx/present.h"
#include "platform/gfx/raster.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/shader.h"
#include "platform/test_hooks.h"
#include "platform/window.h"

namespace kirto::platform {

namespace {

using gfx::DeviceShared;
using gfx::PixelShader;
using gfx::Surface;
using gfx::SurfaceKind;
using gfx::Texture;

// These counts size the state arrays below, and the state setters and getters refuse an index at
// or past them. Eight stages of stage states are kept, though a draw reads just the first
// gfx::kStages of them.
constexpr int kRenderStates = 256;
constexpr int kStageCount = 8;
constexpr int kStageStateTypes = 33;
constexpr int kSamplerCount = 16;
constexpr int kSamplerStateTypes = 14;
// The limit holds whatever the caps say. 16384 by 16384 is 268,435,456 pixels, so a pixel count
// still fits a 32-bit int.
constexpr UINT kMaxSurfaceSize = 16384;
constexpr UINT kMaxPrimitives = 1u << 20;
constexpr size_t kMaxShaderTokens = 1024;

// ---- The call recorder -----------------------------------------------------------------

// What the rasterizer reads of a bound texture: its pixels settled, and the tables of its
// opaque runs and coverage where the blend can use them.
gfx::TextureView ViewOf(Surface& l, bool alpha_shader) {
  l.Settle();  // a render target drawn into after a clear
  // The view is built from a pointer into the surface's own pixels, not a copy, so the surface has
  // to stay alive and unwritten until the draw that uses the view is done. Settling comes first
  // because the pixels behind the pointer may still lack a kept-back clear.
  gfx::TextureView view{l.argb.data(), l.width, l.height, l.Opaque(), l.write_serial};
  // The tables are fetched by need: the four-texture shader gets the alphas alone, other draws get
  // the run and coverage tables, and an opaque texture outside that shader gets none.
  if (alpha_shader) view.alphas = l.Alphas();
  if (!alpha_shader && !view.opaque) {
    view.opaque_runs = l.OpaqueRuns();
    view.coverage = l.Coverage();
    // A picture's tile, which changes seldom (not a coverage page, which takes glyph after
    // glyph, nor a render target, drawn into every frame).
    if (view.coverage == nullptr && !l.IsRenderTarget()) view.visible_spans = l.VisibleSpans();
  }
  return view;
}

std::string Num(uint64_t v) { return std::to_string(v); }
// Fixed at eight digits so that recorded calls compare as text: 255 becomes 0x000000FF.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}
std::string Flt(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
  return b;
}
std::string Ref(const IUnknown* p) { return gfxtest::NameOf(p); }
std::string RectText(const RECT* r) {
  if (r == nullptr) return "null";
  return "[" + std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
         std::to_string(r->bottom) + "]";
}

// Joins the arguments with commas through a fold over the pack: a name with "1" and "null" gives
// name(1, null), and a name alone gives name(). The arguments must already be text, hence Num,
// Hex, Flt, Ref and RectText.
template <typename... Args>
void Log(const char* name, const Args&... args) {
  std::string text = name;
  text += '(';
  bool first = true;
  ((text += (first ? "" : ", "), text += args, first = false), ...);
  text += ')';
  gfx::Record(std::move(text));
}
// A macro rather than a function, so that the argument texts are built inside the test. With the
// recorder off, a call costs one check and no string is made.
#define RECORD(...)                         \
  do {                                      \
    if (gfx::Recording()) Log(__VA_ARGS__); \
  } while (0)

bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT f) { return std::find(list.begin(), list.end(), f) != list.end(); }

// v & (v - 1) clears the lowest set bit, so a power of two leaves nothing: 64 & 63 is 0, while 96
// & 95 is 64. Zero would pass that test and is refused by hand.
bool IsPow2(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Right and bottom are exclusive, so a rectangle may end exactly at the width and height. Empty
// and inverted rectangles are refused, which lets callers assume at least one pixel.
bool RectInside(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

// The desktop's format, and what a windowed back buffer of unknown format becomes.
constexpr D3DFORMAT kDesktopFormat = D3DFMT_X8R8G8B8;

// The two outputs are written before the final test, so after a false return they may hold zero
// sizes and must not be used.
bool DesktopSize(UINT* w, UINT* h) {
  RECT r{};
  if (!GetWindowRect(GetDesktopWindow(), &r)) return false;
  *w = static_cast<UINT>(std::max<LONG>(0, r.right - r.left));
  *h = static_cast<UINT>(std::max<LONG>(0, r.bottom - r.top));
  return *w > 0 && *h > 0;
}

// Checks presentation parameters and fills in what a windowed device leaves open.
HRESULT ResolveParams(D3DPRESENT_PARAMETERS* pp, HWND focus) {
  if (pp == nullptr) return D3DERR_INVALIDCALL;
  const auto& knobs = gfxtest::Knobs();
  // The presentation window wins over the focus window; either may be null, which matters here
  // just when a windowed size has to be taken from it.
  HWND window = pp->hDeviceWindow != nullptr ? pp->hDeviceWindow : focus;
  UINT w = pp->BackBufferWidth, h = pp->BackBufferHeight;
  D3DFORMAT f = pp->BackBufferFormat;
  if (pp->Windowed) {
    // Width and height are filled in separately, so a caller may fix one and leave the other at 0.
    // An 800 by 0 request over a 640 by 480 client area becomes 800 by 480. An empty client area
    // gives 1, so the back buffer has at least one pixel.
    if (w == 0 || h == 0) {
      RECT r{};
      if (window == nullptr || !GetClientRect(window, &r)) return D3DERR_INVALIDCALL;
      if (w == 0) w = static_cast<UINT>(std::max<LONG>(1, r.right - r.left));
      if (h == 0) h = static_cast<UINT>(std::max<LONG>(1, r.bottom - r.top));
    }
    if (f == D3DFMT_UNKNOWN) f = kDesktopFormat;
    // A windowed back buffer may carry alpha or use the desktop's format even where the display
    // format list names neither.
    if (f != D3DFMT_A8R8G8B8 && !Contains(knobs.display_formats, f) && f != kDesktopFormat) return D3DERR_INVALIDCALL;
  } else {
    if (w == 0 || h == 0 || !Contains(knobs.display_formats, f)) return D3DERR_INVALIDCALL;
    // A full-screen size must be a display mode, or the desktop itself.
    bool found = false;
    // The refresh rate takes no part in the match. The desktop is measured below just when no
    // listed mode fits.
    for (const auto& m : gfx::DisplayModes()) found = found || (m.width == w && m.height == h);
    UINT dw = 0, dh = 0;
    if (!found && !(DesktopSize(&dw, &dh) && dw == w && dh == h)) return D3DERR_INVALIDCALL;
  }
  if (w > kMaxSurfaceSize || h > kMaxSurfaceSize || gfx::BytesPerPixel(f) == 0) return D3DERR_INVALIDCALL;
  // The caller's structure is written after the last check, so a refused call leaves it as it was.
  // On success the caller reads the resolved size and format back from it.
  pp->BackBufferWidth = w;
  pp->BackBufferHeight = h;
  pp->BackBufferFormat = f;
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  return D3D_OK;
}

// ---- The device ----------------------------------------------------------------------------

class Device final : public IDirect3DDevice9 {
 public:
  // Builds the device without pixels or default states: Start must succeed before any other call,
  // as it allocates the back buffer and binds the render target. The state in shared_ is handed to
  // the resources made here, and comparing it is how Own tells this device's resources from
  // another's.
  Device(HWND focus, const D3DPRESENT_PARAMETERS& pp) : shared_(std::make_shared<DeviceShared>()), focus_(focus) {
    hooks_ = gfx::ReadFrameHooks();
    params_ = pp;
    back_buffer_ = new Surface(shared_, SurfaceKind::kBackBuffer, pp.BackBufferFormat, D3DPOOL_DEFAULT,
                               D3DUSAGE_RENDERTARGET);
    // The device owns this surface outside its reference count. The count stands for references
    // held by callers, which is what lets Reset demand that it be zero.
    back_buffer_->device_owned = true;
    shared_->device = this;
    // Through this hook a change to a resource can first bring out the recorded draws that read
    // it. The destructor takes it away before it releases anything.
    shared_->before_change = &BeforeChangeHook;
  }

  // False when the back buffer cannot be had.
  bool Start() {
    // On failure the states stay unset and target_ stays null; the destructor allows for that, so
    // the caller can simply release the device.
    if (!back_buffer_->Allocate(static_cast<int>(params_.BackBufferWidth), static_cast<int>(params_.BackBufferHeight)))
      return false;
    ResetStates();
    return true;
  }

  ULONG AddRef() override { return ++refs_; }

  ULONG Release() override {
    if (refs_ == 0) return 0;
    // The new count is taken into a local because the object may be gone by the return.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT TestCooperativeLevel() override {
    RECORD("TestCooperativeLevel");
    switch (loss_) {
      case Loss::kLost:
        // The loss is reported once, then the device asks for a reset. After a loss, three calls
        // in a row give D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET and D3DERR_DEVICENOTRESET again,
        // until Reset succeeds.
        loss_ = Loss::kNotReset;
        return D3DERR_DEVICELOST;
      case Loss::kNotReset:
        return D3DERR_DEVICENOTRESET;
      default:
        return D3D_OK;
    }
  }

  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    *caps = gfxtest::Knobs().caps;
    return D3D_OK;
  }

  HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override {
    RECORD("Reset");
    // A lost device has to be polled through TestCooperativeLevel first, which moves it on to the
    // state in which a reset is accepted.
    if (loss_ == Loss::kLost) return D3DERR_DEVICELOST;
    // The recorded draws are brought out while the back buffer still has the size and format they
    // were recorded for, and while the textures and shader they point to are still bound.
    Flush();
    HRESULT hr = ResolveParams(pp, focus_);
    // A default-pool resource still alive (bound to a stage or not) or a back-buffer
    // reference held outside makes the reset fail; the device then waits for another.
    if (SUCCEEDED(hr) && (shared_->live_default_pool > 0 || back_buffer_->refs > 0)) hr = D3DERR_INVALIDCALL;
    // Asked last, so a reset already refused for its parameters or for living resources does not
    // consult the failure switch.
    if (SUCCEEDED(hr) && gfx::NextDeviceCallFails()) hr = D3DERR_NOTAVAILABLE;
    if (SUCCEEDED(hr)) {
      back_buffer_->format = pp->BackBufferFormat;
      if (!back_buffer_->Allocate(static_cast<int>(pp->BackBufferWidth), static_cast<int>(pp->BackBufferHeight)))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    }
    // Any failure from here on leaves the device waiting for another reset, even if it was working
    // before the call: Present then returns D3DERR_DEVICELOST until a reset succeeds.
    if (FAILED(hr)) {
      loss_ = Loss::kNotReset;
      return hr;
    }
    // Stored before ResetStates, which reads the depth-stencil flag from it. ResetStates also
    // unbinds the textures and the shader and puts the back buffer back as the target.
    params_ = *pp;
    ResetStates();
    // The buffer was allocated anew, so the last recorded picture no longer describes its pixels,
    // and its full height is due to be shown.
    WroteBackBuffer();
    in_scene_ = false;
    loss_ = Loss::kNone;
    return D3D_OK;
  }

  HRESULT Present(const RECT* src, const RECT* dst, HWND override_window, const void*) override {
    RECORD("Present", RectText(src), RectText(dst));
    if (in_scene_) return D3DERR_INVALIDCALL;
    // Both loss states give the same answer here; TestCooperativeLevel is what tells them apart.
    if (loss_ != Loss::kNone) return D3DERR_DEVICELOST;
    // The order matters: the flush rasterizes the recorded frame, the count names it, and settling
    // writes out a kept-back clear before the pixels are read for the dump or the window.
    Flush();
    // Counts from 1 and counts a frame even when the window is not given it. The dump and loss
    // frame lists are matched against this number.
    ++presented_;
    back_buffer_->Settle();
    if (!hooks_.dump_folder.empty() &&
        std::find(hooks_.dump_frames.begin(), hooks_.dump_frames.end(), presented_) != hooks_.dump_frames.end()) {
      char name[32];
      // Five digits keep the files in frame order when sorted by name: frame 12 becomes
      // /frame_00012.png.
      std::snprintf(name, sizeof name, "/frame_%05d.png", presented_);
      WritePng(hooks_.dump_folder + name, back_buffer_->argb.data(), back_buffer_->width, back_buffer_->height);
    }
    HWND window = override_window != nullptr ? override_window
                  : params_.hDeviceWindow != nullptr ? params_.hDeviceWindow
                                                     : focus_;
    // The frame clock presents every frame; a frame the window already shows (nothing drawn
    // differently, the window neither exposed nor resized) is not shown again.
    const bool whole = window != shown_window_ || presenter_.NeedsShow(window);
    if (changed_ || whole) {
      // The window needs its full picture, so the changed rows are widened to the full height,
      // whatever range the draws had left.
      if (whole) NoteChangedRows(0, back_buffer_->height);
      bool shown = presenter_.Show(window, *back_buffer_, changed_top_, changed_bottom_);
      shown_window_ = window;
      // When showing fails the change stays pending with its rows, and the next Present tries
      // again even if nothing new is drawn.
      changed_ = !shown;
      if (shown) {
        ++shown_;
        gfx::NoteShown(hooks_, presented_);
      }
    }
    // The loss strikes after the frame has been handled: this call still succeeds, and the next
    // Present is the first to report it.
    if (std::find(hooks_.loss_frames.begin(), hooks_.loss_frames.end(), presented_) != hooks_.loss_frames.end())
      loss_ = Loss::kLost;
    return D3D_OK;
  }

  HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override {
    RECORD("GetBackBuffer", Num(chain), Num(index), Num(type));
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (chain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    // The caller's reference raises the back buffer's count above zero, and Reset fails until it
    // is released.
    back_buffer_->AddRef();
    *out = back_buffer_;
    return D3D_OK;
  }

  HRESULT SetDialogBoxMode(BOOL enable) override {
    RECORD("SetDialogBoxMode", Num(static_cast<uint64_t>(enable)));
    return D3D_OK;
  }

  HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** out, HANDLE* shared) override {
    RECORD("CreateTexture", Num(w), Num(h), Num(levels), Num(usage), Num(format), Num(pool));
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    const auto& knobs = gfxtest::Knobs();
    const D3DCAPS9& caps = knobs.caps;
    // Two limits apply, the one in the caps, which a test can change, and the fixed one of this
    // device. The number of levels is just recorded; the texture's one level is allocated at w by
    // h.
    if (shared != nullptr || w == 0 || h == 0 || w > caps.MaxTextureWidth || h > caps.MaxTextureHeight ||
        w > kMaxSurfaceSize || h > kMaxSurfaceSize)
      return D3DERR_INVALIDCALL;
    // The power-of-two rule binds when the caps set POW2 without the conditional exemption. Then
    // 256 by 128 passes and 256 by 100 is refused; with the exemption both pass.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) &&
        (!IsPow2(w) || !IsPow2(h)))
      return D3DERR_INVALIDCALL;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && w != h) return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (!Contains(knobs.texture_formats, format) || gfx::BytesPerPixel(format) == 0) return D3DERR_INVALIDCALL;
    // Asked after the checks, so an invalid request does not consult the failure switch.
    if (gfx::NextCreationFails()) return D3DERR_OUTOFVIDEOMEMORY;
    auto* t = new (std::nothrow) Texture(shared_, format, pool, usage);
    if (t == nullptr) return D3DERR_OUTOFVIDEOMEMORY;
    // The caller's pointer is still null at this point. If the pixels cannot be had, releasing the
    // sole reference discards the texture and the caller sees no half-made object.
    if (!t->level.Allocate(static_cast<int>(w), static_cast<int>(h))) {
      t->Release();
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = t;
    return D3D_OK;
  }

  HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** out,
                                      HANDLE* shared) override {
    RECORD("CreateOffscreenPlainSurface", Num(w), Num(h), Num(format), Num(pool));
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    const auto& knobs = gfxtest::Knobs();
    if (shared != nullptr || w == 0 || h == 0 || w > kMaxSurfaceSize || h > kMaxSurfaceSize) return D3DERR_INVALIDCALL;
    // Plain surfaces cannot be managed; default, system memory and scratch remain.
    if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (gfx::BytesPerPixel(format) == 0 ||
        !(Contains(knobs.display_formats, format) || Contains(knobs.texture_formats, format) || format == kDesktopFormat))
      return D3DERR_INVALIDCALL;
    if (gfx::NextCreationFails()) return D3DERR_OUTOFVIDEOMEMORY;
    auto* s = new (std::nothrow) Surface(shared_, SurfaceKind::kOffscreen, format, pool, 0);
    if (s == nullptr) return D3DERR_OUTOFVIDEOMEMORY;
    // This is the reference the caller receives. It is set before the allocation because the
    // failure path gives it up through Release.
    s->refs = 1;
    if (!s->Allocate(static_cast<int>(w), static_cast<int>(h))) {
      s->Release();
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = s;
    return D3D_OK;
  }

  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override {
    RECORD("UpdateTexture", Ref(source), Ref(dest));
    Texture* s = Own(source);
    Texture* d = Own(dest);
    if (s == nullptr || d == nullptr || s == d) return D3DERR_INVALIDCALL;
    Surface& a = s->level;
    Surface& b = d->level;
    if (a.pool != D3DPOOL_SYSTEMMEM || b.pool != D3DPOOL_DEFAULT || a.width != b.width || a.height != b.height ||
        a.format != b.format)
      return D3DERR_INVALIDCALL;
    // A recorded draw may read the destination with its old pixels, so it is rasterized before
    // they change.
    BeforeWriting(&b);
    a.Settle();
    b.Settle();
    // Only what was written into the source since the last update is copied, as the
    // source's dirty region says; the update takes the region.
    if (!a.HasDirty()) return D3D_OK;
    // The region is copied before it is cleared, as the copy below still needs it. Since the
    // update takes the region, a second destination updated from an unchanged source receives
    // nothing.
    const RECT r = a.dirty;
    a.ClearDirty();
    if (r.left == 0 && r.top == 0 && r.right == a.width && r.bottom == a.height) {
      b.PrepareWholeStore();
      b.argb = a.argb;
      b.DeviceWrote();
      return D3D_OK;
    }
    // Pixels are held as 32-bit values whatever the surface's format, hence the four bytes per
    // pixel. Rows outside the region keep what the destination had.
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(b.Row(y) + r.left, a.Row(y) + r.left, static_cast<size_t>(r.right - r.left) * 4u);
    b.DeviceWroteRect(r);
    return D3D_OK;
  }

  HRESULT GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) override {
    RECORD("GetRenderTargetData", Ref(render_target), Ref(dest));
    Surface* s = Own(render_target);
    Surface* d = Own(dest);
    if (s == nullptr || d == nullptr || s == d || !s->IsRenderTarget() || d->pool != D3DPOOL_SYSTEMMEM ||
        s->width != d->width || s->height != d->height || s->format != d->format)
      return D3DERR_INVALIDCALL;
    // The back buffer's pixels may exist so far as recorded draws alone. Other targets are drawn
    // into at once, and a kept-back clear is brought in by Settle below.
    if (s == back_buffer_) Flush();
    BeforeWriting(d);
    s->Settle();
    d->Settle();
    d->PrepareWholeStore();
    d->argb = s->argb;
    d->DeviceWrote();
    return D3D_OK;
  }

  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                      const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) override {
    RECORD("StretchRect", Ref(source), RectText(source_rect), Ref(dest), RectText(dest_rect), Num(filter));
    Surface* s = Own(source);
    Surface* d = Own(dest);
    if (s == nullptr || d == nullptr || s->pool != D3DPOOL_DEFAULT || d->pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    // A texture level can be a destination just when it is a render target, the same rule as in
    // ColorFill.
    if (d->kind == SurfaceKind::kTextureLevel && !d->IsRenderTarget()) return D3DERR_INVALIDCALL;
    if (filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    RECT sr = source_rect != nullptr ? *source_rect : RECT{0, 0, s->width, s->height};
    RECT dr = dest_rect != nullptr ? *dest_rect : RECT{0, 0, d->width, d->height};
    // A rectangle outside its surface is refused, not clipped.
    if (!RectInside(sr, s->width, s->height) || !RectInside(dr, d->width, d->height)) return D3DERR_INVALIDCALL;
    int sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    // The order is needed: Flush marks the recorded picture as valid once it is rasterized, so
    // WroteBackBuffer must come after it to withdraw that. The other way round, a later frame
    // equal to the recorded one would be taken as already drawn and the copy would stay on screen.
    if (s == back_buffer_) Flush();
    BeforeWriting(d);
    if (d == back_buffer_) WroteBackBuffer();
    s->Settle();
    d->Settle();
    std::vector<uint32_t> copy;
    const uint32_t* base = s->argb.data();
    int pitch = s->width;
    if (s == d) {
      // Overlapping rectangles of one surface read from a copy of the source.
      copy.resize(static_cast<size_t>(sw) * sh);
      // The copy is packed at sw pixels a row, so base, pitch and the source rectangle are all
      // changed below to address it from its own corner.
      for (int y = 0; y < sh; ++y) std::memcpy(&copy[static_cast<size_t>(y) * sw], s->Row(sr.top + y) + sr.left, sw * 4u);
      base = copy.data();
      pitch = sw;
      sr = RECT{0, 0, sw, sh};
    }
    std::vector<int> columns(static_cast<size_t>(dw));
    // Picks the source column under the centre of each destination pixel. Shrinking 4 columns to 2
    // gives (1*4)/4 = 1 and (3*4)/4 = 3; stretching 2 to 4 gives 0, 0, 1, 1. The result stays
    // below sw, so no clamp is needed. The columns are worked out once and serve all rows.
    for (int x = 0; x < dw; ++x) columns[x] = sr.left + static_cast<int>((static_cast<int64_t>(2 * x + 1) * sw) / (2 * dw));
    for (int y = 0; y < dh; ++y) {
      int sy = sr.top + static_cast<int>((static_cast<int64_t>(2 * y + 1) * sh) / (2 * dh));
      const uint32_t* srow = base + static_cast<size_t>(sy) * pitch;
      uint32_t* drow = d->Row(dr.top + y) + dr.left;
      for (int x = 0; x < dw; ++x) drow[x] = srow[columns[x]];
    }
    // The two surfaces need not share a format, as nothing above compares them, so the copied
    // pixels are put through the destination's own normalization.
    d->NormalizeRect(dr.left, dr.top, dr.right, dr.bottom);
    d->DeviceWrote();
    return D3D_OK;
  }

  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override {
    RECORD("ColorFill", Ref(surface), RectText(rect), Hex(color));
    Surface* s = Own(surface);
    if (s == nullptr || s->pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (s->kind == SurfaceKind::kTextureLevel && !s->IsRenderTarget()) return D3DERR_INVALIDCALL;
    RECT r = rect != nullptr ? *rect : RECT{0, 0, s->width, s->height};
    if (!RectInside(r, s->width, s->height)) return D3DERR_INVALIDCALL;
    // BeforeWriting may flush, which makes the recorded picture valid, so WroteBackBuffer has to
    // follow it.
    BeforeWriting(s);
    if (s == back_buffer_) WroteBackBuffer();
    Fill(s, r, color);
    return D3D_OK;
  }

  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
    RECORD("SetRenderTarget", Num(index), Ref(surface));
    Surface* s = Own(surface);
    // There is one render target, index 0, and it cannot be unbound: a null surface is refused,
    // which keeps target_ set for the draws and clears.
    if (index != 0 || s == nullptr || !s->IsRenderTarget()) return D3DERR_INVALIDCALL;
    // Changing the target does not end a recorded frame. Draws to another target run at once, the
    // recorded ones wait, and those that read the new target's pixels are brought out by
    // BeforeWriting first.
    BindTarget(s);
    return D3D_OK;
  }

  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override {
    RECORD("GetRenderTarget", Num(index));
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (index != 0) return D3DERR_NOTFOUND;
    // This reference counts as the caller's. For the back buffer it blocks Reset until it is
    // released.
    target_->AddRef();
    *out = target_;
    return D3D_OK;
  }

  HRESULT BeginScene() override {
    RECORD("BeginScene");
    if (in_scene_) return D3DERR_INVALIDCALL;
    // The flag serves to pair the two calls and to make Present fail inside a scene; drawing and
    // clearing do not consult it.
    in_scene_ = true;
    return D3D_OK;
  }

  HRESULT EndScene() override {
    RECORD("EndScene");
    if (!in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = false;
    return D3D_OK;
  }

  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
    RECORD("Clear", Num(count), rects != nullptr ? std::string("rects") : std::string("null"), Num(flags), Hex(color),
           Flt(z), Num(stencil));
    if ((count > 0 && rects == nullptr) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
      return D3DERR_INVALIDCALL;
    // There is no depth or stencil buffer to clear: nothing draws with them.
    if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
    // A whole clear of the back buffer starts a frame whose pixels follow from its draws
    // alone: from here they are recorded, and rasterized when the frame is shown or read.
    if (count == 0 && target_ == back_buffer_) {
      recording_ = true;
      // Draws recorded earlier in the frame are dropped without being rasterized, because this
      // clear covers them all. The record of the last picture is kept, so that Flush can compare
      // the new frame with it.
      ClearPending();
    }
    // BeforeWriting flushes whenever the back buffer is to be written, which would end the
    // recording just begun. A clear that is going to be recorded therefore skips it.
    if (target_ != back_buffer_ || !recording_) BeforeWriting(target_);
    if (count == 0) {
      ClearRect(RECT{0, 0, target_->width, target_->height}, color);
      return D3D_OK;
    }
    for (DWORD i = 0; i < count; ++i) {
      // Unlike StretchRect and ColorFill, a clear clips its rectangles to the target and skips
      // what is left empty: x from -5 to 10 becomes 0 to 10.
      RECT r{std::max<LONG>(rects[i].x1, 0), std::max<LONG>(rects[i].y1, 0), std::min<LONG>(rects[i].x2, target_->width),
             std::min<LONG>(rects[i].y2, target_->height)};
      if (r.left < r.right && r.top < r.bottom) ClearRect(r, color);
    }
    return D3D_OK;
  }

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    RECORD("SetRenderState", Num(state), Num(value));
    if (state >= kRenderStates) return D3DERR_INVALIDCALL;
    render_states_[state] = value;
    // Counted even when the value is the same as before. The cost is that RecordState builds its
    // state again instead of finding it among the recent ones.
    ++state_version_;
    return D3D_OK;
  }

  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    if (value == nullptr || state >= kRenderStates) return D3DERR_INVALIDCALL;
    *value = render_states_[state];
    return D3D_OK;
  }

  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    RECORD("SetTexture", Num(stage), Ref(texture));
    if (stage >= static_cast<DWORD>(gfx::kStages)) return D3DERR_INVALIDCALL;
    Texture* t = nullptr;
    if (texture != nullptr) {
      t = Own(texture);
      if (t == nullptr) return D3DERR_INVALIDCALL;
      // The new reference is taken before the old one is given up, so binding the texture that is
      // already bound cannot destroy it in between. state_version_ is left alone because IsCurrent
      // compares the bound textures itself.
      t->AddRef();
    }
    if (textures_[stage] != nullptr) textures_[stage]->Release();
    textures_[stage] = t;
    return D3D_OK;
  }

  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** out) override {
    if (out == nullptr || stage >= static_cast<DWORD>(gfx::kStages)) return D3DERR_INVALIDCALL;
    *out = textures_[stage];
    // An empty stage is a success with a null pointer; otherwise the caller gets a reference of
    // its own to release.
    if (*out != nullptr) (*out)->AddRef();
    return D3D_OK;
  }

  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    RECORD("SetTextureStageState", Num(stage), Num(type), Num(value));
    if (stage >= kStageCount || type >= kStageStateTypes) return D3DERR_INVALIDCALL;
    stage_states_[stage][type] = value;
    // A recorded state holds stage states, so one recorded earlier no longer counts as current.
    ++state_version_;
    return D3D_OK;
  }

  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
    if (value == nullptr || stage >= kStageCount || type >= kStageStateTypes) return D3DERR_INVALIDCALL;
    *value = stage_states_[stage][type];
    return D3D_OK;
  }

  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    RECORD("SetSamplerState", Num(sampler), Num(type), Num(value));
    if (sampler >= kSamplerCount || type >= kSamplerStateTypes) return D3DERR_INVALIDCALL;
    sampler_states_[sampler][type] = value;
    ++state_version_;
    return D3D_OK;
  }

  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
    if (value == nullptr || sampler >= kSamplerCount || type >= kSamplerStateTypes) return D3DERR_INVALIDCALL;
    *value = sampler_states_[sampler][type];
    return D3D_OK;
  }

  HRESULT SetFVF(DWORD fvf) override {
    RECORD("SetFVF", Num(fvf));
    // The value is stored unchecked. A format without a known vertex size is refused when a draw
    // is made with it.
    fvf_ = fvf;
    ++state_version_;
    return D3D_OK;
  }

  HRESULT GetFVF(DWORD* fvf) override {
    if (fvf == nullptr) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
  }

  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) override {
    RECORD("CreatePixelShader");
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    gfx::ShaderProgram program;
    // The token array comes without a length, so the decoder is given a limit on the tokens.
    if (!gfx::DecodeProgram(function, kMaxShaderTokens, &program)) return D3DERR_INVALIDCALL;
    if (gfx::NextCreationFails()) return D3DERR_OUTOFVIDEOMEMORY;
    auto* ps = new (std::nothrow) PixelShader(shared_, std::move(program));
    if (ps == nullptr) return E_OUTOFMEMORY;
    *out = ps;
    return D3D_OK;
  }

  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    RECORD("SetPixelShader", Ref(shader));
    PixelShader* ps = nullptr;
    if (shader != nullptr) {
      ps = dynamic_cast<PixelShader*>(shader);
      // A shader of another device is refused and leaves the binding as it was, since the old
      // shader is released further down.
      if (ps == nullptr || ps->shared != shared_) return D3DERR_INVALIDCALL;
      ps->AddRef();
    }
    if (shader_ != nullptr) shader_->Release();
    shader_ = ps;
    ++state_version_;
    return D3D_OK;
  }

  HRESULT GetPixelShader(IDirect3DPixelShader9** out) override {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = shader_;
    if (shader_ != nullptr) shader_->AddRef();
    return D3D_OK;
  }

  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) override {
    RECORD("DrawPrimitiveUP", Num(type), Num(count), Num(stride));
    if (type != D3DPT_TRIANGLESTRIP && type != D3DPT_LINELIST) return D3DERR_INVALIDCALL;
    // A vertex size of 0 stands for a vertex format that cannot be drawn. The stride may be larger
    // than the vertex, with unread bytes between, but not smaller.
    UINT size = gfx::VertexSize(fvf_);
    if (vertices == nullptr || size == 0 || stride < size || count > kMaxPrimitives) return D3DERR_INVALIDCALL;
    if (count == 0) return D3D_OK;
    if (target_ != back_buffer_) {
      // A test can name render target sizes that do not work: a draw into such a target reports
      // success and changes nothing. The back buffer is exempt.
      for (const auto& broken : gfxtest::Knobs().broken_render_targets)
        if (static_cast<int>(broken.width) == target_->width && static_cast<int>(broken.height) == target_->height)
          return D3D_OK;
    }
    if (target_ == back_buffer_ && recording_) {
      // The vertices belong to the caller and may change once this call returns, so the record
      // takes a copy.
      RecordDraw(type, count, static_cast<const uint8_t*>(vertices), stride, size);
      return D3D_OK;
    }
    // From here the draw is rasterized at once: either the target is not the back buffer, or the
    // frame was flushed or never began with a whole clear. Recorded draws that read the target
    // come first.
    BeforeWriting(target_);
    if (target_ == back_buffer_) WroteBackBuffer();
    gfx::DrawSetup setup;
    setup.target = target_;
    setup.blend_enabled = render_states_[D3DRS_ALPHABLENDENABLE] != 0;
    setup.src_blend = render_states_[D3DRS_SRCBLEND];
    setup.dest_blend = render_states_[D3DRS_DESTBLEND];
    setup.shader = shader_ != nullptr ? &shader_->program : nullptr;
    // This kernel takes the textures' alphas, so ViewOf prepares a different table for it.
    // ReplaySetup makes the same choice, and the two have to agree for a frame to look alike on
    // both paths.
    bool alpha_shader = setup.shader != nullptr && setup.shader->kernel == gfx::ShaderKernel::kFourTexture;
    for (int st = 0; st < gfx::kStages; ++st) {
      const DWORD* ss = stage_states_[st];
      setup.stages[st] = gfx::StageStates{ss[D3DTSS_COLOROP],   ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2],
                                          ss[D3DTSS_ALPHAOP],   ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2],
                                          ss[D3DTSS_TEXCOORDINDEX]};
      const DWORD* sm = sampler_states_[st];
      setup.samplers[st] = gfx::SamplerStates{sm[D3DSAMP_MAGFILTER], sm[D3DSAMP_MINFILTER], sm[D3DSAMP_ADDRESSU],
                                              sm[D3DSAMP_ADDRESSV]};
      if (textures_[st] != nullptr) setup.textures[st] = ViewOf(textures_[st]->level, alpha_shader);
    }
    setup.fvf = fvf_;
    setup.fast_paths = gfxtest::Knobs().fast_paths;
    setup.wide_kernels = gfxtest::Knobs().wide_kernels;
    setup.band_rows = gfxtest::Knobs().band_rows;
    setup.kept_outlines = gfxtest::Knobs().kept_outlines;
    gfx::DrawPrimitives(setup, type, count, static_cast<const uint8_t*>(vertices), stride);
    target_->DeviceWrote();
    return D3D_OK;
  }

  // Test access.
  void Lose() { loss_ = Loss::kLost; }
  int presented() const { return presented_; }
  int shown() const { return shown_; }
  const char* present_path() const { return presenter_.Path(); }
  bool read_shown(std::vector<uint32_t>* argb, int* w, int* h) const { return presenter_.ReadShown(argb, w, h); }
  Surface* back_buffer() { return back_buffer_; }

 private:
  // kNone goes to kLost through a frame hook or a test, kLost to kNotReset when
  // TestCooperativeLevel reports it, and kNotReset to kNone when Reset succeeds. A failed Reset
  // leads to kNotReset too.
  enum class Loss { kNone, kLost, kNotReset };

  ~Device() override {
    // Cleared before anything is released, so that no change to a resource calls back into a
    // device being taken apart. The shared state itself can live on with resources that still hold
    // it.
    shared_->before_change = nullptr;
    shared_->device = nullptr;
    // Recorded draws are dropped, not rasterized. Their states point into the textures and the
    // shader released just below.
    ClearPending();
    recording_ = false;
    for (Texture*& t : textures_) {
      if (t != nullptr) t->Release();
      t = nullptr;
    }
    if (shader_ != nullptr) shader_->Release();
    // Matches BindTarget, which takes no reference for the back buffer. A device whose Start
    // failed has no target at all.
    if (target_ != nullptr && target_ != back_buffer_) target_->Release();
    shared_->device_alive = false;
    // A back buffer still referenced outside goes when its last reference does.
    back_buffer_->device_owned = false;
    if (back_buffer_->refs == 0) delete back_buffer_;
  }

  // Gives null for a null pointer, for an object that is not a Surface and for a surface of
  // another device, so callers need one test for all three. A base texture pointer goes to the
  // overload below instead, since a non-template match is preferred.
  template <typename T>
  Surface* Own(T* p) {
    auto* s = dynamic_cast<Surface*>(p);
    return s != nullptr && s->shared == shared_ ? s : nullptr;
  }
  Texture* Own(IDirect3DBaseTexture9* p) {
    // The class is final: its type alone says what it is, without the search of a cast
    // (a line of glyphs binds a texture for every quad).
    if (p == nullptr || typeid(*p) != typeid(Texture)) return nullptr;
    auto* t = static_cast<Texture*>(p);
    return t->level.shared == shared_ ? t : nullptr;
  }

  // The device holds a reference to a render target other than its own back buffer.
  void BindTarget(Surface* s) {
    if (s == target_) return;
    // The back buffer is bound without a reference, because Reset fails while its count is above
    // zero. The new target is referenced before the old one is released.
    if (s != back_buffer_) s->AddRef();
    if (target_ != nullptr && target_ != back_buffer_) target_->Release();
    target_ = s;
  }

  // ---- The frame kept back ----

  static void BeforeChangeHook(void* device, const void* resource) {
    auto* d = static_cast<Device*>(device);
    if (!d->recording_) return;
    // A null resource means that any recorded draw may be concerned, as when the back buffer is
    // about to be read; a named one brings out the frame just when a recorded draw reads it.
    if (resource == nullptr || d->pending_.Reads(resource)) d->Flush();
  }

  // Brings the back buffer up to the frame's recorded draws: rasterized, unless they are
  // the draws whose pixels it already holds. Later draws of the frame go straight to it.
  void Flush() {
    if (!recording_ || flushing_) return;
    flushing_ = true;
    // Cleared before the replay: changes reported while it runs find no recording to flush, and
    // the frame's later draws are rasterized directly.
    recording_ = false;
    // An unchanged frame ends here without touching a pixel or the changed rows, which in turn
    // lets Present leave the window alone.
    if (!(last_valid_ && pending_.SamePicture(last_))) {
      // A frame that differs from the last in a few draws (a blink, a line of text, a
      // sprite moving) is drawn again only in the rows those draws touch, the others
      // holding the same pixels already.
      const int height = back_buffer_->height;
      int top = 0, bottom = height;
      // When the rows cannot be told, the full height is drawn. If just a line of text in rows 40
      // to 56 changed, the full record is replayed but clipped to those rows.
      if (!(last_valid_ && gfxtest::Knobs().partial_frames && pending_.ChangedRows(last_, height, &top, &bottom))) {
        top = 0;
        bottom = height;
      }
      Replay(pending_, top, bottom);
      // The frame just drawn becomes the one the back buffer holds. Swapping avoids a copy, and
      // ClearPending below then empties the older record.
      std::swap(last_, pending_);
      last_valid_ = true;
      NoteChangedRows(top, bottom);
    }
    // Also needed when the picture was the same: the pending record has served its purpose and its
    // states must not be found again through recent_.
    ClearPending();
    flushing_ = false;
  }

  // Before the device writes a surface at once: the recorded draws that read it are
  // rasterized first.
  void BeforeWriting(Surface* s) {
    // The back buffer is a case of its own, since recorded draws write it rather than read it: a
    // direct write has to land on top of them.
    if (recording_ && (s == back_buffer_ || pending_.Reads(s))) Flush();
  }

  // The back buffer was written outside a recorded frame: it holds no recorded picture.
  void WroteBackBuffer() {
    // Call this after any flush, not before, because Flush sets last_valid_ again.
    last_valid_ = false;
    NoteChangedRows(0, back_buffer_ != nullptr ? back_buffer_->height : 0);
  }

  // Rows [top, bottom) of the back buffer differ from what the window shows.
  void NoteChangedRows(int top, int bottom) {
    if (top >= bottom) return;
    // The rows are kept as one span: [10, 20) and then [50, 60) give [10, 60). Once the window has
    // been shown the frame, the old bounds are ignored and the next change starts a new span.
    changed_top_ = changed_ ? std::min(changed_top_, top) : top;
    changed_bottom_ = changed_ ? std::max(changed_bottom_, bottom) : bottom;
    changed_ = true;
  }

  void ClearRect(const RECT& r, D3DCOLOR color) {
    if (target_ == back_buffer_ && recording_) {
      // Kept in order among the draws, so that a partial clear in mid-frame covers what was drawn
      // before it and not what comes after. The caller has already clipped the rectangle to the
      // target.
      gfx::RecordedOp op;
      op.kind = gfx::RecordedOp::Kind::kClear;
      op.rect = r;
      op.color = color;
      pending_.ops.push_back(op);
      return;
    }
    if (target_ == back_buffer_) WroteBackBuffer();
    Fill(target_, r, color);
  }

  // A recorded state and the count of setters it was made at (0: none).
  struct RecentState {
    // state_version_ starts at 1 and counts upwards, so an empty entry with 0 cannot match it.
    uint64_t version = 0;
    uint32_t state = 0;
  };

  void ClearPending() {
    pending_.Clear();
    // The entries of recent_ are indices into pending_.states, so the two must be emptied
    // together; a leftover entry would point at a state that is gone or is another one.
    recent_.fill(RecentState{});
  }

  // Whether a recorded state is the device's: made since the last setter other than
  // SetTexture ran, with the textures bound now, none of them written since (a write to a
  // texture that a recorded draw reads rasterizes the frame first, which clears the record).
  bool IsCurrent(const RecentState& recent) const {
    if (recent.version != state_version_) return false;
    const gfx::RecordedState& r = pending_.states[recent.state];
    // These two switches are part of a recorded state but are not changed through the setters, so
    // the version says nothing about them.
    if (r.fast_paths != gfxtest::Knobs().fast_paths || r.wide_kernels != gfxtest::Knobs().wide_kernels) return false;
    for (int st = 0; st < gfx::kStages; ++st) {
      const gfx::RecordedStage& rs = r.stages[static_cast<size_t>(st)];
      const Texture* t = textures_[st];
      // The conditional spans the full test: with no texture bound the recorded stage must be
      // empty too, otherwise both the address and the write serial must match.
      if (t == nullptr ? rs.texture != nullptr : rs.texture != &t->level || rs.serial != t->level.write_serial)
        return false;
    }
    return true;
  }

  // Returns the index in pending_.states of a state equal to the device's, adding one if none of
  // the recent ones fits. What is stored here is what ReplaySetup later reads, so a state that
  // affects drawing has to be added in both places, and its setter has to count in state_version_.
  uint32_t RecordState() {
    // A line of glyphs alternates its outline pages and its face page under one set of
    // other states: the few states recorded last are looked at first.
    for (const RecentState& recent : recent_)
      if (IsCurrent(recent)) return recent.state;
    gfx::RecordedState r;
    r.fvf = fvf_;
    r.blend_enabled = render_states_[D3DRS_ALPHABLENDENABLE] != 0;
    r.src_blend = render_states_[D3DRS_SRCBLEND];
    r.dest_blend = render_states_[D3DRS_DESTBLEND];
    if (shader_ != nullptr) {
      r.shader = &shader_->program;
      r.shader_id = shader_->id;
    }
    for (int st = 0; st < gfx::kStages; ++st) {
      const DWORD* ss = stage_states_[st];
      const DWORD* sm = sampler_states_[st];
      gfx::RecordedStage& rs = r.stages[static_cast<size_t>(st)];
      // The order of these values is a contract with ReplaySetup, which reads them back by
      // position.
      rs.stage = {ss[D3DTSS_COLOROP], ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2], ss[D3DTSS_ALPHAOP],
                  ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2], ss[D3DTSS_TEXCOORDINDEX]};
      rs.sampler = {sm[D3DSAMP_MAGFILTER], sm[D3DSAMP_MINFILTER], sm[D3DSAMP_ADDRESSU], sm[D3DSAMP_ADDRESSV]};
      if (textures_[st] != nullptr) {
        rs.texture = &textures_[st]->level;
        // The serial pins the texture's content as well as its identity, so a texture written
        // since gives a different state.
        rs.serial = rs.texture->write_serial;
      }
    }
    r.fast_paths = gfxtest::Knobs().fast_paths;
    r.wide_kernels = gfxtest::Knobs().wide_kernels;
    const uint32_t state = pending_.AddState(r);
    // Shifts the entries one place and drops the oldest: a, b, c, d become new, a, b, c. Moving
    // backward keeps the overlapping ranges from overwriting entries not yet moved.
    std::move_backward(recent_.begin(), recent_.end() - 1, recent_.end());
    recent_[0] = RecentState{state_version_, state};
    return state;
  }

  // A draw of `count` primitives of vertices `size` bytes each, `stride` apart.
  void RecordDraw(D3DPRIMITIVETYPE type, UINT count, const uint8_t* vertices, UINT stride, size_t size) {
    const uint32_t state = RecordState();
    // The reference stays good to the end of the method because just the vertex bytes grow below,
    // not the list of operations.
    gfx::RecordedOp& op = pending_.ops.emplace_back();
    op.kind = gfx::RecordedOp::Kind::kDraw;
    op.type = type;
    op.count = count;
    op.state = state;
    // Only the bytes of each vertex are kept: what lies between vertices is not read.
    const size_t n = gfx::FrameRecord::VertexCount(type, count);
    // An offset is kept instead of a pointer, as the vertex store may move whenever it grows.
    // Replay turns it into a pointer once the record is complete.
    op.vertex_offset = pending_.vertices.size();
    op.vertex_bytes = size * n;
    pending_.vertices.resize(op.vertex_offset + op.vertex_bytes);
    uint8_t* out = pending_.vertices.data() + op.vertex_offset;
    // Vertices already packed are copied in one go. Otherwise, with 20-byte vertices 32 bytes
    // apart, vertex 2 is read at byte 64 and stored at byte 40.
    if (stride == size) {
      std::memcpy(out, vertices, op.vertex_bytes);
    } else {
      for (size_t i = 0; i < n; ++i) std::memcpy(out + i * size, vertices + i * stride, size);
    }
  }

  // The draws of a recorded frame are set up once (consecutive draws of one state share
  // their setup), then drawn in order.
  // Rows [top, bottom) of the frame, the others left as they are.
  void Replay(const gfx::FrameRecord& record, int top, int bottom) {
    // An empty range has nothing to draw, and Flush may pass one when no row changed.
    if (top >= bottom) return;
    // The rows left must hold the last frame's pixels, a clear kept back included.
    if (top > 0 || bottom < back_buffer_->height) back_buffer_->Settle();
    static std::vector<gfx::DrawCall> calls;  // main thread only; kept to save the allocations
    static gfx::PreparedDraws draws;
    // Each recorded state's number among the draws' states, once it is set up.
    constexpr uint32_t kNotSetUp = 0xFFFFFFFFu;
    static std::vector<uint32_t> set_up;
    // The list is kept between calls, so it may still hold the draws of the frame before.
    draws.Clear();
    set_up.assign(record.states.size(), kNotSetUp);
    // The branches advance the index themselves. For a clear and then draws in states 0, 0, 1, 0
    // the loop makes three groups, of two draws, one and one, but just two setups, the last group
    // using state 0's again.
    for (size_t i = 0; i < record.ops.size();) {
      const gfx::RecordedOp& op = record.ops[i];
      if (op.kind == gfx::RecordedOp::Kind::kClear) {
        DrawAll(&draws, top, bottom);  // a clear comes after the draws before it
        draws.Clear();
        // The numbers refer to states inside the list just emptied, so each state has to be set up
        // again after a clear.
        std::fill(set_up.begin(), set_up.end(), kNotSetUp);
        RECT rows = op.rect;
        // The clear is cut to the rows being redrawn, since the rows outside keep the last frame's
        // pixels. The recorded operation itself stays whole for the next comparison.
        rows.top = std::max<LONG>(rows.top, top);
        rows.bottom = std::min<LONG>(rows.bottom, bottom);
        if (rows.top < rows.bottom) Fill(back_buffer_, rows, op.color);
        ++i;
        continue;
      }
      const gfx::RecordedState& recorded = record.states[op.state];
      // A reference into the table, so the number given by AddState below is remembered for later
      // groups of the same state.
      uint32_t& state = set_up[op.state];
      if (state == kNotSetUp) state = draws.AddState(ReplaySetup(recorded));
      // The draws that follow in the same state go through the same setup.
      const UINT stride = gfx::VertexSize(recorded.fvf);
      calls.clear();
      for (; i < record.ops.size() && record.ops[i].kind == gfx::RecordedOp::Kind::kDraw &&
             record.ops[i].state == op.state;
           ++i) {
        const gfx::RecordedOp& next = record.ops[i];
        calls.push_back(gfx::DrawCall{next.type, next.count, record.vertices.data() + next.vertex_offset, stride});
      }
      draws.AddDraws(state, calls.data(), calls.size());
    }
    // Draws the operations after the last clear, or the full frame if it held none.
    DrawAll(&draws, top, bottom);
  }

  void DrawAll(gfx::PreparedDraws* draws, int top, int bottom) {
    draws->Finish();
    // With no draws the surface is not marked as written, so a frame that is one plain clear keeps
    // the serial Fill noted, and the next equal clear can be skipped.
    if (draws->size() == 0) return;
    draws->RasterizeAll(top, bottom);
    back_buffer_->DeviceWrote();
  }

  // Rebuilds for a recorded state the setup DrawPrimitiveUP makes from the live one. The target is
  // the back buffer, as no other target's draws are recorded. The band and outline switches are
  // read now rather than recorded.
  gfx::DrawSetup ReplaySetup(const gfx::RecordedState& op) {
    gfx::DrawSetup setup;
    setup.target = back_buffer_;
    setup.blend_enabled = op.blend_enabled;
    setup.src_blend = op.src_blend;
    setup.dest_blend = op.dest_blend;
    setup.shader = op.shader;
    bool alpha_shader = setup.shader != nullptr && setup.shader->kernel == gfx::ShaderKernel::kFourTexture;
    for (int st = 0; st < gfx::kStages; ++st) {
      const gfx::RecordedStage& r = op.stages[static_cast<size_t>(st)];
      setup.stages[st] = gfx::StageStates{r.stage[0], r.stage[1], r.stage[2], r.stage[3],
                                          r.stage[4], r.stage[5], r.stage[6]};
      setup.samplers[st] = gfx::SamplerStates{r.sampler[0], r.sampler[1], r.sampler[2], r.sampler[3]};
      if (r.texture != nullptr) setup.textures[st] = ViewOf(*r.texture, alpha_shader);
    }
    setup.fvf = op.fvf;
    setup.fast_paths = op.fast_paths;
    setup.wide_kernels = op.wide_kernels;
    setup.band_rows = gfxtest::Knobs().band_rows;
    setup.kept_outlines = gfxtest::Knobs().kept_outlines;
    return setup;
  }

  static void Fill(Surface* s, const RECT& r, D3DCOLOR color) {
    // The rectangle must be non-empty and inside the surface, as the row at r.top is written
    // without a test; the callers check or clip first. The colour is brought to the surface's
    // format here, so the comparison below is between stored values.
    uint32_t v = gfx::NormalizePixel(s->format, color);
    // The frame clock clears every frame: clearing a surface that still holds the same
    // clear is skipped, so that an unchanged frame leaves its write serial alone.
    const bool whole = r.left == 0 && r.top == 0 && r.right == s->width && r.bottom == s->height;
    // Equal serials mean that nothing was written since the uniform clear. The test against 0
    // keeps a surface not yet written from passing for a cleared one.
    if (whole && s->uniform_serial == s->write_serial && s->uniform_value == v && s->write_serial != 0) return;
    // Whole rows (the frame's clear, or its rows a frame drawn again in part redraws) are
    // kept back too, unless another clear is.
    const bool rows = r.left == 0 && r.right == s->width && (whole || !s->clear_deferred);
    if (rows && gfxtest::Knobs().fast_paths) {
      s->DeferClear(v, r.top, r.bottom);
      s->DeviceWrote();
      // Noted after DeviceWrote, so that the serial kept is the one this clear produced. A partial
      // clear notes nothing, as the surface is not uniform.
      if (whole) {
        s->uniform_serial = s->write_serial;
        s->uniform_value = v;
      }
      return;
    }
    s->Settle();
    // One row filled, the others copied from it: a whole-frame clear runs every frame, and
    // an element loop costs several milliseconds in unoptimised builds.
    const size_t n = static_cast<size_t>(r.right - r.left);
    // The rows below are copied from this one, so it has to be complete first.
    std::fill(s->Row(r.top) + r.left, s->Row(r.top) + r.right, v);
    for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(s->Row(y) + r.left, s->Row(r.top) + r.left, n * 4);
    s->DeviceWrote();
    if (whole) {
      s->uniform_serial = s->write_serial;
      s->uniform_value = v;
    }
  }

  // Releases what is bound and sets the defaults for a new or reset device. It changes states
  // without counting them in state_version_, so it must not run while a frame is being recorded:
  // Start runs before any draw, and Reset flushes first.
  void ResetStates() {
    for (Texture*& t : textures_) {
      if (t != nullptr) t->Release();
      t = nullptr;
    }
    if (shader_ != nullptr) shader_->Release();
    shader_ = nullptr;
    // Gives up the reference to another target, if one was bound. On the first call target_ is
    // null and this is what sets it.
    BindTarget(back_buffer_);
    fvf_ = 0;
    std::fill(std::begin(render_states_), std::end(render_states_), 0u);
    auto rs = [&](D3DRENDERSTATETYPE s, DWORD v) { render_states_[s] = v; };
    // Some render states carry a float's bits in their DWORD, so the value is copied bit by bit
    // and not converted: 1.0f is stored as 0x3F800000, not as 1.
    auto one = [](float f) {
      DWORD d;
      std::memcpy(&d, &f, 4);
      return d;
    };
    rs(D3DRS_ZENABLE, params_.EnableAutoDepthStencil ? 1 : 0);
    rs(D3DRS_FILLMODE, 3);
    rs(D3DRS_SHADEMODE, 2);
    rs(D3DRS_ZWRITEENABLE, 1);
    rs(D3DRS_LASTPIXEL, 1);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_ZFUNC, 4);
    rs(D3DRS_ALPHAFUNC, 8);
    render_states_[53] = render_states_[54] = render_states_[55] = 1;  // stencil operations KEEP
    render_states_[56] = 8;                                            // stencil function ALWAYS
    render_states_[58] = render_states_[59] = 0xFFFFFFFF;              // stencil masks
    rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    render_states_[136] = 1;  // clipping
    rs(D3DRS_LIGHTING, 1);
    render_states_[141] = render_states_[142] = 1;  // colour vertex, local viewer
    render_states_[145] = 1;                        // diffuse material source
    render_states_[146] = 2;                        // specular material source
    render_states_[154] = render_states_[155] = render_states_[158] = one(1.0f);  // point size and scale
    render_states_[161] = 1;           // multisample antialias
    render_states_[162] = 0xFFFFFFFF;  // multisample mask
    render_states_[166] = one(64.0f);  // point size maximum
    rs(D3DRS_COLORWRITEENABLE, 0xF);
    render_states_[190] = render_states_[191] = render_states_[192] = 0xF;
    rs(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    render_states_[186] = render_states_[187] = render_states_[188] = 1;  // ccw stencil operations
    render_states_[189] = 8;
    render_states_[207] = D3DBLEND_ONE;
    render_states_[208] = D3DBLEND_ZERO;
    render_states_[209] = D3DBLENDOP_ADD;
    for (int st = 0; st < kStageCount; ++st) {
      DWORD* s = stage_states_[st];
      std::fill(s, s + kStageStateTypes, 0u);
      // Stage 0 alone is active by default: it multiplies the texture's colour with the current
      // one and takes the texture's alpha. The later stages are disabled until a caller sets them
      // up.
      s[D3DTSS_COLOROP] = st == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
      s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
      s[D3DTSS_ALPHAOP] = st == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
      s[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(st);
      s[26] = s[27] = D3DTA_CURRENT;  // the third arguments
      s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (auto& s : sampler_states_) {
      std::fill(s, s + kSamplerStateTypes, 0u);
      s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
      s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
      s[10] = 1;  // maximum anisotropy
    }
  }

  ULONG refs_ = 1;
  // Shared with the resources made by this device, which may outlive it; device_alive tells them
  // when it has gone.
  std::shared_ptr<DeviceShared> shared_;
  HWND focus_;
  D3DPRESENT_PARAMETERS params_{};
  gfx::FrameHooks hooks_;
  // Owned by the device while device_owned is set. If callers still hold references when the
  // device goes, the last of them ends it.
  Surface* back_buffer_ = nullptr;
  // Not null once Start has succeeded. It carries a reference unless it is the back buffer.
  Surface* target_ = nullptr;
  // Each bound texture is held by one reference, given up on rebinding, in ResetStates or in the
  // destructor.
  Texture* textures_[gfx::kStages] = {};
  PixelShader* shader_ = nullptr;
  DWORD render_states_[kRenderStates] = {};
  DWORD stage_states_[kStageCount][kStageStateTypes] = {};
  DWORD sampler_states_[kSamplerCount][kSamplerStateTypes] = {};
  DWORD fvf_ = 0;
  bool in_scene_ = false;
  Loss loss_ = Loss::kNone;
  int presented_ = 0;
  gfx::Presenter presenter_;
  // Compared with the window of the next Present: a different one needs the full picture, even if
  // no pixel changed.
  HWND shown_window_ = nullptr;
  int shown_ = 0;  // frames the window was given
  gfx::FrameRecord pending_;  // the frame's draws into the back buffer since its whole clear
  gfx::FrameRecord last_;     // the draws whose pixels the back buffer holds, when last_valid_
  // True from a whole clear of the back buffer until the next flush. While it is set, the back
  // buffer's pixels lag behind the draws, so code that reads or writes them must flush first.
  bool recording_ = false;
  // Every setter a recorded state reads but SetTexture counts here. The states recorded
  // last, newest first, each with the count it was made at (0: none).
  uint64_t state_version_ = 1;
  std::array<RecentState, 4> recent_{};
  bool last_valid_ = false;
  bool changed_ = true;  // the back buffer holds what the window does not show yet
  int changed_top_ = 0;   // in the rows [changed_top_, changed_bottom_)
  // The largest possible height, so that the first frame is shown in full whatever the size of the
  // back buffer.
  int changed_bottom_ = kMaxSurfaceSize;
  bool flushing_ = false;
  gfx::LiveToken live_;
};

// ---- The Direct3D object ------------------------------------------------------------

class Direct3D final : public IDirect3D9 {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    if (refs_ == 0) return 0;
    ULONG left = --refs_;
    // The object may be gone after this, so just the local count is returned.
    if (left == 0) delete this;
    return left;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back_buffer, BOOL windowed) override {
    RECORD("CheckDeviceType", Num(adapter), Num(type), Num(display), Num(back_buffer), Num(static_cast<uint64_t>(windowed)));
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    const auto& formats = gfxtest::Knobs().display_formats;
    if (!Contains(formats, display)) return D3DERR_NOTAVAILABLE;
    // The back buffer must match the display, with two exceptions: alpha may be added to an
    // X8R8G8B8 display, and a windowed device may leave the format unknown, which ResolveParams
    // then turns into the desktop's format.
    bool matches = back_buffer == display || (display == D3DFMT_X8R8G8B8 && back_buffer == D3DFMT_A8R8G8B8) ||
                   (windowed && back_buffer == D3DFMT_UNKNOWN);
    return matches ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                            D3DRESOURCETYPE resource_type, D3DFORMAT format) override {
    RECORD("CheckDeviceFormat", Num(adapter), Num(type), Num(adapter_format), Num(usage), Num(resource_type), Num(format));
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    const auto& k = gfxtest::Knobs();
    if (type != D3DDEVTYPE_HAL || !Contains(k.display_formats, adapter_format)) return D3DERR_NOTAVAILABLE;
    // Depth formats are answered before the resource type is looked at, and from a fixed pair
    // instead of the texture format list.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
      return (format == D3DFMT_D16 || format == D3DFMT_D24S8) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resource_type != D3DRTYPE_TEXTURE && resource_type != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
    return Contains(k.texture_formats, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    RECORD("GetAdapterModeCount", Num(adapter), Num(format));
    // A wrong adapter or an unlisted format has no modes; the count is the sole result, so there
    // is no error code.
    if (adapter != D3DADAPTER_DEFAULT || !Contains(gfxtest::Knobs().display_formats, format)) return 0;
    return static_cast<UINT>(gfx::DisplayModes().size());
  }

  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
    RECORD("EnumAdapterModes", Num(adapter), Num(format), Num(mode));
    if (out == nullptr || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (!Contains(gfxtest::Knobs().display_formats, format)) return D3DERR_NOTAVAILABLE;
    auto modes = gfx::DisplayModes();
    // Modes are numbered from 0, so a caller counts up to GetAdapterModeCount. The size comes from
    // the list, the format is the one asked for, and the refresh rate is reported as 60 for each
    // mode.
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = D3DDISPLAYMODE{modes[mode].width, modes[mode].height, 60, format};
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
    if (out == nullptr || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    UINT w = 0, h = 0;
    // The size is read from the desktop window at the time of the call, not from the mode list, so
    // it can be a size EnumAdapterModes does not offer.
    if (!DesktopSize(&w, &h)) return D3DERR_NOTAVAILABLE;
    *out = D3DDISPLAYMODE{w, h, 60, kDesktopFormat};
    return D3D_OK;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (caps == nullptr || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    *caps = gfxtest::Knobs().caps;
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice9** out) override {
    RECORD("CreateDevice", Num(adapter), Num(type), Num(flags));
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // Fills in the caller's structure, so the size and format chosen can be read from it even if a
    // later step fails.
    HRESULT hr = ResolveParams(pp, focus);
    if (FAILED(hr)) return hr;
    if (gfx::NextDeviceCallFails()) return D3DERR_NOTAVAILABLE;
    auto* device = new (std::nothrow) Device(focus, *pp);
    if (device == nullptr) return E_OUTOFMEMORY;
    if (!device->Start()) {
      // The device holds the one reference it was born with, so this destroys it along with its
      // back buffer, and the caller's pointer stays null.
      device->Release();
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = device;
    return D3D_OK;
  }

 private:
  ULONG refs_ = 1;
  gfx::LiveToken live_;
};

// Gives null for a null pointer or another implementation of the interface, which is why the test
// functions below can answer with a default.
Device* AsDevice(IDirect3DDevice9* d) { return dynamic_cast<Device*>(d); }

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
  // The caller must be built against the same SDK version. A null result stands for both a refusal
  // and a lack of memory.
  if (sdk_version != D3D_SDK_VERSION || gfxtest::Knobs().fail_direct3d) return nullptr;
  return new (std::nothrow) Direct3D;
}

namespace gfxtest {

std::string NameOf(const IUnknown* p) {
  if (p == nullptr) return "null";
  auto* q = const_cast<IUnknown*>(p);
  // Names an object by its id, as in @7, so that recorded calls do not depend on addresses.
  // Objects that are not textures, surfaces or pixel shaders give a question mark.
  if (auto* t = dynamic_cast<gfx::Texture*>(q)) return "@" + std::to_string(t->id);
  if (auto* s = dynamic_cast<gfx::Surface*>(q)) return "@" + std::to_string(s->id);
  if (auto* ps = dynamic_cast<gfx::PixelShader*>(q)) return "@" + std::to_string(ps->id);
  return "?";
}

void SimulateDeviceLoss(IDirect3DDevice9* device) {
  // Takes effect on the next call that looks at the loss state; nothing is released or cleared,
  // and the pixels stay.
  if (Device* d = AsDevice(device)) d->Lose();
}

int LiveObjects() { return gfx::LiveObjectCount(); }

// Counts the frames Present accepted, while ShownFrames counts those the window was given. Ten
// equal frames in a window that needs no repainting give 10 here and 1 there.
int PresentedFrames(IDirect3DDevice9* device) {
  Device* d = AsDevice(device);
  return d != nullptr ? d->presented() : 0;
}

int ShownFrames(IDirect3DDevice9* device) {
  Device* d = AsDevice(device);
  return d != nullptr ? d->shown() : 0;
}

std::string PresentPath(IDirect3DDevice9* device) {
  Device* d = AsDevice(device);
  return d != nullptr ? d->present_path() : "none";
}

bool ReadShownFrame(IDirect3DDevice9* device, std::vector<uint32_t>* argb, int* width, int* height) {
  Device* d = AsDevice(device);
  return d != nullptr && width != nullptr && height != nullptr && d->read_shown(argb, width, height);
}

bool ReadPixels(IDirect3DSurface9* surface, std::vector<uint32_t>* argb, int* width, int* height) {
  auto* s = dynamic_cast<gfx::Surface*>(surface);
  if (s == nullptr || argb == nullptr) return false;
  // Draws recorded for the current frame are not in the pixels yet; the null resource makes the
  // device's hook flush them. That ends the recording, so the frame's later draws are rasterized
  // one by one.
  if (s->kind == gfx::SurfaceKind::kBackBuffer) s->shared->BeforeChange(nullptr);
  // Comes after the flush, whose replay may itself leave a clear kept back.
  s->Settle();
  argb->assign(s->argb.begin(), s->argb.end());
  if (width != nullptr) *width = s->width;
  if (height != nullptr) *height = s->height;
  return true;
}

bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>* argb, int* width, int* height) {
  Device* d = AsDevice(device);
  // Takes no reference to the back buffer, so reading it does not get in the way of a later Reset.
  return d != nullptr && ReadPixels(d->back_buffer(), argb, width, height);
}

std::vector<uint32_t> ReadTextureLevel(IDirect3DTexture9* texture) {
  std::vector<uint32_t> argb;
  IDirect3DSurface9* level = nullptr;
  // A failure of any kind gives an empty vector, so the caller has no separate error to check.
  if (texture == nullptr || texture->GetSurfaceLevel(0, &level) != D3D_OK || level == nullptr) return argb;
  ReadPixels(level, &argb, nullptr, nullptr);
  // Gives back the reference that GetSurfaceLevel handed out; the pixels have already been copied.
  level->Release();
  return argb;
}

}  // namespace gfxtest

}  // namespace kirto::platform
