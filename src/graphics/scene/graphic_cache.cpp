/*
 * Holds loaded and generated graphics in a fixed table of slots, as 32-bit pixels or an 8-bit
 * mask, with textures cut from the pixels on request. A creating call takes the first free slot,
 * fills it and marks it in use last; a failure on the way leaves the slot free. Holders are
 * counted from 0, so a release frees the slot when the count falls below zero. Writes change the
 * pixels first and then upload the tiles they touch. Because the pixels are kept, textures can be
 * dropped and rebuilt from them around a device reset.
 */
#include "graphics/scene/graphic_cache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "common/game_folder.h"
#include "common/geometry.h"
#include "files/data_file.h"
#include "graphics/scene/graphic_file.h"
#include "graphics/scene/pixel_filters.h"
#include "platform/thread.h"

namespace kirto {
namespace {

// A fixed array, so that entry pointers handed to callers stay valid and InTable can check one by
// its address alone.
std::array<GraphicCacheEntry, kGraphicCacheSize> entries;
platform::CRITICAL_SECTION cache_lock;
std::atomic<bool> started{false};
// Until these are set no texture can be made: a request for textures fails, while pixel-only
// graphics and masks still work.
GraphicTextureHooks hooks;

// The most tiles one graphic may have: far more than any image of the largest accepted
// size needs with the smallest tile.
constexpr int64_t kMaxTiles = 1 << 20;

// ceil(a / b) for a tile count; an empty or negative extent needs no tiles.
int32_t TilesFor(int32_t extent, int32_t usable) {
  if (extent <= 0) return 0;
  // Widened: the largest extents must not overflow on the way to the count.
  return static_cast<int32_t>((int64_t{extent} + usable - 1) / usable);
}

// Leaves the section on every return path, of which the functions below have many. Copying is
// deleted because a copy would leave the section a second time.
class CacheLock {
 public:
  CacheLock() { platform::EnterCriticalSection(&cache_lock); }
  ~CacheLock() { platform::LeaveCriticalSection(&cache_lock); }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;
};

// Has to run before a CacheLock is made, since InitGraphicManager is what initialises the critical
// section.
void EnsureStarted() {
  if (!started.load()) InitGraphicManager();
}

// Checks the address before anything is read through the pointer, so null or a pointer from
// elsewhere is refused without being dereferenced.
bool InTable(const GraphicCacheEntry* e) {
  return e && e >= entries.data() && e < entries.data() + entries.size();
}

// A bordered buffer has one extra pixel on each side, so image pixel (0, 0) lies at buffer
// position (1, 1). Every conversion between image and buffer positions depends on this.
bool Bordered(const GraphicCacheEntry& e) { return (e.flags & kGraphicNoBorder) == 0; }

void ReleaseTextures(GraphicCacheEntry& e) {
  for (CacheTexture& t : e.textures) {
    if (t && hooks.releaseTexture) hooks.releaseTexture(t);
    t = nullptr;
  }
}

// Textures are plain pointers that must go back through the hook before the assignment; the pixel
// and mask buffers are freed by the assignment itself.
void ResetEntry(GraphicCacheEntry& e) {
  ReleaseTextures(e);
  e = GraphicCacheEntry{};
}

// The slot is not reserved: it counts as free until inUse is set. The caller must therefore hold
// the lock from here until the entry is finished.
GraphicCacheEntry* FirstFree() {
  for (auto& e : entries) {
    if (!e.inUse) return &e;
  }
  return nullptr;
}

// Gives null instead of throwing when memory runs out. The elements are not initialised, so the
// caller has to fill them all.
template <typename T>
std::unique_ptr<T[]> Allocate(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// Fills and canvases come from definitions and scenario numbers: they share the decoders'
// area cap, so that a ".def" of 16384 x 16384 cannot ask for gigabytes.
bool SaneGraphicSize(int32_t width, int32_t height) {
  // The sides are checked before the product, which is taken in 64 bits. A zero side passes and
  // makes an empty graphic.
  return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         static_cast<int64_t>(width) * height <= kMaxImagePixels;
}

// Counts the border too, since stride and rows include it.
size_t BufferCount(const GraphicCacheEntry& e) { return static_cast<size_t>(e.stride) * static_cast<size_t>(e.rows); }

void SetName(GraphicCacheEntry& e, std::string_view name) {
  // A longer name is cut to fit and always ends in a zero. LoadGraphic refuses such names
  // beforehand, because a cut name would never compare equal to the full one.
  size_t n = std::min(name.size(), sizeof e.name - 1);
  std::memcpy(e.name, name.data(), n);
  e.name[n] = '\0';
}

// The pointer a caller knows the graphic by, in the same order of choice as Report for a graphic
// with textures. The texture array is not resized once the entry is finished, so its address stays
// a valid key.
void* KeyOf(GraphicCacheEntry& e) {
  if (!e.textures.empty()) return e.textures.data();
  if (e.mask) return e.mask.get();
  return e.pixels.get();
}

void Report(GraphicCacheEntry& e, bool textures, void** pixelsOrTextures, int32_t* tileCount, int32_t* tileWidth,
            int32_t* tileHeight) {
  // An entry without textures gives its mask or pixels even when textures were asked for, so the
  // result need not be a texture array.
  if (pixelsOrTextures) {
    *pixelsOrTextures = textures && !e.textures.empty() ? static_cast<void*>(e.textures.data())
                        : e.mask                       ? static_cast<void*>(e.mask.get())
                                                       : static_cast<void*>(e.pixels.get());
  }
  if (tileCount) *tileCount = textures ? e.tileCount : 0;
  if (tileWidth) *tileWidth = textures ? e.tileWidth : 0;
  if (tileHeight) *tileHeight = textures ? e.tileHeight : 0;
}

bool UploadTile(const GraphicCacheEntry& e, int i) {
  // Without a hook or pixels nothing is uploaded. CutTiles ignores this result: a texture that
  // exists but could not be filled does not fail the graphic.
  if (!hooks.uploadPixels || !e.pixels) return false;
  return hooks.uploadPixels(e.pixels.get(), e.textures[i], e.tileRects[i], e.stride * 4) == 1;
}

// Cuts the pixels into square tiles; neighbours of a bordered graphic overlap by two
// pixels, so every tile carries a one-pixel border of its own.
bool CutTiles(GraphicCacheEntry& e) {
  if (!hooks.createSquareTexture || !e.pixels) return false;
  int32_t across = 0, down = 0;
  // The graphic bits are passed on as tile bits, so the two sets of constants must keep equal
  // values for these flags.
  int32_t size = PlanTextureTiles(e.flags & (kGraphicSingleTexture | kGraphicNoBorder), e.width, e.height, &across,
                                  &down);
  int64_t count = int64_t{across} * down;
  // Refuses a size whose step would be zero or less, including the single-texture size of 2^31,
  // which turns negative as a signed number. A count of 0 is accepted.
  if (size <= 2 || count < 0 || count > kMaxTiles) return false;
  int32_t step = Bordered(e) ? size - 2 : size;
  // One element more than there are tiles: the last stays null, and the array is never empty, so
  // KeyOf works even for a graphic with no tiles.
  e.textures.assign(static_cast<size_t>(count) + 1, nullptr);
  e.tileRects.assign(static_cast<size_t>(count) + 1, Rect{});
  e.tileCount = static_cast<int32_t>(count);
  e.tileWidth = e.tileHeight = size;
  int i = 0;
  for (int32_t r = 0; r < down; r++) {
    for (int32_t c = 0; c < across; c++, i++) {
      // Rectangles are in buffer positions and are cut at the buffer's edge. A bordered 300 x 200
      // image has a 302 x 202 buffer; with tiles of 256 the step is 254, so tile 0 covers columns
      // 0 to 256 and tile 1 covers 254 to 302.
      int64_t left = int64_t{c} * step, top = int64_t{r} * step;
      Rect rect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                static_cast<int32_t>(left + std::min<int64_t>(size, e.stride - left)),
                static_cast<int32_t>(top + std::min<int64_t>(size, e.rows - top))};
      e.tileRects[i] = rect;
      e.textures[i] = hooks.createSquareTexture(size);
      // Textures made so far stay in the entry; FinishEntry resets it and so releases them.
      if (!e.textures[i]) return false;
      UploadTile(e, i);
    }
  }
  return true;
}

bool ReadGraphicSourceFile(const char* name, bool thumbnail, std::vector<uint8_t>* file) {
  if (!thumbnail) return ReadGraphFolderFile(name, file);
  // The name is joined to a folder path below, so it has to be checked here first; the other
  // branch hands the name on unjoined.
  if (!IsSafeDataName(name)) return false;
  return ReadWholeDataFile(std::string(SaveFolder) + name, "archive.dat", file);
}

// Overlay parts are blended into the pixels in order; a part that cannot be read or
// decoded is skipped, and each is clipped to the buffer and to its own image.
void ApplyOverlayParts(uint32_t* pixels, int32_t stride, int32_t rows, bool bordered, int32_t count,
                       const GraphicOverlayPart* parts) {
  if (!parts) return;
  for (int32_t i = 0; i < count; i++) {
    const GraphicOverlayPart& part = parts[i];
    // The field may be full with no terminating zero, so the length is bounded by the array.
    std::string name(part.file.data(), strnlen(part.file.data(), part.file.size()));
    std::vector<uint8_t> file;
    if (!ReadGraphFolderFile(name, &file)) continue;
    int32_t pw = 0, ph = 0, bits = 0;
    PixelImage img = DecodeImage(kBorderNone, file, &pw, &ph, &bits);
    if (!img) continue;
    const auto& v = part.values;
    // Part positions are given in image coordinates, so a bordered buffer shifts them by one.
    int64_t dx = int64_t{v[1]} + (bordered ? 1 : 0), dy = int64_t{v[2]} + (bordered ? 1 : 0);
    // A width or height of 0 stands for the part image's own. The values are widened so that
    // positions near the 32-bit limits do not overflow while clipping.
    int64_t w = v[3] ? v[3] : pw, h = v[4] ? v[4] : ph, sx = v[5], sy = v[6];
    if (!ClipCopy(dx, dy, sx, sy, w, h, stride, rows, pw, ph)) continue;
    // The source rows are the part image's own rows.
    BlendPixelRect(pixels, static_cast<int32_t>(dx), static_cast<int32_t>(dy), stride * 4, img.get(),
                   static_cast<int32_t>(sx), static_cast<int32_t>(sy), pw * 4, static_cast<int32_t>(w),
                   static_cast<int32_t>(h), v[0]);
  }
}

PixelImage UnborderedCopy(const GraphicCacheEntry& e) {
  if (!e.pixels) return nullptr;
  size_t w = static_cast<size_t>(e.width), h = static_cast<size_t>(e.height);
  PixelImage out = Allocate<uint32_t>(w * h);
  if (!out) return nullptr;
  // Skips the border row and column: with a 3-pixel-wide image and a stride of 5, image row 0
  // starts at element 6.
  size_t off = Bordered(e) ? 1 : 0;
  for (size_t y = 0; y < h; y++) {
    std::memcpy(out.get() + y * w, e.pixels.get() + (y + off) * static_cast<size_t>(e.stride) + off, w * 4);
  }
  return out;
}

// Keeps the border as it is, so the copy fits only an entry with the same stride and rows. The
// callers have checked that the source has pixels.
PixelImage WholeCopy(const GraphicCacheEntry& e) {
  size_t n = BufferCount(e);
  PixelImage out = Allocate<uint32_t>(n);
  if (out && n) std::memcpy(out.get(), e.pixels.get(), n * 4);
  return out;
}

// Fills the entry's shape from its pixels and size; the caller sets name and flags.
void SetGeometry(GraphicCacheEntry& e, int32_t width, int32_t height) {
  e.width = width;
  e.height = height;
  // Reads the flags, so they must be stored in the entry before this call.
  e.stride = Bordered(e) ? width + 2 : width;
  e.rows = Bordered(e) ? height + 2 : height;
}

// Keeps the border a repeat of the edge after a write of the image rectangle r.
void RefreshGraphicBorder(GraphicCacheEntry& e, const Rect& r) {
  // The side columns come first and the top and bottom rows after them. The rows are copied one
  // pixel wider on each side, so the corners take their value from side pixels that are already
  // renewed; the other order would leave old corners.
  if (!Bordered(e) || !e.pixels) return;
  uint32_t* p = e.pixels.get();
  size_t s = static_cast<size_t>(e.stride);
  for (int32_t y = r.top; y < r.bottom; y++) {
    size_t row = static_cast<size_t>(y + 1) * s;
    if (r.left == 0) p[row] = p[row + 1];
    if (r.right == e.width) p[row + e.width + 1] = p[row + e.width];
  }
  size_t first = static_cast<size_t>(r.left), count = static_cast<size_t>(r.right - r.left) + 2;
  if (r.top == 0) std::memcpy(p + first, p + s + first, count * 4);
  if (r.bottom == e.height) {
    std::memcpy(p + (e.rows - 1) * s + first, p + (e.rows - 2) * s + first, count * 4);
  }
}

// After a write of the image rectangle r: the border, then every tile it touches.
void AfterWrite(GraphicCacheEntry& e, const Rect& r) {
  RefreshGraphicBorder(e, r);
  if (!(e.flags & kGraphicTextures)) return;
  // In buffer positions the image rectangle lies one further right and down, and its border may
  // have changed one pixel around it. Columns 10 to 20 of the image are therefore 11 to 21 in the
  // buffer and 10 to 22 with the border.
  Rect touched = Bordered(e) ? Rect{r.left, r.top, r.right + 2, r.bottom + 2} : r;
  for (int i = 0; i < e.tileCount; i++) {
    Rect meet;
    // Overlapping tiles can both hold a changed pixel, so the loop does not stop at the first hit.
    // A texture released for a reset is skipped here and gets the new pixels in
    // RestoreCacheTextures.
    if (e.textures[i] && IntersectRects(e.tileRects[i], touched, meet)) UploadTile(e, i);
  }
}

// A shared graphic may have other holders who would see the change, so writes to it are dropped.
// Masks and render targets are refused too, as they have no pixels.
bool Writable(const GraphicCacheEntry* e) {
  return InTable(e) && e->inUse && !(e->flags & kGraphicShared) && e->pixels;
}

// Clips a write of w x rows at image (x, y) against the destination and (when given) a
// source graphic; the buffer offsets of both.
struct WriteRect {
  // These are image positions without the border, which BufferAt adds later. They are 64 bits wide
  // so that clipping cannot overflow.
  int64_t dx, dy, sx, sy, w, h;
};
bool ClipWrite(const GraphicCacheEntry& d, int32_t x, int32_t y, int32_t width, int32_t rows, int64_t sourceWidth,
               int64_t sourceHeight, int32_t sourceX, int32_t sourceY, WriteRect* out) {
  WriteRect r{x, y, sourceX, sourceY, width, rows};
  // When nothing is left after clipping, the result stays unset and the caller must not write.
  if (!ClipCopy(r.dx, r.dy, r.sx, r.sy, r.w, r.h, d.width, d.height, sourceWidth, sourceHeight)) return false;
  *out = r;
  return true;
}

Rect ImageRect(const WriteRect& r) {
  return Rect{static_cast<int32_t>(r.dx), static_cast<int32_t>(r.dy), static_cast<int32_t>(r.dx + r.w),
              static_cast<int32_t>(r.dy + r.h)};
}

// Takes image positions: with a bordered width of 100 the stride is 102, and (0, 0) gives element
// 103.
uint32_t* BufferAt(GraphicCacheEntry& e, int64_t x, int64_t y) {
  int64_t b = Bordered(e) ? 1 : 0;
  return e.pixels.get() + (y + b) * e.stride + (x + b);
}

const uint32_t* BufferAt(const GraphicCacheEntry& e, int64_t x, int64_t y) {
  int64_t b = Bordered(e) ? 1 : 0;
  return e.pixels.get() + (y + b) * e.stride + (x + b);
}

// The last step of making a graphic. If a texture cannot be made, the slot is emptied again with
// whatever it already holds; otherwise inUse makes the entry visible to the searches.
GraphicCacheEntry* FinishEntry(GraphicCacheEntry* slot, bool textures) {
  if (textures && !CutTiles(*slot)) {
    ResetEntry(*slot);
    return nullptr;
  }
  slot->inUse = 1;
  return slot;
}

}  // namespace

int32_t PlanTextureTiles(uint32_t flags, int32_t width, int32_t height, int32_t* countX, int32_t* countY) {
  bool border = (flags & kTileNoBorder) == 0;
  if (flags & kTileSingleTexture) {
    // Widened, so that the border of the largest sizes does not overflow.
    int64_t w = width, h = height;
    if (border) {
      w += 2;
      h += 2;
    }
    // The smallest power of two from 32 up that holds the longer side with its border: a bordered
    // side of 254 needs 256, while 255 needs 257 and so gets 512.
    uint32_t need = static_cast<uint32_t>(std::min<int64_t>(std::max(w, h), 0xFFFFFFFF));
    uint32_t size = 32;
    // The comparison is unsigned, as the sizes are; a size past 2^31 cannot be a texture.
    while (size < need && size < 0x80000000u) size <<= 1;
    if (countX) *countX = 1;
    if (countY) *countY = 1;
    return static_cast<int32_t>(size);
  }
  int32_t edge = border ? 2 : 0;
  auto count = [&](int32_t s) -> uint32_t {
    return static_cast<uint32_t>(TilesFor(width, s - edge)) * static_cast<uint32_t>(TilesFor(height, s - edge));
  };
  int32_t full = border ? 254 : 256;
  int32_t size;
  // When both sides fill at least one whole tile of 256, that size is taken without comparing
  // costs.
  if (width >= full && height >= full) {
    size = 256;
  } else {
    // Each cost is the tile count times a weight, which per pixel of the tile is 4, 3, 2 and 1
    // from the smallest size up. A bordered 300 x 200 image needs 70, 20, 6 or 2 tiles, costing
    // 286720, 245760, 196608 or 131072, so 256 is chosen. A 20 x 20 image needs one tile at any
    // size and gets 32. Equal costs go to the larger size.
    uint32_t c32 = count(32) * 4096u, c64 = count(64) * 12288u, c128 = count(128) * 32768u, c256 = count(256) * 65536u;
    int32_t small = c32 < c64 ? 32 : 64;
    uint32_t small_cost = c32 < c64 ? c32 : c64;
    int32_t large = c128 < c256 ? 128 : 256;
    uint32_t large_cost = c128 < c256 ? c128 : c256;
    size = small_cost < large_cost ? small : large;
  }
  if (countX) *countX = TilesFor(width, size - edge);
  if (countY) *countY = TilesFor(height, size - edge);
  return size;
}

void SetGraphicTextureHooks(const GraphicTextureHooks& h) { hooks = h; }

void InitGraphicManager() {
  for (auto& e : entries) e = GraphicCacheEntry{};
  StartGraphicDefinitions();
  platform::InitializeCriticalSection(&cache_lock);
  // Set last, so that a thread which sees the flag also finds the lock initialised.
  started.store(true);
}

void ShutdownGraphicManager() {
  if (!started.load()) return;
  {
    // The inner block ends the lock before the critical section is deleted; a lock held to the end
    // of the function would leave a section that no longer exists.
    CacheLock lock;
    for (auto& e : entries) {
      if (e.inUse && --e.refCount < 0) ResetEntry(e);
    }
  }
  FreeGraphicDefinitions();
  platform::DeleteCriticalSection(&cache_lock);
  started.store(false);
}

bool GraphicManagerStarted() { return started.load(); }

// Looks for a shared entry with the same name and colour type. If its texture and border bits also
// match a shared request, it gains a reference and is returned. Otherwise it can still serve as a
// source whose pixels are copied, which saves reading and decoding the file. Only then is a file
// decoded.
GraphicCacheEntry* LoadGraphic(uint32_t flags, const char* name, void** pixelsOrTextures, int32_t* width,
                               int32_t* height, int32_t* bitsPerPixel, int32_t* tileCount, int32_t* tileWidth,
                               int32_t* tileHeight, uint32_t colourType, int32_t partCount,
                               const GraphicOverlayPart* parts) {
  EnsureStarted();
  CacheLock lock;
  // The name must fit the entry whole, because later searches compare against the stored name.
  if (!name || std::strlen(name) >= sizeof(GraphicCacheEntry::name)) return nullptr;
  // A graphic with overlay parts is its own: never shared.
  if (partCount > 0) flags &= ~kGraphicShared;
  const uint32_t kMatchBits = kGraphicTextures | kGraphicNoBorder;
  GraphicCacheEntry* source = nullptr;
  for (auto& e : entries) {
    if (!e.inUse || !(e.flags & kGraphicShared) || e.colourType != colourType || std::strcmp(e.name, name) != 0) {
      continue;
    }
    if ((flags & kGraphicShared) && (e.flags & kMatchBits) == (flags & kMatchBits)) {
      e.refCount++;
      if (width) *width = e.width;
      if (height) *height = e.height;
      if (bitsPerPixel) *bitsPerPixel = e.bitsPerPixel;
      Report(e, flags & kGraphicTextures, pixelsOrTextures, tileCount, tileWidth, tileHeight);
      return &e;
    }
    // A shared request searches on, as an exact match may still follow. A private request can
    // never match exactly, so it stops at the first source with the same texture bit.
    source = &e;
    if (!(flags & kGraphicShared) && (e.flags & kGraphicTextures) == (flags & kGraphicTextures)) break;
  }
  // A shared source of a colour type already has it in its pixels, and applying it again
  // would colour the base twice; its parts, blended in afterwards, would keep their own
  // colours. So a recoloured graphic with parts is decoded afresh: the colour then covers
  // the base once and the parts always, as when the graphic is loaded alone.
  if (partCount > 0 && colourType != 0) source = nullptr;
  // Taken after the search, so a shared graphic is still found when the table is full.
  GraphicCacheEntry* slot = FirstFree();
  if (!slot) return nullptr;

  PixelImage pixels;
  int32_t w = 0, h = 0, bits = 0;
  bool copied = false;
  if (source && source->pixels) {
    w = source->width;
    h = source->height;
    bits = source->bitsPerPixel;
    // The copy has to get the border the request wants, whatever the source has: it is taken off,
    // added or kept.
    if (flags & kGraphicNoBorder) {
      pixels = UnborderedCopy(*source);
    } else if (!Bordered(*source)) {
      pixels = AddImageBorder(source->pixels.get(), w, h);
    } else {
      pixels = WholeCopy(*source);
    }
    if (!pixels) return nullptr;
    copied = true;
  } else {
    std::string_view n(name);
    bool thumbnail = n.size() >= 4 && n.substr(n.size() - 4) == ".gra";
    // Thumbnails change with every save: never shared.
    if (thumbnail) flags &= ~kGraphicShared;
    std::vector<uint8_t> file;
    if (!ReadGraphicSourceFile(name, thumbnail, &file)) return nullptr;
    // A file that carries its own border is decoded without adding one, as its outermost pixels
    // already are the border.
    int32_t mode = (flags & (kGraphicNoBorder | kGraphicOwnBorder)) ? kBorderNone
                   : (flags & kGraphicClearEdge)                   ? kBorderClearEdge
                                                                   : kBorderAdd;
    int32_t dw = 0, dh = 0;
    pixels = DecodeImage(mode, file, &dw, &dh, &bits);
    if (!pixels) return nullptr;
    // The decoded size includes the border, added or own. A 100 x 80 file with an added border
    // decodes to 102 x 82 and gives 100 x 80; one with its own border gives 98 x 78.
    w = (flags & kGraphicNoBorder) ? dw : dw - 2;
    h = (flags & kGraphicNoBorder) ? dh : dh - 2;
    // A file that should carry its own border but is too small to have an inside.
    if (w <= 0 || h <= 0) return nullptr;
    // From here on the entry is like any other bordered graphic, so the origin of the border is
    // not kept.
    flags &= ~kGraphicOwnBorder;
  }

  GraphicCacheEntry& e = *slot;
  e.flags = flags;
  SetGeometry(e, w, h);
  // Parts go in before the colour, so that a recoloured graphic colours them along with the base.
  ApplyOverlayParts(pixels.get(), e.stride, e.rows, Bordered(e), partCount, parts);
  // Pixels copied from a source of this colour type already have it (and carry no parts).
  if (!copied) ApplyColourType(colourType, pixels.get(), e.stride, e.rows);
  SetName(e, name);
  e.colourType = colourType;
  e.pixels = std::move(pixels);
  e.bitsPerPixel = bits;
  // Zero stands for the one holder this call creates.
  e.refCount = 0;
  if (!FinishEntry(slot, flags & kGraphicTextures)) return nullptr;
  if (width) *width = e.width;
  if (height) *height = e.height;
  if (bitsPerPixel) *bitsPerPixel = e.bitsPerPixel;
  Report(e, flags & kGraphicTextures, pixelsOrTextures, tileCount, tileWidth, tileHeight);
  return slot;
}

GraphicCacheEntry* CreateColourGraphic(uint32_t flags, const char* name, int32_t width, int32_t height,
                                       uint32_t colour, void** pixelsOrTextures, int32_t* tileCount,
                                       int32_t* tileWidth, int32_t* tileHeight, int32_t partCount,
                                       const GraphicOverlayPart* parts) {
  EnsureStarted();
  CacheLock lock;
  if (!name) name = "";
  // The name alone decides: an entry in use under it is returned whatever its size, colour or
  // flags. Different fills therefore need different names.
  for (auto& e : entries) {
    if (e.inUse && std::strcmp(e.name, name) == 0) {
      e.refCount++;
      Report(e, flags & kGraphicTextures, pixelsOrTextures, tileCount, tileWidth, tileHeight);
      return &e;
    }
  }
  if (!SaneGraphicSize(width, height)) return nullptr;
  GraphicCacheEntry* slot = FirstFree();
  if (!slot) return nullptr;
  GraphicCacheEntry& e = *slot;
  e.flags = flags;
  SetGeometry(e, width, height);
  e.pixels = Allocate<uint32_t>(BufferCount(e));
  if (!e.pixels) {
    // Flags and shape are already written, so the slot has to be emptied and not just left.
    ResetEntry(e);
    return nullptr;
  }
  // The fill covers the border as well, so it matches the edge without a separate step.
  std::fill_n(e.pixels.get(), BufferCount(e), colour);
  ApplyOverlayParts(e.pixels.get(), e.stride, e.rows, Bordered(e), partCount, parts);
  SetName(e, name);
  e.colourType = 0;
  e.bitsPerPixel = 32;
  e.refCount = 0;
  if (!FinishEntry(slot, flags & kGraphicTextures)) return nullptr;
  Report(e, flags & kGraphicTextures, pixelsOrTextures, tileCount, tileWidth, tileHeight);
  return slot;
}

GraphicCacheEntry* CreateGraphicFromPixels(uint32_t flags, const uint32_t* pixels, void** pixelsOrTextures,
                                           int32_t width, int32_t height, int32_t* tileCount, int32_t* tileWidth,
                                           int32_t* tileHeight) {
  EnsureStarted();
  CacheLock lock;
  if (!SaneGraphicSize(width, height)) return nullptr;
  GraphicCacheEntry* slot = FirstFree();
  if (!slot) return nullptr;
  GraphicCacheEntry& e = *slot;
  // Transparent black is a scratch canvas, never to be shared.
  e.flags = pixels ? flags : flags & ~kGraphicShared;
  SetGeometry(e, width, height);
  size_t n = BufferCount(e);
  // The given pixels are width x height without a border. An empty image has no edge to repeat, so
  // it takes the other path and gets a cleared buffer.
  if (pixels && Bordered(e) && width > 0 && height > 0) {
    e.pixels = AddImageBorder(pixels, width, height);
  } else {
    e.pixels = Allocate<uint32_t>(n);
    if (e.pixels) {
      if (pixels && !Bordered(e)) {
        std::memcpy(e.pixels.get(), pixels, n * 4);
      } else {
        std::fill_n(e.pixels.get(), n, 0u);
      }
    }
  }
  if (!e.pixels) {
    ResetEntry(e);
    return nullptr;
  }
  SetName(e, kPixelsGraphicName);
  e.colourType = 0;
  e.bitsPerPixel = 32;
  e.refCount = 0;
  if (!FinishEntry(slot, e.flags & kGraphicTextures)) return nullptr;
  Report(e, e.flags & kGraphicTextures, pixelsOrTextures, tileCount, tileWidth, tileHeight);
  return slot;
}

GraphicCacheEntry* CreateRenderTargetGraphic(void** textures, int32_t* width, int32_t* height, int32_t* tileCount,
                                             int32_t* tileWidth, int32_t* tileHeight) {
  EnsureStarted();
  CacheLock lock;
  int32_t mode = hooks.textureMode ? hooks.textureMode() : -1;
  if ((mode != 0 && mode != 1 && mode != 2) || !hooks.createRenderTargetTexture) return nullptr;
  GraphicCacheEntry* slot = FirstFree();
  if (!slot) return nullptr;
  GraphicCacheEntry& e = *slot;
  // In modes 0 and 1 the texture is 1024 x 1024 but only the upper 640 rows are reported as the
  // image; in mode 2 the texture itself is 640 high.
  int32_t target_height = mode == 2 ? 640 : 1024;
  e.flags = kGraphicWhole | kGraphicTextures | (mode != 0 ? kGraphicTargetMode : 0);
  SetName(e, kRenderTargetGraphicName);
  e.bitsPerPixel = 32;
  e.tileCount = 1;
  e.tileWidth = 1024;
  e.tileHeight = target_height;
  // One texture and a null end element, as in CutTiles. The entry gets no pixels, so the pixel
  // readers and writers refuse it.
  e.textures.assign(2, nullptr);
  e.tileRects.assign(2, Rect{});
  e.tileRects[0] = Rect{0, 0, 1024, 640};
  e.textures[0] = hooks.createRenderTargetTexture(1024, target_height);
  if (!e.textures[0]) {
    ResetEntry(e);
    return nullptr;
  }
  e.inUse = 1;
  if (textures) *textures = e.textures.data();
  if (width) *width = 1024;
  if (height) *height = 640;
  if (tileCount) *tileCount = 1;
  if (tileWidth) *tileWidth = e.tileWidth;
  if (tileHeight) *tileHeight = e.tileHeight;
  return slot;
}

// Leaves the source and its reference count alone: the result is a new entry with its own pixels
// and, if the source's flags ask for them, its own textures.
GraphicCacheEntry* CreateRecolouredGraphic(GraphicCacheEntry* source, void** pixelsOrTextures, uint32_t colourType) {
  EnsureStarted();
  CacheLock lock;
  if (!InTable(source) || !source->inUse || !source->pixels) return nullptr;
  GraphicCacheEntry* slot = FirstFree();
  if (!slot) return nullptr;
  GraphicCacheEntry& e = *slot;
  // The border is copied along, which is why the source's flags, stride and rows are taken over
  // unchanged below.
  e.pixels = WholeCopy(*source);
  if (!e.pixels) {
    ResetEntry(e);
    return nullptr;
  }
  e.flags = source->flags;
  e.width = source->width;
  e.height = source->height;
  e.stride = source->stride;
  e.rows = source->rows;
  // A source already of this colour type gives its colour once, not twice.
  if (colourType != source->colourType) ApplyColourType(colourType, e.pixels.get(), e.stride, e.rows);
  SetName(e, source->name);
  e.bitsPerPixel = source->bitsPerPixel;
  e.colourType = colourType;
  e.refCount = 0;
  if (!FinishEntry(slot, e.flags & kGraphicTextures)) return nullptr;
  Report(e, e.flags & kGraphicTextures, pixelsOrTextures, nullptr, nullptr, nullptr);
  return slot;
}

// Makes a new entry on every call, without looking for an earlier one of the same name. The
// returned byte pointer is also the key for ReleaseGraphicByKey and FillMaskGraphicRect.
uint8_t* LoadMaskGraphic(uint32_t packedSize, const char* name, int32_t* width, int32_t* height) {
  EnsureStarted();
  CacheLock lock;
  GraphicCacheEntry* slot = FirstFree();
  if (!slot) return nullptr;
  MaskImage mask;
  int32_t w = 0, h = 0;
  if (packedSize) {
    // Width in the low 16 bits and height in the high 16: 0x00F00140 gives 320 x 240. Such a mask
    // starts with every byte at 255 and reads no file.
    w = static_cast<int32_t>(packedSize & 0xFFFF);
    h = static_cast<int32_t>(packedSize >> 16);
    size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    mask = Allocate<uint8_t>(n);
    if (!mask) return nullptr;
    std::memset(mask.get(), 255, n);
  } else {
    if (!name || !IsSafeDataName(name)) return nullptr;
    std::string_view n(name);
    std::vector<uint8_t> file;
    bool ok = n.size() >= 4 && n.substr(n.size() - 4) == ".gra"
                  ? ReadWholeDataFile(std::string(ExeFolder) + name, "archive.dat", &file)
                  : ReadGraphFolderFile(name, &file);
    if (!ok) return nullptr;
    int32_t bits = 0;
    mask = DecodeMaskImage(file, &w, &h, &bits);
    if (!mask) return nullptr;
  }
  GraphicCacheEntry& e = *slot;
  SetName(e, name ? name : "");
  e.flags = kGraphicMask;
  e.colourType = 0;
  e.mask = std::move(mask);
  // Mask rows follow each other with no border, so stride and width are the same.
  e.width = e.stride = w;
  e.height = e.rows = h;
  e.bitsPerPixel = 8;
  e.refCount = 0;
  e.inUse = 1;
  if (width) *width = w;
  if (height) *height = h;
  return e.mask.get();
}

int AddGraphicReference(GraphicCacheEntry* entry) {
  if (!started.load()) return 0;
  CacheLock lock;
  if (!InTable(entry) || !entry->inUse) return 0;
  // Each added reference needs a release of its own. After one load and one added reference the
  // count is 1: the first release brings it to 0 and keeps the graphic, the second to -1 and frees
  // it.
  entry->refCount++;
  return 1;
}

void ReleaseGraphic(GraphicCacheEntry* entry) {
  if (!started.load()) return;
  CacheLock lock;
  if (!InTable(entry) || !entry->inUse) return;
  if (--entry->refCount < 0) ResetEntry(*entry);
}

void ReleaseGraphicByKey(const void* key) {
  if (!started.load() || !key) return;
  CacheLock lock;
  for (auto& e : entries) {
    // Accepts the texture array, the pixels or the mask of an entry, so a holder can release by
    // whichever pointer it was given.
    if (e.inUse && (KeyOf(e) == key || e.pixels.get() == key || e.mask.get() == key)) {
      if (--e.refCount < 0) ResetEntry(e);
      return;
    }
  }
}

// The result is a copy without the border that belongs to the caller, so changing it does not
// touch the cached graphic. On failure the size outputs are left as they were.
PixelImage GetGraphicPixels(const GraphicCacheEntry* entry, int32_t* width, int32_t* height) {
  if (!started.load() || !InTable(entry) || !entry->inUse || !entry->pixels) return nullptr;
  PixelImage out = UnborderedCopy(*entry);
  if (!out) return nullptr;
  if (width) *width = entry->width;
  if (height) *height = entry->height;
  return out;
}

// Makes one quad per tile from the part of the tile inside the clip, which is in image
// coordinates; x and y are subtracted from the positions. Each quad is eight floats, four
// horizontal values and then four vertical ones, in the order top left, top right, bottom left,
// bottom right.
int32_t GetGraphicTileQuads(const GraphicCacheEntry* entry, int32_t x, int32_t y, const Rect& clip,
                            std::span<int32_t> visible, std::span<float> positions, std::span<float> texCoords) {
  if (!started.load() || !InTable(entry) || !entry->inUse || entry->tileCount <= 0) return 0;
  const GraphicCacheEntry& e = *entry;
  const int32_t size = e.tileWidth;
  const bool whole = (e.flags & kGraphicWhole) != 0;
  const bool bordered = Bordered(e);
  const int32_t step = bordered ? size - 2 : size;
  // Has to give the same number of columns as the tile plan, because the row and column of a tile
  // are worked out from its index.
  const int32_t across = whole || step <= 0 ? 1 : std::max(1, (e.width + step - 1) / step);
  // Tiles beyond the room in the smallest of the three outputs are not written, yet the return
  // value is still the full tile count.
  size_t room = std::min({visible.size(), positions.size() / 8, texCoords.size() / 8});
  for (int32_t i = 0; i < e.tileCount && static_cast<size_t>(i) < room; i++) {
    Rect area;
    float tw = static_cast<float>(size), th = static_cast<float>(size);
    int32_t ox = 0, oy = 0, skip = 0;
    if (whole) {
      area = Rect{0, 0, e.tileWidth, e.tileHeight};
      tw = static_cast<float>(e.tileWidth);
      th = static_cast<float>(e.tileHeight);
    } else {
      int32_t c = i % across, r = i / across;
      ox = c * step;
      oy = r * step;
      // Areas are one step wide and so do not overlap, although the textures do; otherwise the
      // shared pixels would be drawn twice.
      area = Rect{ox, oy, ox + step, oy + step};
      skip = bordered ? 1 : 0;  // the tile's own border texel
    }
    Rect meet;
    visible[i] = IntersectRects(area, clip, meet);
    float* pos = &positions[static_cast<size_t>(i) * 8];
    float* uv = &texCoords[static_cast<size_t>(i) * 8];
    // The eight floats of a tile outside the clip are left untouched, so the caller has to look at
    // visible first.
    if (!visible[i]) continue;
    // The offset is a scenario number of any size: the differences are taken in 64 bits.
    float l = static_cast<float>(int64_t{meet.left} - x), rr = static_cast<float>(int64_t{meet.right} - x);
    float t = static_cast<float>(int64_t{meet.top} - y), b = static_cast<float>(int64_t{meet.bottom} - y);
    // With tiles of 256 and a bordered width of 300, tile 1 starts at column 254. Clipped at 300,
    // it runs from 1/256 to 47/256, the added one stepping over its border pixel.
    float ul = static_cast<float>(meet.left - ox + skip) / tw, ur = static_cast<float>(meet.right - ox + skip) / tw;
    float vt = static_cast<float>(meet.top - oy + skip) / th, vb = static_cast<float>(meet.bottom - oy + skip) / th;
    const float p[8] = {l, rr, l, rr, t, t, b, b};
    const float q[8] = {ul, ur, ul, ur, vt, vt, vb, vb};
    std::copy(p, p + 8, pos);
    std::copy(q, q + 8, uv);
  }
  return e.tileCount;
}

void CopyGraphicRect(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t rows,
                     const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY) {
  if (!started.load()) return;
  CacheLock lock;
  if (!Writable(destination) || !InTable(source) || !source->inUse || !source->pixels) return;
  WriteRect r;
  // Clipped to both images without their borders, so border pixels are never copied; AfterWrite
  // renews those of the destination.
  if (!ClipWrite(*destination, x, y, width, rows, source->width, source->height, sourceX, sourceY, &r)) return;
  for (int64_t k = 0; k < r.h; k++) {
    // memmove: the source may be the destination itself.
    std::memmove(BufferAt(*destination, r.dx, r.dy + k), BufferAt(*source, r.sx, r.sy + k),
                 static_cast<size_t>(r.w) * 4);
  }
  AfterWrite(*destination, ImageRect(r));
}

void WriteGraphicPixels(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t rows,
                        const uint32_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceRowBytes) {
  if (!started.load()) return;
  CacheLock lock;
  if (!Writable(destination)) return;
  WriteRect r;
  // The raw source's extent is the caller's; only the destination bounds the write.
  constexpr int64_t kUnbounded = int64_t{1} << 40;
  if (!ClipWrite(*destination, x, y, width, rows, kUnbounded, kUnbounded, sourceX, sourceY, &r)) return;
  for (int64_t k = 0; k < r.h; k++) {
    uint32_t* d = BufferAt(*destination, r.dx, r.dy + k);
    // A null source clears the rectangle to transparent black.
    if (source) {
      const auto* s = reinterpret_cast<const uint8_t*>(source) + (r.sy + k) * sourceRowBytes + r.sx * 4;
      std::memcpy(d, s, static_cast<size_t>(r.w) * 4);
    } else {
      std::fill_n(d, r.w, 0u);
    }
  }
  AfterWrite(*destination, ImageRect(r));
}

void BlendGraphicRect(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t rows,
                      const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY, int32_t op) {
  if (!started.load()) return;
  CacheLock lock;
  if (!Writable(destination) || !InTable(source) || !source->inUse || !source->pixels) return;
  WriteRect r;
  if (!ClipWrite(*destination, x, y, width, rows, source->width, source->height, sourceX, sourceY, &r)) return;
  // BlendPixelRect works on buffer positions, and either graphic may be bordered without the
  // other, so each gets its own shift.
  int32_t db = Bordered(*destination) ? 1 : 0, sb = Bordered(*source) ? 1 : 0;
  BlendPixelRect(destination->pixels.get(), static_cast<int32_t>(r.dx) + db, static_cast<int32_t>(r.dy) + db,
                 destination->stride * 4, source->pixels.get(), static_cast<int32_t>(r.sx) + sb,
                 static_cast<int32_t>(r.sy) + sb, source->stride * 4, static_cast<int32_t>(r.w),
                 static_cast<int32_t>(r.h), op);
  AfterWrite(*destination, ImageRect(r));
}

void FillMaskGraphicRect(const void* key, int32_t x, int32_t y, int32_t width, int32_t rows, uint8_t value) {
  if (!started.load() || !key) return;
  CacheLock lock;
  for (auto& e : entries) {
    if (!e.inUse || (KeyOf(e) != key && e.pixels.get() != key && e.mask.get() != key)) continue;
    // A shared graphic is not written, as in Writable.
    if (e.flags & kGraphicShared) return;
    auto* bytes = e.mask ? e.mask.get() : reinterpret_cast<uint8_t*>(e.pixels.get());
    if (!bytes) return;
    // Rows are the entry's width apart, in bytes; the rectangle stays inside width x height.
    int64_t dx = x, dy = y, sx = 0, sy = 0, w = width, h = rows;
    if (!ClipCopy(dx, dy, sx, sy, w, h, e.width, e.height, int64_t{1} << 40, int64_t{1} << 40)) return;
    for (int64_t k = 0; k < h; k++) std::memset(bytes + (dy + k) * e.width + dx, value, static_cast<size_t>(w));
    return;
  }
}

// Pixels, tile rectangles and tile counts stay, so RestoreCacheTextures can rebuild from them. The
// array keeps its place with null elements, so keys held by callers remain valid.
void ReleaseCacheTextures() {
  if (!started.load()) return;
  CacheLock lock;
  for (auto& e : entries) {
    if (!e.inUse || !(e.flags & kGraphicTextures)) continue;
    for (int i = 0; i < e.tileCount; i++) {
      if (e.textures[i] && hooks.releaseTexture) hooks.releaseTexture(e.textures[i]);
      e.textures[i] = nullptr;
    }
  }
}

bool RestoreCacheTextures() {
  if (!started.load()) return true;
  CacheLock lock;
  for (auto& e : entries) {
    // Graphics of map modes 2 and 3 are rebuilt like the others: their pixels are kept, and
    // a graphic left without textures would draw nothing after a reset.
    if (!e.inUse || !(e.flags & kGraphicTextures)) continue;
    for (int i = 0; i < e.tileCount; i++) {
      // A texture still present is released before it is replaced, so the function can be called
      // without ReleaseCacheTextures or again after a failure.
      if (e.textures[i] && hooks.releaseTexture) hooks.releaseTexture(e.textures[i]);
      e.textures[i] = nullptr;
      if (e.tileWidth == e.tileHeight) {
        if (hooks.createSquareTexture) e.textures[i] = hooks.createSquareTexture(e.tileWidth);
      } else if (hooks.createRenderTargetTexture) {
        e.textures[i] = hooks.createRenderTargetTexture(e.tileWidth, e.tileHeight);
      }
      // Stops at the first texture that cannot be made; the entries after it have not been
      // rebuilt.
      if (!e.textures[i]) return false;
      // A whole graphic has no pixels to upload, so its new texture stays unfilled until something
      // is drawn into it.
      if (!(e.flags & kGraphicWhole)) UploadTile(e, i);
    }
  }
  return true;
}

// Gives the slot whether or not it is in use, so the caller has to check inUse.
GraphicCacheEntry* GraphicCacheEntryAt(int index) {
  if (index < 0 || index >= kGraphicCacheSize) return nullptr;
  return &entries[static_cast<size_t>(index)];
}

int GraphicCacheEntriesInUse() {
  int n = 0;
  for (const auto& e : entries) n += e.inUse ? 1 : 0;
  return n;
}

}  // namespace kirto
