// Textures, surfaces and pixel shaders of the software device.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/shader.h"
#include "platform/zero_pages.h"

namespace kirto::platform::gfx {

// What a device shares with its resources; it outlives the device while resources live, so
// that a resource released after its device still finds it.
struct DeviceShared {
  int live_default_pool = 0;  // default-pool textures and surfaces alive (bindings included)
  bool device_alive = true;
  // The device keeps a frame's draws into the back buffer back until the frame is shown or
  // read. A texture level or shader those draws read calls this before its pixels change or
  // it goes, so that the draws see it as it was when they were made; null: the back buffer
  // is about to be read.
  void (*before_change)(void* device, const void* resource) = nullptr;
  void* device = nullptr;
  void BeforeChange(const void* resource) {
    if (before_change != nullptr) before_change(device, resource);
  }
};

// Counts its owner among the live device objects while it exists (a test seam for leaks).
struct LiveToken {
  LiveToken();
  ~LiveToken();
  LiveToken(const LiveToken&) = delete;
  LiveToken& operator=(const LiveToken&) = delete;
};
int LiveObjectCount();

using PixelStore = std::vector<uint32_t, ZeroPageAllocator<uint32_t>>;

enum class SurfaceKind { kBackBuffer, kOffscreen, kTextureLevel };

class Texture;

class Surface final : public IDirect3DSurface9 {
 public:
  Surface(std::shared_ptr<DeviceShared> shared, SurfaceKind kind, D3DFORMAT format, D3DPOOL pool, DWORD usage);
  ~Surface() override;

  // Sizes the pixel store (zero-filled); false when memory runs out.
  bool Allocate(int width, int height);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  bool Lockable() const;
  // The device wrote the pixels.
  void DeviceWrote() {
    native_stale = true;
    opaque_state = -1;
    write_serial = NextWriteSerial();
    MarkDirty(RECT{0, 0, width, height});
  }
  // The region an update from this texture level copies: what was locked for writing (or
  // otherwise written) since the last update took it; all of it when created.
  void MarkDirty(const RECT& r);
  void ClearDirty() { dirty = RECT{}; }
  bool HasDirty() const { return dirty.left < dirty.right && dirty.top < dirty.bottom; }
  // Pixels copied into [left, right) x [top, bottom) by the device: the alphas of a
  // texture that gets a few small rectangles each frame are kept by rectangle instead of
  // being made again whole.
  void DeviceWroteRect(const RECT& r);
  // Serials of writes, unique across all surfaces: equal serials mean unchanged pixels.
  static uint64_t NextWriteSerial() {
    static uint64_t serial = 0;
    return ++serial;
  }
  // True when every pixel has alpha 255 (looked at once per change; render targets, which
  // change every frame, are never asked).
  bool Opaque();
  // The alpha of every pixel, in rows as the ARGB store's, with kAlphasPadding zeros after
  // the last so that kernels may read a little past a row (made again after each change).
  static constexpr int kAlphasPadding = 32;
  const uint16_t* Alphas();
  // Per row, how many texels from its left have alpha 255 (made again after each change,
  // so a texture drawn into every frame pays one scan a frame, no more than a draw that
  // reads it). A sprite tile of a picture smaller than its texture is opaque where the
  // picture lies, though not the texture as a whole.
  const int32_t* OpaqueRuns();
  // Per row, the pair [first, end) of the texels from the first to the last with alpha
  // above 0 (first >= end: none), made again after each change.
  const int32_t* VisibleSpans();
  // The alpha of every pixel as one byte, in rows of width, when every pixel with alpha
  // above 0 is white (a coverage page: glyphs, prepared outlines); else null. Looked at
  // once per change; a draw that modulates such a page reads a quarter of the bytes.
  const uint8_t* Coverage();
  // A clear of the whole surface kept back: each row is written out when a draw first
  // touches it, but for the pixels that draw stores over, or whole when anything else
  // reads or writes the pixels (Settle). Every frame starts with a clear that the
  // background then covers; this spares writing the frame twice. Of rows [top, bottom)
  // alone, when given: the others keep their pixels.
  void DeferClear(uint32_t value, int top = 0, int bottom = INT32_MAX);
  void Settle() {
    if (clear_deferred) SettleAll();
  }
  // Before a draw touches pixels [x0, x1) of row y; stores_all: it stores every one of them
  // without reading what was there.
  void SettleRow(int y, int x0, int x1, bool stores_all) {
    // A span inside the row's drawn part (every glyph row after the background) needs
    // nothing.
    if (clear_deferred && (settled[2 * static_cast<size_t>(y)] > x0 || settled[2 * static_cast<size_t>(y) + 1] < x1))
      SettleSpan(y, x0, x1, stores_all);
  }
  // Re-applies what the format keeps to a rectangle of the ARGB store after a write.
  void NormalizeRect(int left, int top, int right, int bottom);

