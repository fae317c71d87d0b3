/*
 * Tests image buffers, pixel rectangles that a worker thread changes through queued jobs. A test
 * queues a job, calls WaitImageBufferIdle and then reads pixels or position, because until then
 * the worker may still write them. A buffer's pending counts the jobs that use it, and freeing the
 * buffer waits for them. FakeGlyphs stands in for the font: the pixels show which character was
 * drawn where, and its hold flag keeps the worker busy while further jobs pile up behind it.
 */
#include "graphics/scene/image_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "common/byte_io.h"
#include "graphics/render/blend_kernels.h"
#include "graphics/scene/image_decode.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/objects_harness.h"

namespace kirto {
namespace {

// Glyphs whose coverage is their code's low byte over the whole cell; a test may hold the
// worker inside a glyph until it lets go.
struct FakeGlyphs {
  std::atomic<bool> hold{false};
  std::atomic<int> drawn{0};
  static FakeGlyphs& Get() {
    static FakeGlyphs g;
    return g;
  }
  static ImageBufferTextHooks Hooks() {
    ImageBufferTextHooks h;
    h.renderGlyph = [](void*, uint32_t, int32_t, bool, uint32_t code, uint8_t* cell, int32_t columns, int32_t rows) {
      while (Get().hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // One byte per pixel, with no gap between rows. Code 300 gives the coverage 300 - 256 = 44.
      std::fill(cell, cell + columns * rows, static_cast<uint8_t>(code & 0xFF));
      Get().drawn++;
    };
    return h;
  }
};

class ImageBufferTest : public graphics_testing::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    FakeGlyphs::Get().hold = false;
    FakeGlyphs::Get().drawn = 0;
    SetImageBufferTextHooks(FakeGlyphs::Hooks());
    InitImageBuffers();
    ASSERT_TRUE(StartGraphicsWorker());
    std::filesystem::create_directories(game_.Resolve("save"));
  }
  void TearDown() override {
    // A worker still held in a glyph could never finish its job, so it is let go before the
    // buffers are freed and the worker is stopped.
    FakeGlyphs::Get().hold = false;
    FreeAllImageBuffers();
    StopGraphicsWorker();
    SetImageBufferTextHooks(ImageBufferTextHooks{});
    ObjectsTest::TearDown();
  }
  // A null object gives an empty buffer of the asked size. The fill treats the pixels as one run
  // of w * h, which needs a buffer without a border; At also handles an origin and a longer
  // stride.
  static ImageBuffer* Blank(int32_t id, int32_t w, int32_t h, uint32_t fill = 0) {
    ImageBuffer* b = CreateImageBufferFromGraphic(nullptr, 0, 0, w, h, id);
    EXPECT_NE(b, nullptr);
    if (b) std::fill(b->pixels, b->pixels + w * h, fill);
    return b;
  }
  static uint32_t At(const ImageBuffer* b, int32_t u, int32_t v) { return b->pixels[b->origin + v * b->stride + u]; }
  std::vector<uint8_t> ReadSave(const std::string& name) {
    std::ifstream f(game_.Resolve("save/" + name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  // Holds the worker inside the next glyph until `ms` from now.
  static void HoldWorkerFor(ImageBuffer* b, int ms, std::thread* release) {
    // Raised before the text is queued, or the worker could draw the glyph without stopping. The
    // caller must join `release`.
    FakeGlyphs::Get().hold = true;
    ImageBufferText t;
    t.width = t.height = t.fontSize = t.advance = 2;
    // The two bytes are one Shift-JIS character, so exactly one glyph is drawn.
    ASSERT_TRUE(QueueImageBufferText(b, "\x81\x40", t));
    *release = std::thread([ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      FakeGlyphs::Get().hold = false;
    });
  }
};

TEST_F(ImageBufferTest, CreatedBuffersAreListedTransparentAndSizeChecked) {
  ImageBuffer* b = Blank(7, 64, 32, 0);
  ASSERT_EQ(FindImageBuffer(7), b);
  EXPECT_EQ(b->kind, kImageBufferOwned);
  EXPECT_EQ(At(b, 63, 31), 0u);
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {4, kMaxImageBufferSide + 1}}) {
    EXPECT_EQ(CreateImageBufferFromGraphic(nullptr, 0, 0, w, h, 8), nullptr) << w << " x " << h;
  }
  EXPECT_EQ(FindImageBuffer(8), nullptr);
  // A second buffer of the same id stands behind the first.
  ImageBuffer* again = Blank(7, 2, 2);
  EXPECT_EQ(FindImageBuffer(7), b);
  FreeImageBuffer(b);
  EXPECT_EQ(FindImageBuffer(7), again);
  // Id 0 means not listed: FindImageBuffer does not find the buffer and FreeAllImageBuffers leaves
  // it alone, so its owner has to free it.
  ImageBuffer* unlisted = CreateImageBufferFromGraphic(nullptr, 0, 0, 1, 1, 0);
  ASSERT_NE(unlisted, nullptr);
  EXPECT_EQ(FindImageBuffer(0), nullptr);
  FreeAllImageBuffers();
  FreeImageBuffer(unlisted);
  EXPECT_EQ(FindImageBuffer(7), nullptr);
}

TEST_F(ImageBufferTest, PositionJobsRunInQueueOrder) {
  ImageBuffer* b = Blank(1, 4, 4);
  QueueImageBufferSetPosition(b, 10, 20);
  QueueImageBufferSetPosition(b, 30, 40);
  QueueImageBufferMove(b, -5, 7);
  WaitImageBufferIdle(b);
  // The result depends on the order: 30 - 5 = 25 and 40 + 7 = 47, while the first position leaves
  // no trace.
  EXPECT_EQ(b->x, 25);
  EXPECT_EQ(b->y, 47);
  EXPECT_EQ(b->pending, 0);
}

TEST_F(ImageBufferTest, CopyModesAndClipping) {
  struct Case {
    int32_t mode, x, y;
    uint32_t inside;  // what target pixel (3, 1) becomes
  } cases[] = {
      {kCopyWhole, 2, 1, 0x80123456},
      {kCopyColour, 2, 1, 0xFF123456},  // the target keeps its alpha
      {kCopyAlpha, 2, 1, 0x80AAAAAA},   // the target keeps its colour
      {kCopyWhole, -1, 0, 0x80123456},  // columns left of the target are cut away
  };
  for (const Case& c : cases) {
    ImageBuffer* t = Blank(1, 4, 3, 0xFFAAAAAA);
    ImageBuffer* s = Blank(2, 3, 2, 0x80123456);
    s->x = c.x;
    s->y = c.y;
    ASSERT_TRUE(QueueImageBufferCopy(t, s, c.mode));
    WaitImageBufferIdle(t);
    EXPECT_EQ(s->pending, 0);
    // At 2, 1 the 3 x 2 source covers columns 2 to 4, cut to 2 and 3, and rows 1 and 2. At -1, 0
    // only columns 0 and 1 and rows 0 and 1 remain.
    int32_t right = std::min(c.x + 3, 4), bottom = std::min(c.y + 2, 3);
    for (int32_t v = 0; v < 3; v++) {
      for (int32_t u = 0; u < 4; u++) {
        bool in = u >= std::max(c.x, 0) && u < right && v >= c.y && v < bottom;
        EXPECT_EQ(At(t, u, v), in ? c.inside : 0xFFAAAAAAu) << c.mode << " at " << u << "," << v;
      }
    }
    FreeAllImageBuffers();
  }
}

TEST_F(ImageBufferTest, AFileBlendsWithTheNormalKernelAndPaintsOnlyItsOwnCopy) {
  WriteImage("pic.epa", 3, 2, 5);
  ImageBuffer* loaded = LoadImageBuffer("pic", 1);
  ImageBuffer* twin = LoadImageBuffer("pic.epa", 2);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(loaded->kind, kImageBufferLoaded);
  EXPECT_EQ(loaded->graphic, twin->graphic) << "loads of one file share the graphic";
  EXPECT_EQ(loaded->blendMode, 0);
  EXPECT_EQ(loaded->alpha, 255);
  // Two rows more than the image height are taken, so a write outside the image proper shows as
  // well.
  const std::vector<uint32_t> before(twin->pixels, twin->pixels + twin->stride * (twin->pixelHeight + 2));

  ImageBuffer* t = Blank(3, 4, 4, 0xFF204060);
  ASSERT_TRUE(QueueImageBufferBlendFile(t, "pic", 1, 2));
  ASSERT_TRUE(QueueImageBufferBlendFile(loaded, "pic", 0, 0));
  WaitImageBufferIdle(t);
  WaitImageBufferIdle(loaded);
  fixture::TestImage src = fixture::PatternImage(3, 2, 5);
  std::vector<uint32_t> expect(16, 0xFF204060);
  // The rectangle lies at 1, 2 and is 3 x 2; 16 and 12 are the row lengths in bytes, for 4 and 3
  // pixels of 4 bytes.
  BlendImageRect(kImageBlendNormal, expect.data(), 1, 2, 3, 2, 16, src.pixels.data(), 0, 0, 12, 255);
  EXPECT_EQ(std::vector<uint32_t>(t->pixels, t->pixels + 16), expect);
  EXPECT_NE(loaded->graphic, twin->graphic) << "the painted buffer took pixels of its own";
  EXPECT_EQ(std::vector<uint32_t>(twin->pixels, twin->pixels + before.size()), before);
  EXPECT_EQ(LoadImageBuffer("missing", 4), nullptr);
  // A file that does not load leaves the target as it was.
  ASSERT_TRUE(QueueImageBufferRasterOpFile(t, "missing", 0, 0, 9));
  // Queueing succeeds even for a missing file; the failure comes only when the job runs.
  WaitImageBufferIdle(t);
  EXPECT_EQ(std::vector<uint32_t>(t->pixels, t->pixels + 16), expect);
}

TEST_F(ImageBufferTest, TextWrapsAtTheRightEdgeAndStopsAtTheBottom) {
  ImageBuffer* b = Blank(1, 10, 10, 0xFF000000);
  ImageBufferText t;
  t.width = 8;
  t.height = 8;
  t.advance = 4;  // one-byte characters advance 2
  t.lineHeight = 4;
  t.fontSize = 4;  // one-byte cells 2 wide
  t.colour = 0xFFFFFF;
  // "\n" breaks nothing; the seventh character would start a third line below the bottom.
  ASSERT_TRUE(QueueImageBufferText(b, "abc\\ndefg", t));
  WaitImageBufferIdle(b);
  // The second line has no break in it and still holds just three letters, so a line ends before
  // column 6, although one more cell of 2 would fit into the width of 8.
  const char rows[2][4] = {{'a', 'b', 'c', 0}, {'d', 'e', 'f', 0}};
  for (int32_t v = 0; v < 10; v++) {
    for (int32_t u = 0; u < 10; u++) {
      uint32_t g = v < 8 && u < 6 ? static_cast<uint8_t>(rows[v / 4][u / 2]) : 0;
      // Alpha becomes the coverage itself, and each colour channel the coverage times 255, shifted
      // down by 8. For 'a', 97 * 255 >> 8 is 96, which makes 0x61606060; the opaque black
      // underneath does not keep its alpha.
      uint32_t expect = g ? (g << 24) | (((g * 255) >> 8) * 0x010101u) : 0xFF000000u;
      EXPECT_EQ(At(b, u, v), expect) << u << "," << v;
    }
  }
  EXPECT_FALSE(QueueImageBufferText(b, "", t)) << "an empty text is not queued";
}

TEST_F(ImageBufferTest, TextEscapesAndRuby) {
  std::vector<uint32_t> px(40 * 4, 0);
  ImageBufferText t;
  t.width = 40;
  t.height = 4;
  t.advance = 4;
  t.lineHeight = 4;
  t.fontSize = 4;
  // A colour change with its digit, ruby whose reading is skipped, a special glyph by
  // number and the two-cell glyph 11.
  DrawImageBufferText(px.data(), 40, 4, 40, "\\f3a\\{b|xyz}\\g300\\s11", t);
  auto alpha = [&](int32_t u) { return px[static_cast<size_t>(u)] >> 24; };
  EXPECT_EQ(alpha(0), uint32_t{'a'});
  EXPECT_EQ(alpha(2), uint32_t{'b'});
  // The letters a and b advance 2 each and the reading nothing, so \g300 starts at 4. It advances
  // 4, which puts the two cells of \s11 at 8 and 12.
  EXPECT_EQ(alpha(4), 300u - 256u);
  EXPECT_EQ(alpha(8), 0x64u);
  EXPECT_EQ(alpha(12), 0x66u);
  EXPECT_EQ(alpha(16), 0u);
}

TEST_F(ImageBufferTest, ThumbnailWritesIntoANewOrExistingFile) {
  struct Case {
    int32_t x, y;
  } cases[] = {{0, 0}, {2, 1}, {-1, -1}};
  for (const Case& c : cases) {
    // With the old file gone, the job has to create one of the full 4 x 2 size, holding 0 where
    // the buffer does not reach.
    std::filesystem::remove(game_.Resolve("save/thumb004.gra"));
    ImageBuffer* b = Blank(1, 4, 2, 0x11223344);
    b->x = c.x;
    b->y = c.y;
    ASSERT_TRUE(QueueImageBufferThumbnail(b, 4, 4, 2));
    WaitImageBufferIdle(b);
    std::vector<uint8_t> file = ReadSave("thumb004.gra");
    ASSERT_EQ(file.size(), 16u + 4 * 2 * 4);
    int32_t w = 0, h = 0, bits = 0;
    PixelImage back = DecodeImage(kBorderNone, file, &w, &h, &bits);
    ASSERT_TRUE(back);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    for (int32_t v = 0; v < 2; v++) {
      for (int32_t u = 0; u < 4; u++) {
        bool in = u >= c.x && u < c.x + 4 && v >= c.y && v < c.y + 2;
        EXPECT_EQ(back[static_cast<size_t>(v * 4 + u)], in ? 0x11223344u : 0u) << c.x << " at " << u << "," << v;
      }
    }
    FreeAllImageBuffers();
  }
  // Into the file as it is: its header stays, and only the buffer's pixels change.
  ImageBuffer* dot = Blank(2, 1, 1, 0xFFFFFFFF);
  dot->x = 3;
  ASSERT_TRUE(QueueImageBufferThumbnail(dot, 4, 4, 2));
  WaitImageBufferIdle(dot);
  std::vector<uint8_t> file = ReadSave("thumb004.gra");
  EXPECT_EQ(LoadLe32(file.data() + 16 + 3 * 4), 0xFFFFFFFFu);
  // Left by the last case above, whose buffer at -1, -1 covered columns 0 to 2 of this row.
  EXPECT_EQ(LoadLe32(file.data() + 16 + 2 * 4), 0x11223344u);
  EXPECT_FALSE(QueueImageBufferThumbnail(dot, 1000, 4, 2));
  WriteImage("pic.epa", 2, 2);
  EXPECT_FALSE(QueueImageBufferThumbnail(LoadImageBuffer("pic", 3), 5, 4, 2)) << "a loaded buffer is refused";
  EXPECT_FALSE(std::filesystem::exists(game_.Resolve("save/thumb005.gra")));
}

TEST_F(ImageBufferTest, PaintedBufferIsDrawnIntoAnObjectAndCutBackOut) {
  GraphicObject* o = FindObjectById(AddObjectFromPixels(nullptr, 6, 4, 5, 9));
  ASSERT_NE(o, nullptr);
  ImageBuffer* b = Blank(1, 3, 2, 0xFF00FF00);
  // The test does not wait for this job, yet expects the pixels at 2, 1: drawing has to take the
  // queued position into account.
  QueueImageBufferSetPosition(b, 2, 1);
  DrawImageBufferToGraphic(o, b);
  int32_t w = 0, h = 0;
  PixelImage g = GetGraphicPixels(o->graphic, &w, &h);
  ASSERT_TRUE(g);
  for (int32_t v = 0; v < 4; v++) {
    for (int32_t u = 0; u < 6; u++) {
      bool in = u >= 2 && u < 5 && v >= 1 && v < 3;
      EXPECT_EQ(g[static_cast<size_t>(v * 6 + u)], in ? 0xFF00FF00u : 0u) << u << "," << v;
    }
  }
  // Cut out again, half of it beyond the graphic's right edge.
  ImageBuffer* cut = CreateImageBufferFromGraphic(o, 4, 1, 4, 1, 2);
  // Column 4 is the last painted one, 5 is inside the graphic but empty, and 6 and 7 lie outside
  // and read as 0.
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(At(cut, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(At(cut, 1, 0), 0u);
  EXPECT_EQ(At(cut, 2, 0), 0u);
  // Now columns 1 to 4 of row 2 are read, where the paint starts at column 2; the buffer also
  // takes over the position.
  CopyGraphicToImageBuffer(cut, o, 1, 2);
  EXPECT_EQ(cut->x, 1);
  EXPECT_EQ(At(cut, 0, 0), 0u);
  EXPECT_EQ(At(cut, 1, 0), 0xFF00FF00u);
  EXPECT_EQ(At(cut, 3, 0), 0xFF00FF00u);
}

TEST_F(ImageBufferTest, FreeingWaitsForTheJobsOfTheBuffer) {
  ImageBuffer* b = Blank(1, 4, 4);
  ImageBuffer* source = Blank(2, 2, 2, 0xFFFFFFFF);
  std::thread release;
  HoldWorkerFor(b, 50, &release);
  ASSERT_TRUE(QueueImageBufferCopy(b, source, kCopyWhole));
  FreeImageBuffer(source);  // counted by the copy too
  // The copy is queued behind the held glyph, so freeing its source cannot return before that
  // glyph is drawn.
  EXPECT_EQ(FakeGlyphs::Get().drawn.load(), 1) << "the freeing returned before the jobs ran";
  FreeImageBuffer(b);
  release.join();
  EXPECT_EQ(FindImageBuffer(1), nullptr);
}

TEST_F(ImageBufferTest, StoppingTheWorkerDropsQueuedJobsUnrun) {
  ImageBuffer* b = Blank(1, 4, 4);
  std::thread release;
  HoldWorkerFor(b, 100, &release);
  QueueImageBufferSetPosition(b, 5, 5);
  StopGraphicsWorker();
  release.join();
  EXPECT_EQ(b->x, 0);
  // Dropped jobs are counted off too; otherwise the freeing below would wait for jobs that nobody
  // runs.
  EXPECT_EQ(b->pending, 0);
  EXPECT_FALSE(QueueImageBufferMove(b, 1, 1)) << "no worker, nothing posted";
  EXPECT_EQ(b->pending, 0) << "a job that was not posted is not counted";
  FreeImageBuffer(b);
}

}  // namespace
}  // namespace kirto
