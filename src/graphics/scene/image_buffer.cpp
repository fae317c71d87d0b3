/*
 * Keeps a list of 32-bit pixel buffers, loaded from picture files or made from an object's
 * graphic, and paints into them on one worker thread. A queue call packs its request into a job,
 * raises the pending count of the buffers involved and posts the job to the worker's message
 * queue. The worker runs jobs in turn, then drops the counts and signals an event. Freeing a
 * buffer, or exchanging its pixels with a graphic, first waits for its count to reach zero. The
 * worker has to be started before anything is queued, since queue calls fail without it. Text is
 * laid out here too, with glyph shapes supplied through hooks.
 */
#include "graphics/scene/image_buffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/byte_io.h"
#include "common/game_folder.h"
#include "common/geometry.h"
#include "files/data_file.h"
#include "graphics/render/blend_kernels.h"
#include "graphics/scene/graphic_definition.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/pixel_filters.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/sjis.h"

namespace kirto {

namespace {

using platform::EnterCriticalSection;
using platform::LeaveCriticalSection;

// The list: main thread only. The worker works on buffers it is handed and on unlisted
// temporaries.
ImageBuffer* head = nullptr;
ImageBuffer* tail = nullptr;

// Read by the worker without a lock while it draws text, so the hooks have to be in place before a
// text job is queued.
ImageBufferTextHooks text_hooks;

// Zero means no worker: posting then fails and waits for idle buffers return at once.
std::atomic<platform::DWORD> worker_id{0};
platform::HANDLE worker_handle = nullptr;
// Set by the worker after every job, so that a waiting main thread wakes at once; waits on
// it time out in real time, which keeps the virtual clock of tests where it is.
platform::HANDLE progress_event = nullptr;

// In milliseconds.
constexpr platform::DWORD kWorkerJoinTimeout = 3000;
// The largest thumbnail file the worker reads back before writing into it.
constexpr int64_t kMaxThumbnailFileBytes = int64_t{256} << 20;
// Bounds the glyph cell, which takes size x size bytes: 1 MiB at the largest.
constexpr int32_t kMaxTextFontSize = 1024;

// 64 bits wide, so that row times stride is worked out without overflowing 32 bits.
struct Clipped {
  int64_t dx, dy, sx, sy, w, h;
};

// A copy of w x h from (sx, sy) of a source of sw x sh to (dx, dy) of a destination of
// dw x dh, cut to what lies inside both; false when nothing is left.
bool ClipRect(int64_t dx, int64_t dy, int64_t sx, int64_t sy, int64_t w, int64_t h, int64_t dw, int64_t dh,
              int64_t sw, int64_t sh, Clipped* out) {
  // The cut values come back in the same variables. A copy 100 wide placed at dx = -10 becomes dx
  // = 0, sx = 10, w = 90.
  if (!ClipCopy(dx, dy, sx, sy, w, h, dw, dh, sw, sh)) return false;
  *out = Clipped{dx, dy, sx, sy, w, h};
  return true;
}

// Address of the first picture pixel, past any border. Row k starts k * stride pixels further on.
uint32_t* ImageBase(const ImageBuffer* b) { return b->pixels + b->origin; }

// Converting a float outside the integer's range is undefined, hence the clamp; NaN and infinities
// become 0. The fraction is cut towards zero: -2.7 gives -2.
int32_t TruncateCoordinate(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -1.0e9f, 1.0e9f));
}

// Null without memory. The buffer is not yet in the list, and its lock is set up here, so it has
// to end in DestroyBuffer rather than a plain delete.
ImageBuffer* NewBuffer() {
  auto* b = new (std::nothrow) ImageBuffer;
  if (b) platform::InitializeCriticalSection(&b->lock);
  return b;
}

// Neither waits for jobs nor unlinks; FreeImageBuffer does both before it gets here.
void DestroyBuffer(ImageBuffer* b) {
  if (b->graphic) ReleaseGraphic(b->graphic);
  platform::DeleteCriticalSection(&b->lock);
  delete b;
}

void Append(ImageBuffer* b) {
  b->previous = tail;
  b->next = nullptr;
  if (tail) tail->next = b;
  else head = b;
  tail = b;
}

void Unlink(ImageBuffer* b) {
  // A listed buffer is the head or has a predecessor. Without this test an unlisted one would set
  // head and tail to null below and lose the whole list.
  bool listed = head == b || b->previous != nullptr;
  if (!listed) return;
  if (b->previous) b->previous->next = b->next;
  else head = b->next;
  if (b->next) b->next->previous = b->previous;
  else tail = b->previous;
  b->previous = b->next = nullptr;
}

