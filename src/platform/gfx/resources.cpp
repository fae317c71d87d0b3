/*
 * Keeps the pixels, reference counts and change tracking of the software device's resources.
 * Pixels live in one 32-bit ARGB store: a lock of a 4-byte format points straight into it, while
 * other formats go through a packed copy filled at lock and unpacked at unlock. A reported write
 * takes a new serial, and the cached alphas, runs, spans and coverage are remade once their own
 * serial differs from it. A clear may be pending, so locks and cached views settle it before they
 * read.
 */
#include "platform/gfx/resources.h"

#include <algorithm>
#include <new>

#include "platform/gfx/formats.h"

namespace kirto::platform::gfx {

uint64_t NextResourceId() {
  static uint64_t next = 0;
  return ++next;
}

namespace {
int live_objects = 0;
}  // namespace

LiveToken::LiveToken() { ++live_objects; }
LiveToken::~LiveToken() { --live_objects; }
int LiveObjectCount() { return live_objects; }

// An offscreen surface counts itself; a texture level is counted by its Texture, and a back buffer
// not at all. The destructor tests kind and pool again, so neither may change while the surface
// lives.
Surface::Surface(std::shared_ptr<DeviceShared> s, SurfaceKind k, D3DFORMAT f, D3DPOOL p, DWORD u)
    : shared(std::move(s)), kind(k), format(f), pool(p), usage(u), id(NextResourceId()) {
  if (kind == SurfaceKind::kOffscreen && pool == D3DPOOL_DEFAULT) ++shared->live_default_pool;
  if (kind == SurfaceKind::kOffscreen) ++live_objects;
}

Surface::~Surface() {
  if (kind == SurfaceKind::kOffscreen && pool == D3DPOOL_DEFAULT) --shared->live_default_pool;
  if (kind == SurfaceKind::kOffscreen) --live_objects;
}

bool Surface::Allocate(int w, int h) {
  clear_deferred = false;
  try {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Formats whose alpha is ignored hold 255 there, so their new pixels start as opaque black.
    const uint32_t empty = IgnoresAlpha(format) ? 0xFF000000u : 0u;
    if (empty == 0) {
      // A fresh store, zero as it comes (resize writes nothing; see PixelStore).
      PixelStore().swap(argb);
      argb.resize(n);
    } else {
      argb.assign(n, empty);
    }
    native.clear();
    native.shrink_to_fit();
    // The new serial must be taken before uniform_serial copies it. Width and height still have
    // their former values here; the rectangle of the new size is marked at the end.
    DeviceWrote();
    // A fresh store holds its empty pixel throughout: a first clear to it (a render target
    // cleared before its first draw) writes nothing and leaves the pages untouched.
    uniform_serial = write_serial;
    uniform_value = empty;
  } catch (const std::bad_alloc&) {
    return false;
  }
  width = w;
  height = h;
  MarkDirty(RECT{0, 0, w, h});
  return true;
}

ULONG Surface::AddRef() {
  if (container != nullptr) return container->AddRef();
  return ++refs;
}

// A texture level forwards to its texture, so both interfaces share one count. A count already at
// zero stays there instead of wrapping, and a device_owned surface survives reaching zero.
ULONG Surface::Release() {
  if (container != nullptr) return container->Release();
  if (refs == 0) return 0;
  ULONG left = --refs;
  if (left == 0 && !device_owned) delete this;
  return left;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = D3DSURFACE_DESC{};
  desc->Format = format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = kind == SurfaceKind::kBackBuffer ? D3DUSAGE_RENDERTARGET : usage;
  desc->Pool = pool;
  desc->Width = static_cast<UINT>(width);
  desc->Height = static_cast<UINT>(height);
  return D3D_OK;
}

bool Surface::Lockable() const {
  switch (kind) {
    case SurfaceKind::kBackBuffer:
      return false;
    case SurfaceKind::kOffscreen:
      return true;
    case SurfaceKind::kTextureLevel:
      return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
  }
  return false;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
  if (out == nullptr || locked || !Lockable()) return D3DERR_INVALIDCALL;
  // Held-back draws must see the old pixels, so the device is told before the caller gets a
  // pointer to write through. A read-only lock changes nothing and skips this.
  if (!(flags & D3DLOCK_READONLY)) shared->BeforeChange(this);
  Settle();
  RECT r{0, 0, width, height};
  if (rect != nullptr) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > width || rect->bottom > height)
      return D3DERR_INVALIDCALL;
    r = *rect;
  }
  int bpp = BytesPerPixel(format);
  if (bpp == 4) {
    // A lock of the whole surface for writing is a picture put in whole (an upload).
    if (!(flags & D3DLOCK_READONLY) && r.left == 0 && r.top == 0 && r.right == width && r.bottom == height)
      PrepareWholeStore();
    // Rows have no padding. At width 8, a rectangle starting at column 2 of row 1 begins (1 x 8 +
    // 2) x 4 = 40 bytes in.
    out->Pitch = width * 4;
    out->pBits = reinterpret_cast<uint8_t*>(argb.data()) + (static_cast<size_t>(r.top) * width + r.left) * 4;
  } else {
    size_t size = static_cast<size_t>(width) * height * bpp;
    // native covers the whole surface even for a small rectangle, so the pitch does not depend on
    // the lock. If memory runs out, locked is still false and no unlock is due.
    if (native.size() != size || native_stale) {
      try {
        native.assign(size, 0);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      // The lock storage is refilled only after the device wrote the pixels, so that bits
      // a format leaves unused read back as they were written.
      const uint32_t* s = argb.data();
      for (uint8_t* p = native.data(); p < native.data() + size; p += bpp) PackPixel(format, *s++, p);
      native_stale = false;
    }
    out->Pitch = width * bpp;
    out->pBits = native.data() + (static_cast<size_t>(r.top) * width + r.left) * bpp;
  }
  locked = true;
  lock_rect = r;
  lock_flags = flags;
  return D3D_OK;
}