  uint32_t* Row(int y) { return argb.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const uint32_t* Row(int y) const { return argb.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  bool IsRenderTarget() const { return kind == SurfaceKind::kBackBuffer || (usage & D3DUSAGE_RENDERTARGET); }

  std::shared_ptr<DeviceShared> shared;
  SurfaceKind kind;
  D3DFORMAT format;
  D3DPOOL pool;
  DWORD usage;
  int width = 0;
  int height = 0;
  uint64_t write_serial = 0;
  // The whole surface is known to hold this pixel as of uniform_serial (a clear).
  uint64_t uniform_serial = 0;
  uint32_t uniform_value = 0;
  PixelStore argb;              // what the device reads and writes
  // Before the first write of the whole store: its pages mapped in at once, not one fault
  // at a time (see PrepareWholeWrite); once done, the pages stay.
  void PrepareWholeStore() {
    if (pages_ready) return;
    pages_ready = true;
    PrepareWholeWrite(argb.data(), argb.size() * sizeof(uint32_t));
  }
  bool pages_ready = false;
  std::vector<uint8_t> native;  // lock storage of the formats that are not 32-bit
  bool native_stale = true;     // the device wrote the ARGB store since native was filled
  int8_t opaque_state = -1;     // every alpha is 255: 1 yes, 0 no, -1 not looked at since the last write
  bool clear_deferred = false;
  uint32_t deferred_value = 0;
  // Per row, while a clear is deferred: the pixels [first, end) that hold what was drawn;
  // the others hold the deferred clear (first >= end: none yet).
  std::vector<int32_t> settled;
  std::vector<uint16_t> alphas;  // see Alphas()
  uint64_t alphas_serial = 0;    // the write serial alphas was made at
  std::vector<int32_t> opaque_runs;  // see OpaqueRuns()
  uint64_t opaque_runs_serial = 0;   // the write serial opaque_runs was made at
  std::vector<int32_t> visible_spans;  // see VisibleSpans()
  uint64_t visible_spans_serial = 0;   // the write serial visible_spans was made at
  std::vector<uint8_t> coverage;     // see Coverage(); empty while the pixels are not white
  uint64_t coverage_serial = 0;      // the write serial coverage was looked at (0: never)
  RECT dirty{};                  // see MarkDirty (the bounding rectangle of the writes)
  bool locked = false;
  RECT lock_rect{};
  DWORD lock_flags = 0;
  Texture* container = nullptr;  // a texture level shares its texture's count
  ULONG refs = 0;
  bool device_owned = false;  // the back buffer while its device lives
  uint64_t id = 0;

 private:
  void SettleAll();
  void SettleSpan(int y, int x0, int x1, bool stores_all);
};

class Texture final : public IDirect3DTexture9 {
 public:
  Texture(std::shared_ptr<DeviceShared> shared, D3DFORMAT format, D3DPOOL pool, DWORD usage);
  ~Texture() override;

  ULONG AddRef() override;
  ULONG Release() override;
  DWORD GetLevelCount() override { return 1; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  Surface level;
  ULONG refs = 1;
  uint64_t id = 0;
  LiveToken live;
};

class PixelShader final : public IDirect3DPixelShader9 {
 public:
  PixelShader(std::shared_ptr<DeviceShared> shared, ShaderProgram program);
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override;

  std::shared_ptr<DeviceShared> shared;
  ShaderProgram program;
  ULONG refs = 1;
  uint64_t id = 0;
  LiveToken live;
};

// A serial number for the call recorder's names of resources.
uint64_t NextResourceId();

}  // namespace kirto::platform::gfx