// The main thread raises the count while the worker lowers it, so each change is made under the
// buffer's lock.
void AddPending(ImageBuffer* b, int32_t n) {
  EnterCriticalSection(&b->lock);
  b->pending += n;
  LeaveCriticalSection(&b->lock);
}

// Asks for a shared entry; MakePixelsOwn later tests for that flag.
GraphicCacheEntry* LoadBufferGraphic(const char* name, uint32_t colourType, int32_t parts,
                                     const GraphicOverlayPart* partTable, int32_t* w, int32_t* h) {
  return LoadGraphic(kGraphicShared, name, nullptr, w, h, nullptr, nullptr, nullptr, nullptr, colourType, parts,
                     partTable);
}

// Judged on the bare file name, so that a dot in a folder name does not count as an extension.
bool HasExtension(const char* name) { return std::strchr(BareFileName(name), '.') != nullptr; }

// Takes over the caller's reference to the entry. Only the pixel fields are set: width and height,
// the part that is drawn, stay as they were.
void AdoptGraphic(ImageBuffer* b, GraphicCacheEntry* e) {
  b->graphic = e;
  b->pixels = e->pixels.get();
  b->stride = e->stride;
  bool bordered = (e->flags & kGraphicNoBorder) == 0;
  // A bordered graphic has one extra pixel around it. With a stride of 102 the origin is 103:
  // second row, second pixel.
  b->origin = bordered ? e->stride + 1 : 0;
  b->pixelWidth = e->width;
  b->pixelHeight = e->height;
}

// A loaded buffer shares its graphic with every other holder of the same file; before
// the first job paints into it, it takes pixels of its own, so that the paint does not
// reach the others (nor a later load of the same file).
bool MakePixelsOwn(ImageBuffer* b) {
  if (b->kind != kImageBufferLoaded) return b->pixels != nullptr;
  if (!b->graphic) return false;
  // Once the buffer has an unshared entry, later jobs stop here and paint on the same pixels,
  // keeping what earlier jobs drew.
  if (!(b->graphic->flags & kGraphicShared)) return b->pixels != nullptr;
  std::string name(b->graphic->name);
  GraphicCacheEntry* own = LoadGraphic(0, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       b->graphic->colourType, 0, nullptr);
  if (!own || !own->pixels) {
    if (own) ReleaseGraphic(own);
    return false;
  }
  // The shared entry is let go only when its replacement is in hand, so a failed load leaves the
  // buffer as it was.
  ReleaseGraphic(b->graphic);
  AdoptGraphic(b, own);
  return true;
}

// Image blend modes 0-7 and the colour-object kinds 0x13010000 + 0-7 pick a kernel.
int32_t KernelOfBlendMode(int32_t mode) {
  // For example 0x13010003 gives 3. Other numbers give -1, on which RunFileBlend paints nothing.
  if (mode >= 0 && mode <= 7) return mode;
  uint32_t m = static_cast<uint32_t>(mode);
  if (m >= 0x13010000u && m <= 0x13010007u) return static_cast<int32_t>(m - 0x13010000u);
  return -1;
}

// ---- Job bodies (worker) ---------------------------------------------------------------

void RunCopy(ImageBufferJob& job) {
  ImageBuffer* t = job.target;
  ImageBuffer* s = job.source;
  // The target takes its own pixels before any address is worked out below, because that step can
  // replace the pixel pointer, also the source's when both are the same buffer.
  if (!s || !s->pixels || job.a < 0 || job.a > 2 || !MakePixelsOwn(t)) return;
  Clipped r;
  // The source's own position says where it lands. A source 50 wide at x = 80 in a target 100 wide
  // has only its first 20 columns copied.
  if (!ClipRect(s->x, s->y, 0, 0, s->width, s->height, t->pixelWidth, t->pixelHeight, s->pixelWidth,
                s->pixelHeight, &r)) {
    return;
  }
  // A buffer copied into itself reads what it held before the copy.
  std::vector<uint32_t> rows;
  const uint32_t* from = ImageBase(s);
  int64_t fromStride = s->stride;
  if (s == t) {
    // The saved rows are packed without gaps, so the stride becomes the cut width and the source
    // start becomes (0, 0).
    rows.resize(static_cast<size_t>(r.w * r.h));
    for (int64_t k = 0; k < r.h; k++) {
      std::memcpy(rows.data() + k * r.w, from + (r.sy + k) * fromStride + r.sx, static_cast<size_t>(r.w) * 4);
    }
    from = rows.data();
    fromStride = r.w;
    r.sx = r.sy = 0;
  }
  uint32_t* to = ImageBase(t);
  for (int64_t k = 0; k < r.h; k++) {
    const uint32_t* sp = from + (r.sy + k) * fromStride + r.sx;
    uint32_t* dp = to + (r.dy + k) * t->stride + r.dx;
    for (int64_t i = 0; i < r.w; i++) {
      // The second case keeps the target's alpha and takes the colour; the default keeps the
      // colour and takes the alpha. Modes outside 0-2 were turned away above.
      switch (job.a) {
        case kCopyWhole: dp[i] = sp[i]; break;
        case kCopyColour: dp[i] = (dp[i] & 0xFF000000u) | (sp[i] & 0x00FFFFFFu); break;
        default: dp[i] = (dp[i] & 0x00FFFFFFu) | (sp[i] & 0xFF000000u); break;
      }
    }
  }
}