// Brings what was written under the lock into the ARGB store. Four-byte formats were written in
// place and need only normalizing. Others are unpacked from native, the locked rectangle alone,
// and native stays current because native_stale is left false. A read-only lock takes no new
// serial, so the caches stay valid.
HRESULT Surface::UnlockRect() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  if (lock_flags & D3DLOCK_READONLY) return D3D_OK;
  opaque_state = -1;
  write_serial = NextWriteSerial();
  const RECT& r = lock_rect;
  int bpp = BytesPerPixel(format);
  MarkDirty(r);
  if (bpp == 4) {
    NormalizeRect(r.left, r.top, r.right, r.bottom);
    return D3D_OK;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* p = native.data() + (static_cast<size_t>(y) * width + r.left) * bpp;
    uint32_t* d = Row(y) + r.left;
    for (int x = r.left; x < r.right; ++x, p += bpp) *d++ = UnpackPixel(format, p);
  }
  return D3D_OK;
}

// Records the clear without writing pixels. A row's pair is [0, 0) when it waits for the clear and
// [0, width) when it lies outside the band: with height 4, top 1 and bottom 3, rows 1 and 2 wait
// and rows 0 and 3 keep their pixels.
void Surface::DeferClear(uint32_t value, int top, int bottom) {
  settled.assign(static_cast<size_t>(height) * 2, 0);
  for (int y = 0; y < height; ++y)
    if (y < top || y >= bottom) settled[2 * static_cast<size_t>(y) + 1] = width;
  clear_deferred = true;
  deferred_value = value;
}

// Writes the clear around each row's drawn part. In a row 10 wide with [3, 7) drawn, pixels 0 to 2
// and 7 to 9 are filled; a fully drawn row gets two empty fills.
void Surface::SettleAll() {
  for (int y = 0; y < height; ++y) {
    int32_t first = settled[2 * y], end = settled[2 * y + 1];
    if (first >= end) {
      std::fill(Row(y), Row(y) + width, deferred_value);
    } else {
      std::fill(Row(y), Row(y) + first, deferred_value);
      std::fill(Row(y) + end, Row(y) + width, deferred_value);
    }
  }
  clear_deferred = false;
}

// Needs a pending clear. With [2, 5) drawn and a span [8, 10), the drawn part becomes [2, 10):
// pixels 5 to 7 get the clear, and 8 and 9 too unless stores_all. The gap must be filled because
// one pair cannot describe two separate parts.
void Surface::SettleSpan(int y, int x0, int x1, bool stores_all) {
  int32_t& first = settled[2 * y];
  int32_t& end = settled[2 * y + 1];
  if (first == 0 && end == width) return;
  // The row's drawn part grows to the hull of what it was and the span; the pixels the hull
  // gains get the clear, but for those the draw is about to store over.
  uint32_t* row = Row(y);
  auto fill = [&](int a, int b) {
    if (stores_all) {
      if (a < std::min(b, x0)) std::fill(row + a, row + std::min(b, x0), deferred_value);
      if (std::max(a, x1) < b) std::fill(row + std::max(a, x1), row + b, deferred_value);
    } else if (a < b) {
      std::fill(row + a, row + b, deferred_value);
    }
  };
  // With nothing drawn yet the span alone becomes the drawn part; joined to a [0, 0) pair it would
  // stretch to column 0.
  if (first >= end) {
    fill(x0, x1);
    first = x0;
    end = x1;
    return;
  }
  int lo = std::min(first, x0), hi = std::max(end, x1);
  fill(lo, first);
  fill(end, hi);
  first = lo;
  end = hi;
}

