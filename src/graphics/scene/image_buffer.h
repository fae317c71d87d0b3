// Image buffers: CPU-side 32-bit canvases the scenario names by id, and the graphics
// worker thread that paints them. The main thread counts each job on its buffer and posts
// it; the worker runs jobs in order and drops the count; the main thread waits for a
// buffer's count to reach 0 before it reads, writes or frees its pixels. Failures return
// null, 0 or false and are never shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/scene/graphic_cache.h"
#include "platform/thread.h"

namespace kirto {

struct GraphicObject;

constexpr int32_t kImageBufferLoaded = 2;   // pixels of a graphic cache entry
constexpr int32_t kImageBufferOwned = 3;    // pixels of its own
// The largest side of a buffer the scenario may create.
constexpr int32_t kMaxImageBufferSide = 8192;

struct ImageBuffer {
  int32_t kind = 0;
  int32_t blendMode = 0;  // the definition's kind word; 0 for files and created buffers
  int32_t id = 0;         // 0: not listed
  int32_t width = 0, height = 0;
  GraphicCacheEntry* graphic = nullptr;  // kind 2: one reference held
  // Image pixel (u, v) is pixels[origin + v * stride + u]; kind 2 addresses the entry's
  // bordered buffer past its border.
  uint32_t* pixels = nullptr;
  int32_t stride = 0, origin = 0;
  int32_t pixelWidth = 0, pixelHeight = 0;  // the addressable image; every access is clipped to it
  int32_t x = 0, y = 0;
  int32_t alpha = 255;
  int32_t sourceX = 0, sourceY = 0;
  int32_t pending = 0;  // queued jobs, under lock
  platform::CRITICAL_SECTION lock;
  ImageBuffer* previous = nullptr;
  ImageBuffer* next = nullptr;
  std::unique_ptr<uint32_t[]> own;  // kind 3
};

enum ImageBufferJobOp : int32_t {
  kJobCopy = 1,
  kJobSetPosition = 2,
  kJobMove = 3,
  kJobBlendFile = 4,
  kJobText = 5,
  kJobThumbnail = 6,
  kJobRasterOpFile = 7,
};

struct ImageBufferJob {
  ImageBufferJobOp op = kJobCopy;
  ImageBuffer* source = nullptr;  // op 1
  std::string text;               // file name, text, or the thumbnail's path: the job's own copy
  ImageBuffer* target = nullptr;
  int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0;
};

// GraphicsWorkerMessage.
constexpr platform::UINT kWorkerQuit = 0x500;
constexpr platform::UINT kWorkerRunJob = 0x508;

// Copy modes of op 1.
constexpr int32_t kCopyWhole = 0;
constexpr int32_t kCopyColour = 1;
constexpr int32_t kCopyAlpha = 2;

// What the text job draws glyphs with; the graphics start-up installs the fonts of the text
// layer. Without openFont no glyph is drawn.
struct ImageBufferTextHooks {
  void* (*openFont)(uint32_t style, int32_t size) = nullptr;
  void (*closeFont)(void* font) = nullptr;
  // The coverage (0-255) of one character in a cell of rows x columns bytes, all cleared
  // first. code: a double-byte character as it stands in the text (first byte low), a
  // one-byte character, or a special glyph 0xFF00 and above.
  void (*renderGlyph)(void* font, uint32_t style, int32_t size, bool doubleByte, uint32_t code, uint8_t* cell,
                      int32_t columns, int32_t rows) = nullptr;
};
// Set while the worker is idle (start-up or tests).
void SetImageBufferTextHooks(const ImageBufferTextHooks& hooks);

// The text job's arguments.
struct ImageBufferText {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t advance = 0, lineHeight = 0, fontSize = 0;
  uint32_t style = 0;
  uint32_t colour = 0;  // 0xRRGGBB
};
// Draws the text into an image of width x height pixels, rows `stride` pixels apart, as
// the text job does: wrapping at the rectangle's right edge, stopping at its bottom.
void DrawImageBufferText(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, const char* text,
                         const ImageBufferText& args);

void InitImageBuffers();
// Every listed buffer freed (after its jobs); the list is empty.
void FreeAllImageBuffers();
ImageBuffer* FindImageBuffer(int32_t id);
// Waits for its jobs, unlinks it, releases its graphic or frees its pixels, frees it.
void FreeImageBuffer(ImageBuffer* buffer);

// From a graphic definition of the name, else the image file (".epa", ".tga", ".bmp"
// tried in turn for a name without extension); null when nothing loads.
ImageBuffer* LoadImageBuffer(const char* name, int32_t id);
// A width x height buffer at (x, y), transparent black; with an object, the rectangle at
// (x, y) of its graphic is copied in (only the part inside the graphic). Null for a size
// outside 1 to kMaxImageBufferSide or without memory.
ImageBuffer* CreateImageBufferFromGraphic(const GraphicObject* object, int32_t x, int32_t y, int32_t width,
                                          int32_t height, int32_t id);
// Kind 3 only: the buffer's rectangle at (x, y) of the object's graphic into the buffer;
// the buffer moves to (x, y).
void CopyGraphicToImageBuffer(ImageBuffer* buffer, const GraphicObject* object, int32_t x, int32_t y);
// The buffer's rectangle into the object's graphic at the buffer's position (nothing for
// a shared graphic).
void DrawImageBufferToGraphic(GraphicObject* object, ImageBuffer* buffer);

// The queueing operations do nothing for a null buffer; false when nothing was posted.
bool QueueImageBufferCopy(ImageBuffer* target, ImageBuffer* source, int32_t mode);
bool QueueImageBufferSetPosition(ImageBuffer* buffer, int32_t x, int32_t y);
bool QueueImageBufferMove(ImageBuffer* buffer, int32_t dx, int32_t dy);
bool QueueImageBufferBlendFile(ImageBuffer* buffer, const char* name, int32_t x, int32_t y);
// Nothing for an empty text.
bool QueueImageBufferText(ImageBuffer* buffer, const char* text, const ImageBufferText& args);
// Into the save folder's "thumbNNN.gra" for slot 0-999, whose size is width x height;
// refused for a buffer that holds a graphic.
bool QueueImageBufferThumbnail(ImageBuffer* buffer, int32_t slot, int32_t width, int32_t height);
bool QueueImageBufferRasterOpFile(ImageBuffer* buffer, const char* name, int32_t x, int32_t y, int32_t op);

bool StartGraphicsWorker();
// Posts quit and waits up to 3 s; jobs still queued are dropped unrun (their counts with
// them).
void StopGraphicsWorker();
bool GraphicsWorkerRunning();
// Takes the job; false (and the job freed) without a worker.
bool PostImageBufferJob(std::unique_ptr<ImageBufferJob> job);
// Returns when the buffer's count is 0, at once without a worker.
void WaitImageBufferIdle(ImageBuffer* buffer);

}  // namespace kirto