void RunFileBlend(ImageBufferJob& job) {
  ImageBuffer* t = job.target;
  // Id 0 keeps the temporary out of the list, which belongs to the main thread.
  ImageBuffer* file = LoadImageBuffer(job.text.c_str(), 0);
  if (!file) return;
  file->x = job.a;
  file->y = job.b;
  // The raster operation has no use for a blend kernel; 0 merely lets it pass the kernel test
  // below.
  int32_t kernel = job.op == kJobBlendFile ? KernelOfBlendMode(file->blendMode) : 0;
  Clipped r;
  // A file whose alpha is 0 or less paints nothing in either operation.
  if (file->alpha > 0 && kernel >= 0 && MakePixelsOwn(t) &&
      ClipRect(job.a, job.b, file->sourceX, file->sourceY, file->width, file->height, t->pixelWidth, t->pixelHeight,
               file->pixelWidth, file->pixelHeight, &r)) {
    auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    if (job.op == kJobBlendFile) {
      // Both kernels take strides in bytes, while buffers count theirs in pixels, hence the factor
      // 4.
      BlendImageRect(kernel, ImageBase(t), i32(r.dx), i32(r.dy), i32(r.w), i32(r.h), t->stride * 4, ImageBase(file),
                     i32(r.sx), i32(r.sy), file->stride * 4, file->alpha);
    } else {
      BlendPixelRect(ImageBase(t), i32(r.dx), i32(r.dy), t->stride * 4, ImageBase(file), i32(r.sx), i32(r.sy),
                     file->stride * 4, i32(r.w), i32(r.h), job.c);
    }
  }
  // This runs on the worker, which must not wait for itself: no job was ever queued on the
  // temporary, so its count is zero and the wait returns at once.
  FreeImageBuffer(file);
}

void RunText(ImageBufferJob& job) {
  ImageBuffer* t = job.target;
  if (!MakePixelsOwn(t)) return;
  // The braces fill the fields in declaration order, so a to i have to match what
  // QueueImageBufferText stored. Style and colour travel as signed numbers and get their bits back
  // unchanged here.
  ImageBufferText args{job.a, job.b, job.c, job.d, job.e, job.f, job.g, static_cast<uint32_t>(job.h),
                       static_cast<uint32_t>(job.i)};
  DrawImageBufferText(ImageBase(t), t->pixelWidth, t->pixelHeight, t->stride, job.text.c_str(), args);
}

void RunThumbnail(ImageBufferJob& job) {
  ImageBuffer* t = job.target;
  const int64_t W = job.c, H = job.d;
  if (t->kind != kImageBufferOwned || !t->pixels || W <= 0 || H <= 0) return;
  // A 16-byte header, then 4 bytes a pixel: 160 x 100 needs 64016 bytes.
  const int64_t needed = 16 + W * H * 4;
  if (needed > kMaxThumbnailFileBytes) return;
  platform::FilePath path = MakeFilePath(job.text.c_str());
  std::vector<uint8_t> file;
  // An existing file is written into as it is: its header is neither checked nor
  // rewritten. The whole file is replaced at once, so a failed write leaves the old one.
  if (platform::FileHandle in = platform::OpenFileForReading(path)) {
    int64_t size = platform::GetFileSize64(in);
    // A negative size means it could not be read. That, an oversized file or a short read drops
    // the job and leaves the file alone.
    bool ok = size >= 0 && size <= kMaxThumbnailFileBytes;
    if (ok) {
      file.resize(static_cast<size_t>(size));
      ok = platform::ReadFileAt(in, 0, file.data(), file.size()) == size;
    }
    platform::CloseFile(in);
    if (!ok) return;
  } else {
    // A new header holds the tag, four zero bytes, then width and height in little-endian order.
    file.assign(16, 0);
    std::memcpy(file.data(), "THUM", 4);
    StoreLe32(file.data() + 8, static_cast<uint32_t>(W));
    StoreLe32(file.data() + 12, static_cast<uint32_t>(H));
  }
  // A shorter existing file grows with zero pixels; a longer one keeps its tail.
  if (static_cast<int64_t>(file.size()) < needed) file.resize(static_cast<size_t>(needed), 0);
  // Columns and rows outside the thumbnail are not written.
  Clipped r;
  if (ClipRect(t->x, t->y, t->sourceX, t->sourceY, t->width, t->height, W, H, t->pixelWidth, t->pixelHeight, &r)) {
    for (int64_t k = 0; k < r.h; k++) {
      const uint32_t* sp = ImageBase(t) + (r.sy + k) * t->stride + r.sx;
      // In a thumbnail 160 wide, column 3 of row 2 lies at 16 + (160 * 2 + 3) * 4 = 1308.
      uint8_t* dp = file.data() + 16 + (W * (r.dy + k) + r.dx) * 4;
      for (int64_t i = 0; i < r.w; i++) StoreLe32(dp + i * 4, sp[i]);
    }
  }
  // Written even when the rectangle missed the thumbnail, so a new file then holds only zero
  // pixels. The size fits 32 bits because of the limit checked above.
  WriteWholeFile(job.text.c_str(), file.data(), static_cast<int32_t>(file.size()));
}