bool Surface::Opaque() {
  if (IsRenderTarget()) return false;
  Settle();
  if (opaque_state < 0) {
    // ANDing the pixels keeps the top byte at 0xFF only when each alpha is 255.
    uint32_t all = 0xFF000000u;
    for (uint32_t p : argb) all &= p;
    opaque_state = (all & 0xFF000000u) == 0xFF000000u ? 1 : 0;
  }
  return opaque_state == 1;
}

// A run ends at the first alpha below 255 even if opaque pixels follow: alphas 255, 255, 0, 255
// give 2.
const int32_t* Surface::OpaqueRuns() {
  Settle();
  if (opaque_runs.empty() || opaque_runs_serial != write_serial) {
    opaque_runs.assign(static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      const uint32_t* row = Row(y);
      int32_t x = 0;
      while (x < width && (row[x] >> 24) == 0xFF) ++x;
      opaque_runs[static_cast<size_t>(y)] = x;
    }
    opaque_runs_serial = write_serial;
  }
  return opaque_runs.data();
}

// Trims the ends of each row but not holes inside: alphas 0, 9, 0, 4, 0 give [1, 4). A wholly
// transparent row gives [width, width).
const int32_t* Surface::VisibleSpans() {
  Settle();
  if (visible_spans.empty() || visible_spans_serial != write_serial) {
    visible_spans.assign(2 * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      const uint32_t* row = Row(y);
      int32_t first = 0, end = width;
      while (first < width && (row[first] >> 24) == 0) ++first;
      while (end > first && (row[end - 1] >> 24) == 0) --end;
      visible_spans[2 * static_cast<size_t>(y)] = first;
      visible_spans[2 * static_cast<size_t>(y) + 1] = end;
    }
    visible_spans_serial = write_serial;
  }
  return visible_spans.data();
}

const uint16_t* Surface::Alphas() {
  Settle();
  if (alphas.empty() || alphas_serial != write_serial) {
    alphas.assign(argb.size() + kAlphasPadding, 0);
    for (size_t i = 0; i < argb.size(); ++i) alphas[i] = static_cast<uint16_t>(argb[i] >> 24);
    alphas_serial = write_serial;
  }
  return alphas.data();
}

namespace {

// Whether every pixel of [x0, x1) x [y0, y1) with alpha above 0 is white. A texture that
// is not stops the look at its first such pixel, mostly at once.
bool WhereVisibleWhite(const Surface& s, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = s.Row(y);
    // The row is scanned to its end with & instead of a branch, and bad is tested once a row.
    // 0x80FF0000 sets it; 0x80FFFFFF and the invisible 0x00123456 do not.
    uint32_t bad = 0;
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = row[x];
      bad |= static_cast<uint32_t>(p >> 24 != 0) & static_cast<uint32_t>((p & 0xFFFFFFu) != 0xFFFFFFu);
    }
    if (bad != 0) return false;
  }
  return true;
}

// out is a whole page in rows of s.width, and the rectangle lands at its own place in it, so the
// same code serves full copies and partial updates.
void CopyAlphas(const Surface& s, int x0, int y0, int x1, int y1, uint8_t* out) {
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = s.Row(y);
    uint8_t* a = out + static_cast<size_t>(y) * static_cast<size_t>(s.width);
    for (int x = x0; x < x1; ++x) a[x] = static_cast<uint8_t>(row[x] >> 24);
  }
}

}  // namespace

const uint8_t* Surface::Coverage() {
  Settle();
  if (coverage_serial != write_serial) {
    // Recorded whatever the answer: empty coverage with a current serial means known not white,
    // which spares another scan.
    coverage_serial = write_serial;
    if (WhereVisibleWhite(*this, 0, 0, width, height)) {
      coverage.resize(argb.size());
      CopyAlphas(*this, 0, 0, width, height, coverage.data());
    } else {
      std::vector<uint8_t>().swap(coverage);
    }
  }
  return coverage.empty() ? nullptr : coverage.data();
}

void Surface::MarkDirty(const RECT& r) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  // An empty dirty is replaced, not joined, because a union with its zero corner would reach back
  // to the origin.
  if (!HasDirty()) {
    dirty = r;
    return;
  }
  dirty.left = std::min(dirty.left, r.left);
  dirty.top = std::min(dirty.top, r.top);
  dirty.right = std::max(dirty.right, r.right);
  dirty.bottom = std::max(dirty.bottom, r.bottom);
}

// r must lie inside the surface and already hold its final pixels, which are read back here. The
// two tests for current caches must come before write_serial moves on. Runs and visible spans are
// not patched, so they are remade whole when next asked.
void Surface::DeviceWroteRect(const RECT& r) {
  const bool alphas_current = !alphas.empty() && alphas_serial == write_serial;
  // A coverage page that takes a few glyph cells is kept up by rectangle; once a
  // rectangle is not white the page is not either. One that was not white may have
  // become so: it is looked at whole when next asked.
  const bool coverage_current = !coverage.empty() && coverage_serial == write_serial;
  const int8_t was_opaque = opaque_state;
  native_stale = true;
  write_serial = NextWriteSerial();
  MarkDirty(r);
  uint32_t all = 0xFF000000u;
  for (int y = r.top; y < r.bottom; ++y) {
    const uint32_t* s = Row(y);
    uint16_t* a = alphas_current ? alphas.data() + static_cast<size_t>(y) * static_cast<size_t>(width) : nullptr;
    for (int x = r.left; x < r.right; ++x) {
      all &= s[x];
      if (a != nullptr) a[x] = static_cast<uint16_t>(s[x] >> 24);
    }
  }
  if (alphas_current) alphas_serial = write_serial;
  if (coverage_current) {
    coverage_serial = write_serial;
    if (WhereVisibleWhite(*this, r.left, r.top, r.right, r.bottom)) {
      CopyAlphas(*this, r.left, r.top, r.right, r.bottom, coverage.data());
    } else {
      std::vector<uint8_t>().swap(coverage);
    }
  }
  // A pixel that is not opaque settles it; an opaque rectangle keeps only a known yes.
  if ((all & 0xFF000000u) != 0xFF000000u) {
    opaque_state = 0;
  } else {
    // A former no becomes unknown, since this rectangle may have covered the last pixel that was
    // not opaque.
    opaque_state = was_opaque == 1 ? 1 : -1;
  }
}

void Surface::NormalizeRect(int left, int top, int right, int bottom) {
  if (format == D3DFMT_A8R8G8B8) return;
  for (int y = top; y < bottom; ++y) {
    uint32_t* d = Row(y);
    if (format == D3DFMT_X8R8G8B8) {
      for (int x = left; x < right; ++x) d[x] |= 0xFF000000u;
    } else {
      for (int x = left; x < right; ++x) d[x] = NormalizePixel(format, d[x]);
    }
  }
}

// Setting container sends the level's AddRef and Release to this texture. The level's own
// constructor counts nothing for its kind, so the default-pool count is raised here.
Texture::Texture(std::shared_ptr<DeviceShared> s, D3DFORMAT f, D3DPOOL p, DWORD u)
    : level(s, SurfaceKind::kTextureLevel, f, p, u), id(NextResourceId()) {
  level.container = this;
  if (p == D3DPOOL_DEFAULT) ++level.shared->live_default_pool;
}

Texture::~Texture() {
  if (level.pool == D3DPOOL_DEFAULT) --level.shared->live_default_pool;
}

ULONG Texture::AddRef() { return ++refs; }

ULONG Texture::Release() {
  if (refs == 0) return 0;
  // Held-back draws may still read the level, so the device is told before the last reference goes
  // and the pixels with it.
  if (refs == 1) level.shared->BeforeChange(&level);
  ULONG left = --refs;
  if (left == 0) delete this;
  return left;
}

HRESULT Texture::GetLevelDesc(UINT index, D3DSURFACE_DESC* desc) {
  if (index != 0) return D3DERR_INVALIDCALL;
  return level.GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT index, IDirect3DSurface9** surface) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (index != 0) return D3DERR_INVALIDCALL;
  // The caller's reference is held on the texture, and releasing the returned surface gives it
  // back there.
  AddRef();
  *surface = &level;
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT index, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (index != 0) return D3DERR_INVALIDCALL;
  return level.LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT index) {
  if (index != 0) return D3DERR_INVALIDCALL;
  return level.UnlockRect();
}

PixelShader::PixelShader(std::shared_ptr<DeviceShared> s, ShaderProgram p)
    : shared(std::move(s)), program(std::move(p)), id(NextResourceId()) {}

ULONG PixelShader::Release() {
  if (refs == 0) return 0;
  // The key passed is the address of program, not of the shader object, as a texture passes its
  // level.
  if (refs == 1) shared->BeforeChange(&program);
  ULONG left = --refs;
  if (left == 0) delete this;
  return left;
}

}  // namespace kirto::platform::gfx