void RunJob(ImageBufferJob& job) {
  switch (job.op) {
    case kJobCopy: RunCopy(job); break;
    // Positions change in queue order: a copy queued earlier still uses the old position, a later
    // one the new.
    case kJobSetPosition: job.target->x = job.a, job.target->y = job.b; break;
    case kJobMove: job.target->x += job.a, job.target->y += job.b; break;
    case kJobBlendFile:
    case kJobRasterOpFile: RunFileBlend(job); break;
    case kJobText: RunText(job); break;
    case kJobThumbnail: RunThumbnail(job); break;
  }
}

// The job's counts dropped (the source's first) and the job freed.
void FinishJob(ImageBufferJob* job) {
  if (job->target) {
    // Tests the same condition as Queue, so that counts raised there are matched here. A buffer
    // copied into itself is counted twice and dropped twice.
    if (job->op == kJobCopy && job->source) AddPending(job->source, -1);
    // Once its count is zero the main thread may free the buffer, so nothing below touches it.
    AddPending(job->target, -1);
  }
  delete job;
  // Signalled after the counts have dropped, so that a woken waiter reads the new value.
  if (progress_event) platform::SetEvent(progress_event);
}

// The message carries the only pointer to the job, so whoever takes the message off the queue has
// to free it.
ImageBufferJob* JobOf(const platform::MSG& msg) { return reinterpret_cast<ImageBufferJob*>(msg.lParam); }

platform::DWORD GraphicsWorkerThreadProc(void*) {
  platform::MSG msg;
  for (;;) {
    // A quit anywhere in the queue overtakes the jobs before it.
    if (platform::PeekThreadMessage(&msg, kWorkerQuit, kWorkerQuit, platform::PM_REMOVE)) break;
    // With no handles given, only a message ends this wait.
    platform::MsgWaitForMultipleObjects(0, nullptr, platform::INFINITE);
    if (!platform::PeekThreadMessage(&msg, 0, 0, platform::PM_REMOVE)) continue;
    // A quit can still arrive between the first look and this one.
    if (msg.message == kWorkerQuit) break;
    if (msg.message != kWorkerRunJob || !JobOf(msg)) continue;
    ImageBufferJob* job = JobOf(msg);
    // A job without a target is not run but still has to be freed.
    if (job->target) RunJob(*job);
    FinishJob(job);
  }
  // Jobs overtaken by the quit are never run; they are freed and their counts dropped, so
  // that nothing waits for them.
  while (platform::PeekThreadMessage(&msg, 0, 0, platform::PM_REMOVE)) {
    if (msg.message == kWorkerRunJob && JobOf(msg)) FinishJob(JobOf(msg));
  }
  return 0;
}

// Counts the job on its buffers and posts it; the counts are taken back when it cannot be
// posted, so that the buffers stay freeable.
bool Queue(std::unique_ptr<ImageBufferJob> job) {
  // Taken out first, because the job is gone after the move, whether or not posting succeeds.
  ImageBuffer* target = job->target;
  ImageBuffer* source = job->op == kJobCopy ? job->source : nullptr;
  if (!target) return false;
  // Raised before posting: the worker may start at once, and a count raised later would let a
  // waiter take a busy buffer for idle.
  AddPending(target, 1);
  if (source) AddPending(source, 1);
  if (PostImageBufferJob(std::move(job))) return true;
  if (source) AddPending(source, -1);
  AddPending(target, -1);
  return false;
}

std::unique_ptr<ImageBufferJob> NewJob(ImageBufferJobOp op, ImageBuffer* target) {
  auto job = std::make_unique<ImageBufferJob>();
  job->op = op;
  job->target = target;
  return job;
}

// ---- Text --------------------------------------------------------------------------------

struct TextPen {
  uint32_t* pixels;
  int32_t width, height, stride;
  const ImageBufferText& args;
  void* font;
  // One coverage byte a pixel, reused from glyph to glyph.
  std::vector<uint8_t>& cell;
};

void DrawGlyph(TextPen& pen, int64_t px, int64_t py, bool doubleByte, uint32_t code) {
  const int32_t size = pen.args.fontSize;
  // Single-byte characters are half as wide, rounded up: size 25 gives 13 columns.
  const int32_t columns = doubleByte ? size : (size + 1) / 2;
  // The cell still holds the previous glyph.
  std::fill(pen.cell.begin(), pen.cell.end(), 0);
  text_hooks.renderGlyph(pen.font, pen.args.style, size, doubleByte, code, pen.cell.data(), columns, size);
  const uint32_t colour = pen.args.colour;
  for (int32_t cy = 0; cy < size; cy++) {
    int64_t ty = py + cy;
    if (ty < 0 || ty >= pen.height) continue;
    for (int32_t cx = 0; cx < columns; cx++) {
      int64_t tx = px + cx;
      // Rows are packed at the glyph's own column count, not at the font size.
      uint32_t g = pen.cell[static_cast<size_t>(cy) * columns + cx];
      if (g == 0 || tx < 0 || tx >= pen.width) continue;
      uint32_t& d = pen.pixels[ty * pen.stride + tx];
      // The coverage replaces the target's alpha instead of being blended with it.
      uint32_t out = g << 24;
      for (int c = 0; c < 3; c++) {
        uint32_t dc = d >> (c * 8) & 0xFF, sc = colour >> (c * 8) & 0xFF;
        // With g = 128, a target value of 200 and a colour value of 100 this gives 99 + 50 = 149.
        // The sum stays below 256, so no channel spills into the next.
        out |= ((((255 - g) * dc) >> 8) + ((g * sc) >> 8)) << (c * 8);
      }
      d = out;
    }
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void SetImageBufferTextHooks(const ImageBufferTextHooks& hooks) { text_hooks = hooks; }

void DrawImageBufferText(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, const char* text,
                         const ImageBufferText& args) {
  if (!pixels || !text || width <= 0 || height <= 0 || stride < width || !text_hooks.renderGlyph) return;
  const int32_t size = args.fontSize;
  if (size <= 0 || size > kMaxTextFontSize) return;
  // Large enough for a double-byte glyph, the wider of the two sorts.
  std::vector<uint8_t> cell(static_cast<size_t>(size) * static_cast<size_t>(size));
  void* font = text_hooks.openFont ? text_hooks.openFont(args.style, size) : nullptr;
  TextPen pen{pixels, width, height, stride, args, font, cell};
  const int64_t left = args.x, top = args.y, right = left + int64_t{args.width}, bottom = top + int64_t{args.height};
  // Single-byte characters move on by half the advance, rounded down: 25 gives 12.
  const int64_t advance = args.advance, half = args.advance / 2;
  int64_t px = left, py = top;
  const char* p = text;
  while (*p != '\0') {
    // Tested before each character or escape, with the full font size even for a half-width one.
    // In a box 100 wide with size and advance 24, glyphs start at 0, 24, 48 and 72; at 96 the line
    // wraps.
    if (px + size > right) {
      px = left;
      py += args.lineHeight;
    }
    // A line that would not fit whole ends the text.
    if (py + size > bottom) break;
    // The byte 0x5C can also be the second half of a Shift-JIS character. It is not mistaken for
    // an escape, because the loop moves on by whole characters.
    if (*p == '\\') {
      char e = p[1];
      // A lone backslash at the end stops here; stepping two bytes would pass the terminator.
      if (e == '\0') break;
      p += 2;
      // Draws nothing and swallows at most one digit.
      if (e == 'f' || e == 'F') {
        if (IsDigit(*p)) p++;
      } else if (e == 'g' || e == 'G' || e == 's' || e == 'S') {
        bool any = false;
        int64_t n = 0;
        while (IsDigit(*p)) {
          // Long digit runs stay a number, not an overflow.
          if (n < 1000000000) n = n * 10 + (*p - '0');
          any = true;
          p++;
        }
        // The low 16 bits of n - 256 put small numbers into the range from 0xFF00: 5 gives 0xFF05.
        // No digits at all gives the same code as 0.
        uint32_t code = any ? static_cast<uint32_t>(static_cast<uint16_t>(n - 256)) : 0xFF00u;
        // Number 11 is drawn as two glyphs side by side if the second still fits on the line,
        // otherwise as one single glyph.
        if (any && n == 11) {
          if (px + advance + size <= right) {
            DrawGlyph(pen, px, py, true, 0xFF64);
            DrawGlyph(pen, px + advance, py, true, 0xFF66);
            px += 2 * advance;
          } else {
            DrawGlyph(pen, px, py, true, 0xFF65);
            px += advance;
          }
        } else {
          DrawGlyph(pen, px, py, true, code);
          px += advance;
        }
      }
      // "\{" opens ruby: its base text is drawn as it comes; the reading after "|" is
      // skipped below. Every other escape draws nothing.
      continue;
    }
    // A bar starts the skip wherever it stands, and without a closing brace the rest of the text
    // is dropped. The skip goes by whole characters, since 0x7D can be the second byte of a pair.
    if (*p == '|') {
      // The ruby reading, up to and including the closing brace.
      p++;
      while (*p != '\0' && *p != '}') p += SjisCharLength(p) == 2 ? 2 : 1;
      if (*p == '}') p++;
      continue;
    }
    size_t n = SjisCharLength(p);
    // A length of zero would never move p on, so the loop has to end.
    if (n == 0) break;
    if (n == 2) {
      DrawGlyph(pen, px, py, true, SjisPair(p));
      px += advance;
    } else {
      // Cast to unsigned first, or bytes from 0x80 up could turn into huge codes where char is
      // signed.
      DrawGlyph(pen, px, py, false, static_cast<uint8_t>(*p));
      px += half;
    }
    p += n;
  }
  if (font && text_hooks.closeFont) text_hooks.closeFont(font);
}

void InitImageBuffers() {
  FreeAllImageBuffers();
  head = tail = nullptr;
}

// Each pass unlinks the head and so moves head on, after waiting for any jobs queued on that
// buffer.
void FreeAllImageBuffers() {
  while (head) FreeImageBuffer(head);
}

// Buffers are appended at the tail, so of several with the same id the oldest is found.
ImageBuffer* FindImageBuffer(int32_t id) {
  for (ImageBuffer* b = head; b; b = b->next) {
    if (b->id == id) return b;
  }
  return nullptr;
}

void FreeImageBuffer(ImageBuffer* buffer) {
  if (!buffer) return;
  // Queued jobs hold plain pointers to the buffer, so they have to be finished before it is
  // unlinked and destroyed.
  WaitImageBufferIdle(buffer);
  Unlink(buffer);
  DestroyBuffer(buffer);
}

ImageBuffer* LoadImageBuffer(const char* name, int32_t id) {
  if (!name || !*name) return nullptr;
  ImageBuffer* b = NewBuffer();
  if (!b) return nullptr;
  b->kind = kImageBufferLoaded;
  int32_t w = 0, h = 0;
  GraphicCacheEntry* e = nullptr;
  GraphicDefinition def;
  // A definition of that name wins over a file. If its source cannot be loaded the call fails; the
  // extensions are not tried.
  if (FindGraphicDefinition(name, &def)) {
    // The length is bounded because the field may be filled to its end without a terminator.
    std::string source(def.source.data(), strnlen(def.source.data(), def.source.size()));
    // The count goes with a fixed table, so it is held to the table's size.
    int32_t parts = std::clamp(def.blendCount, 0, kDefinitionEntryCount);
    e = LoadBufferGraphic(source.c_str(), static_cast<uint32_t>(def.colour), parts, def.blend.data(), &w, &h);
    if (e) {
      b->blendMode = def.layer;
      // The file position picks a part of the picture: its last two values replace the loaded
      // width and height.
      if (def.presence & kDefHasFilePos) {
        b->sourceX = def.filePos[0];
        b->sourceY = def.filePos[1];
        w = def.filePos[2];
        h = def.filePos[3];
      }
      // Fields the definition does not give keep the buffer's defaults.
      if (def.presence & kDefHasAlpha) b->alpha = def.alpha;
      if (def.presence & kDefHasXPos) b->x = TruncateCoordinate(def.xPos);
      if (def.presence & kDefHasYPos) b->y = TruncateCoordinate(def.yPos);
    }
  } else if (HasExtension(name)) {
    e = LoadBufferGraphic(name, 0, 0, nullptr, &w, &h);
  } else {
    // Tried in this order; the first that loads is taken.
    for (const char* ext : {".epa", ".tga", ".bmp"}) {
      e = LoadBufferGraphic((std::string(name) + ext).c_str(), 0, 0, nullptr, &w, &h);
      if (e) break;
    }
  }
  if (!e || !e->pixels) {
    if (e) ReleaseGraphic(e);
    DestroyBuffer(b);
    return nullptr;
  }
  AdoptGraphic(b, e);
  b->width = w;
  b->height = h;
  b->id = id;
  // A buffer with id 0 stays unlisted: FindImageBuffer does not see it, and the caller has to free
  // it.
  if (id != 0) Append(b);
  return b;
}

ImageBuffer* CreateImageBufferFromGraphic(const GraphicObject* object, int32_t x, int32_t y, int32_t width,
                                          int32_t height, int32_t id) {
  if (width <= 0 || height <= 0 || width > kMaxImageBufferSide || height > kMaxImageBufferSide) return nullptr;
  ImageBuffer* b = NewBuffer();
  if (!b) return nullptr;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Zeroed, so what lies outside the object's picture stays 0, as does everything when no object
  // is given.
  b->own.reset(new (std::nothrow) uint32_t[n]());
  if (!b->own) {
    DestroyBuffer(b);
    return nullptr;
  }
  b->kind = kImageBufferOwned;
  b->pixels = b->own.get();
  b->stride = b->pixelWidth = b->width = width;
  b->pixelHeight = b->height = height;
  // The place the pixels are taken from is also the buffer's position, so drawing it back puts
  // them where they were.
  b->x = x;
  b->y = y;
  if (object && object->graphic) {
    int32_t gw = 0, gh = 0;
    PixelImage g = GetGraphicPixels(object->graphic, &gw, &gh);
    Clipped r;
    // With x = -5 the picture's first column lands in column 5 of the buffer, and the five before
    // it stay zero.
    if (g && ClipRect(0, 0, x, y, width, height, width, height, gw, gh, &r)) {
      for (int64_t k = 0; k < r.h; k++) {
        std::memcpy(b->pixels + (r.dy + k) * width + r.dx, g.get() + (r.sy + k) * gw + r.sx,
                    static_cast<size_t>(r.w) * 4);
      }
    }
  }
  b->id = id;
  if (id != 0) Append(b);
  return b;
}

void CopyGraphicToImageBuffer(ImageBuffer* buffer, const GraphicObject* object, int32_t x, int32_t y) {
  if (!buffer || buffer->kind != kImageBufferOwned || !object || !object->graphic) return;
  // Keeps the worker from painting into the rows while they are overwritten.
  WaitImageBufferIdle(buffer);
  int32_t gw = 0, gh = 0;
  PixelImage g = GetGraphicPixels(object->graphic, &gw, &gh);
  if (!g) return;
  Clipped r;
  if (ClipRect(buffer->sourceX, buffer->sourceY, x, y, buffer->width, buffer->height, buffer->pixelWidth,
               buffer->pixelHeight, gw, gh, &r)) {
    for (int64_t k = 0; k < r.h; k++) {
      std::memcpy(ImageBase(buffer) + (r.dy + k) * buffer->stride + r.dx, g.get() + (r.sy + k) * gw + r.sx,
                  static_cast<size_t>(r.w) * 4);
    }
  }
  // Set even when the rectangles do not overlap, but not when the graphic gives no pixels.
  buffer->x = x;
  buffer->y = y;
}

void DrawImageBufferToGraphic(GraphicObject* object, ImageBuffer* buffer) {
  if (!object || !buffer || !object->graphic) return;
  // Paint queued earlier has to be in the pixels before they are drawn.
  WaitImageBufferIdle(buffer);
  if (buffer->kind == kImageBufferLoaded) {
    CopyGraphicRect(object->graphic, buffer->x, buffer->y, buffer->width, buffer->height, buffer->graphic,
                    buffer->sourceX, buffer->sourceY);
  } else if (buffer->pixels) {
    // The raw source must hold the rectangle: an owned buffer's is exactly its size.
    WriteGraphicPixels(object->graphic, buffer->x, buffer->y, buffer->pixelWidth, buffer->pixelHeight,
                       buffer->pixels, 0, 0, buffer->stride * 4);
  }
}

// True means the job was posted, not that it has run. The mode is checked on the worker, where a
// bad one does nothing.
bool QueueImageBufferCopy(ImageBuffer* target, ImageBuffer* source, int32_t mode) {
  if (!target || !source) return false;
  auto job = NewJob(kJobCopy, target);
  job->source = source;
  job->a = mode;
  return Queue(std::move(job));
}

bool QueueImageBufferSetPosition(ImageBuffer* buffer, int32_t x, int32_t y) {
  if (!buffer) return false;
  auto job = NewJob(kJobSetPosition, buffer);
  job->a = x;
  job->b = y;
  return Queue(std::move(job));
}

bool QueueImageBufferMove(ImageBuffer* buffer, int32_t dx, int32_t dy) {
  if (!buffer) return false;
  auto job = NewJob(kJobMove, buffer);
  job->a = dx;
  job->b = dy;
  return Queue(std::move(job));
}

bool QueueImageBufferBlendFile(ImageBuffer* buffer, const char* name, int32_t x, int32_t y) {
  if (!buffer || !name) return false;
  auto job = NewJob(kJobBlendFile, buffer);
  // The job keeps its own copy of the name, so the caller's string may go before the worker gets
  // to it.
  job->text = name;
  job->a = x;
  job->b = y;
  return Queue(std::move(job));
}

bool QueueImageBufferText(ImageBuffer* buffer, const char* text, const ImageBufferText& args) {
  if (!buffer || !text || !*text) return false;
  auto job = NewJob(kJobText, buffer);
  job->text = text;
  // RunText unpacks these in the same order; the two have to change together.
  job->a = args.x;
  job->b = args.y;
  job->c = args.width;
  job->d = args.height;
  job->e = args.advance;
  job->f = args.lineHeight;
  job->g = args.fontSize;
  job->h = static_cast<int32_t>(args.style);
  job->i = static_cast<int32_t>(args.colour);
  return Queue(std::move(job));
}

bool QueueImageBufferThumbnail(ImageBuffer* buffer, int32_t slot, int32_t width, int32_t height) {
  // The slot limit keeps the number at three digits: slot 7 gives thumb007.gra, which fits the 16
  // bytes.
  if (!buffer || buffer->kind != kImageBufferOwned || slot < 0 || slot > 999) return false;
  char name[16];
  std::snprintf(name, sizeof name, "thumb%03d.gra", static_cast<int>(slot));
  auto job = NewJob(kJobThumbnail, buffer);
  job->text = std::string(SaveFolder) + name;
  job->a = slot;
  job->c = width;
  job->d = height;
  return Queue(std::move(job));
}

bool QueueImageBufferRasterOpFile(ImageBuffer* buffer, const char* name, int32_t x, int32_t y, int32_t op) {
  if (!buffer || !name) return false;
  auto job = NewJob(kJobRasterOpFile, buffer);
  job->text = name;
  job->a = x;
  job->b = y;
  // Handed on to BlendPixelRect as the operation.
  job->c = op;
  return Queue(std::move(job));
}

bool StartGraphicsWorker() {
  if (worker_handle) return true;
  // An auto-reset event, kept when the worker stops and used again by the next one.
  if (!progress_event) progress_event = platform::CreateEvent(platform::FALSE, platform::FALSE, nullptr);
  platform::DWORD id = 0;
  worker_handle = platform::CreateThread(GraphicsWorkerThreadProc, nullptr, &id);
  if (!worker_handle) return false;
  // Stored only once the thread exists; until then posting fails.
  worker_id.store(id);
  return true;
}

void StopGraphicsWorker() {
  if (!worker_handle) return;
  // The quit overtakes waiting jobs, so work still queued is dropped, not finished.
  platform::PostThreadMessage(worker_id.load(), kWorkerQuit, 0, 0);
  // Linux has no safe forced end: a worker that does not end in time runs on alone.
  platform::WaitForSingleObject(worker_handle, kWorkerJoinTimeout);
  platform::CloseHandle(worker_handle);
  worker_handle = nullptr;
  worker_id.store(0);
}

bool GraphicsWorkerRunning() { return worker_id.load() != 0; }

bool PostImageBufferJob(std::unique_ptr<ImageBufferJob> job) {
  platform::DWORD id = worker_id.load();
  if (!job || id == 0) return false;
  // From here the message owns the job: FinishJob deletes it, or the line below does when posting
  // fails. Pending counts are not touched here; Queue raises them, since FinishJob will drop them.
  ImageBufferJob* raw = job.release();
  if (platform::PostThreadMessage(id, kWorkerRunJob, 0, reinterpret_cast<platform::LPARAM>(raw))) return true;
  delete raw;
  return false;
}

void WaitImageBufferIdle(ImageBuffer* buffer) {
  if (!buffer) return;
  for (;;) {
    EnterCriticalSection(&buffer->lock);
    int32_t pending = buffer->pending;
    LeaveCriticalSection(&buffer->lock);
    // Without a worker nothing would lower the count, and the wait would never end.
    if (pending <= 0 || !GraphicsWorkerRunning()) return;
    // The lock is not held here, so the worker can lower the count. The signal may belong to
    // another buffer's job or have been used up already, so the count is read again after each
    // wake or after 1 ms.
    platform::WaitForSingleObject(progress_event, 1);
  }
}

}  // namespace kirto
