/*
 * Checks the cache of decoded graphics by filling it from files, pixel arrays, colour fills, masks
 * and render targets, then comparing its buffers and texture tiles with images kept in memory.
 * Files are written first and loaded by name, and some are removed again to prove that a later
 * load is served from the cache. Textures go to an in-memory device that records uploads and live
 * textures and can be told to fail. CheckTiles works out the tile grid independently and is
 * repeated after writes and after a device restore. Entries hold their place until released, so
 * several tests end by counting those in use.
 */
#include "graphics/scene/graphic_cache.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "fixture/image_files.h"
#include "graphics/scene/graphics_harness.h"
#include "graphics/scene/pixel_filters.h"

namespace kirto {
namespace {

using fixture::TestImage;
using graphics_testing::GraphicsTest;
using graphics_testing::MemoryDevice;
using graphics_testing::MemoryTexture;

// A failed encoding is reported as a test failure, but the function still returns whatever bytes
// it has.
std::vector<uint8_t> Ep(const TestImage& img) {
  std::vector<uint8_t> f;
  EXPECT_TRUE(fixture::EncodeEp(img, {}, &f));
  return f;
}

// The image pixel a buffer pixel of a graphic repeats (the border repeats the edge).
uint32_t ImageAt(const TestImage& img, int32_t bx, int32_t by, bool bordered) {
  if (bordered) {
    // Buffer column 0 and column width + 1 are border. For a width of 4, columns 0 to 5 become -1
    // to 4 and are clamped to 0, 0, 1, 2, 3, 3.
    bx = std::clamp(bx - 1, 0, img.width - 1);
    by = std::clamp(by - 1, 0, img.height - 1);
  }
  return img.at(bx, by);
}

// Every tile against the image, texel by texel, with the tile grid worked out here.
void CheckTiles(const GraphicCacheEntry& e, const TestImage& img) {
  // The fatal assertions below leave only this function, so a caller goes on after a mismatch.
  bool bordered = !(e.flags & kGraphicNoBorder);
  int32_t size = e.tileWidth;
  // Bordered neighbours share two buffer columns, so 256-pixel tiles start 254 apart. Without a
  // border they simply abut.
  int32_t step = bordered ? size - 2 : size;
  // Rounds up: a width of 257 at step 254 gives (257 + 253) / 254 = 2 tiles across.
  int32_t across = (img.width + step - 1) / step, down = (img.height + step - 1) / step;
  ASSERT_EQ(e.tileCount, across * down);
  // The array has one more element than there are tiles, and that last one is null.
  ASSERT_EQ(e.textures.size(), static_cast<size_t>(e.tileCount) + 1);
  EXPECT_EQ(e.textures.back(), nullptr);
  int32_t stride = img.width + (bordered ? 2 : 0), rows = img.height + (bordered ? 2 : 0);
  std::vector<int> covered(static_cast<size_t>(img.width) * img.height, 0);
  for (int32_t r = 0; r < down; r++) {
    for (int32_t c = 0; c < across; c++) {
      int i = r * across + c;
      // The last tile in a row or column is cut to what the buffer still holds. For a bordered
      // width of 300 the stride is 302, so the second tile runs from 254 to 302, 48 columns.
      Rect want{c * step, r * step, c * step + std::min(size, stride - c * step),
                r * step + std::min(size, rows - r * step)};
      ASSERT_EQ(e.tileRects[i], want) << "tile " << i;
      auto* t = static_cast<MemoryTexture*>(e.textures[i]);
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(t->width, size);
      for (int32_t y = want.top; y < want.bottom; y++) {
        for (int32_t x = want.left; x < want.right; x++) {
          // Texel rows are as long as the full tile, even where the rectangle is narrower, so the
          // index multiplies by size and not by the rectangle's width.
          ASSERT_EQ(t->texels[static_cast<size_t>(y - want.top) * size + (x - want.left)], ImageAt(img, x, y, bordered))
              << "tile " << i << " texel " << x - want.left << "," << y - want.top;
          int32_t ix = bordered ? x - 1 : x, iy = bordered ? y - 1 : y;
          // The outermost columns and rows of a bordered tile repeat a neighbour or the image
          // edge, so they are left out of the count. With 256-pixel tiles, tile 0 counts image
          // columns 0 to 253 and tile 1 goes on from 254.
          bool inner = !bordered || (x > want.left && x < want.right - 1 && y > want.top && y < want.bottom - 1);
          if (inner && ix >= 0 && iy >= 0 && ix < img.width && iy < img.height) covered[iy * img.width + ix]++;
        }
      }
    }
  }
  // Inside their borders the tiles cover every image pixel exactly once: the overlap is
  // the two border columns and rows.
  for (size_t i = 0; i < covered.size(); i++) ASSERT_EQ(covered[i], 1) << "pixel " << i;
}

TEST_F(GraphicsTest, TilesOverlapByTwoPixelsTexelByTexel) {
  // The sizes sit around a tile boundary. With 256-pixel tiles, 255 and 256 fit one tile without a
  // border but need two with one, since the step is then 254; 257 needs two either way.
  struct Size {
    int32_t w, h;
  } sizes[] = {{1, 1}, {255, 255}, {256, 256}, {257, 300}, {1024, 640}, {500, 3}};
  for (auto s : sizes) {
    for (uint32_t border : {0u, kGraphicNoBorder}) {
      SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << (border ? " no border" : " bordered"));
      TestImage img = fixture::PatternImage(s.w, s.h, static_cast<uint32_t>(s.w * 3 + s.h));
      int32_t count = 0, tw = 0, th = 0;
      void* key = nullptr;
      GraphicCacheEntry* e =
          CreateGraphicFromPixels(kGraphicTextures | border, img.pixels.data(), &key, s.w, s.h, &count, &tw, &th);
      ASSERT_NE(e, nullptr);
      // For a textured graphic the key handed out is the address of its texture array; an
      // untextured one gives its pixel buffer instead.
      EXPECT_EQ(key, e->textures.data());
      EXPECT_EQ(count, e->tileCount);
      EXPECT_EQ(tw, th);
      CheckTiles(*e, img);
      ReleaseGraphic(e);
    }
  }
  // Releasing the sole holder of a graphic must destroy its textures as well, so nothing may be
  // left on the device after the twelve rounds.
  EXPECT_EQ(MemoryDevice::Get().live.size(), 0u);
}

TEST_F(GraphicsTest, FileGraphicsAreTiledLikePixelGraphics) {
  TestImage img = fixture::PatternImage(500, 20, 9);
  Write("graph/wide.epa", Ep(img));
  int32_t w, h, bits, count, tw, th;
  void* key;
  GraphicCacheEntry* e = LoadGraphic(kGraphicShared | kGraphicTextures, "wide.epa", &key, &w, &h, &bits, &count,
                                     &tw, &th, 0, 0, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(bits, 32);
  // The reported width is that of the image, while the stride adds one border column on either
  // side: 500 + 2.
  EXPECT_EQ(e->stride, 502);
  // With tile size 256 the second column starts at 254 and is 248 wide.
  if (tw == 256) {
    EXPECT_EQ(e->tileRects[1].left, 254);
    EXPECT_EQ(e->tileRects[1].right - e->tileRects[1].left, 248);
  }
  CheckTiles(*e, img);
}

TEST_F(GraphicsTest, SharedLoadsDecodeOnceAndCountReferences) {
  TestImage img = fixture::PatternImage(40, 30, 2);
  Write("graph/bg.epa", Ep(img));
  int32_t w, h, bits;
  void* key;
  GraphicCacheEntry* a =
      LoadGraphic(kGraphicShared, "bg.epa", &key, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(key, a->pixels.get());
  Remove("graph/bg.epa");  // a second load must not need the file
  GraphicCacheEntry* b =
      LoadGraphic(kGraphicShared, "bg.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr);
  EXPECT_EQ(a, b);
  // The count holds the references beyond the first, so two holders read as 1.
  EXPECT_EQ(a->refCount, 1);
  // Other texture or border bits make a second entry, copied from the first.
  GraphicCacheEntry* t = LoadGraphic(kGraphicShared | kGraphicTextures, "bg.epa", nullptr, &w, &h, &bits, nullptr,
                                     nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t, a);
  CheckTiles(*t, img);
  GraphicCacheEntry* raw = LoadGraphic(kGraphicShared | kGraphicNoBorder, "bg.epa", nullptr, &w, &h, &bits,
                                       nullptr, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(raw, nullptr);
  // Without a border the rows are exactly 40 pixels long, so the buffer compares directly with the
  // image.
  EXPECT_EQ(std::vector<uint32_t>(raw->pixels.get(), raw->pixels.get() + 40 * 30), img.pixels);
  // A request without sharing copies too, and is not found by later shared requests.
  GraphicCacheEntry* own =
      LoadGraphic(0, "bg.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, a);

  // Two loads need two releases: the first takes the count from 1 to 0 and keeps the entry, the
  // second frees it. The entry itself stays readable after that, which the checks of inUse rely
  // on.
  ReleaseGraphic(a);
  EXPECT_EQ(a->inUse, 1);
  ReleaseGraphic(a);
  EXPECT_EQ(a->inUse, 0);
  // An entry that has been freed cannot be revived by adding a reference.
  EXPECT_EQ(AddGraphicReference(a), 0);
  // By key: the pixel buffer or the texture array.
  void* tkey = t->textures.data();
  ReleaseGraphicByKey(tkey);
  EXPECT_EQ(t->inUse, 0);
  ReleaseGraphicByKey(raw->pixels.get());
  EXPECT_EQ(raw->inUse, 0);
  ReleaseGraphicByKey(reinterpret_cast<void*>(0x1234));  // no entry: nothing
  // The graphics a, t and raw are gone by now; the unshared one is the entry that remains.
  EXPECT_EQ(GraphicCacheEntriesInUse(), 1);
}

TEST_F(GraphicsTest, ColourTypesAreSeparateEntriesAndApplyOnce) {
  TestImage img = fixture::PatternImage(8, 8, 4);
  Write("graph/face.epa", Ep(img));
  int32_t w, h, bits;
  GraphicCacheEntry* plain =
      LoadGraphic(kGraphicShared, "face.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr);
  GraphicCacheEntry* sepia = LoadGraphic(kGraphicShared, "face.epa", nullptr, &w, &h, &bits, nullptr, nullptr,
                                         nullptr, kColourSepia, 0, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(sepia, nullptr);
  EXPECT_NE(plain, sepia);
  // The 8 x 8 image has a border, so its buffer is 10 x 10, or 100 pixels. The expected colours
  // come from filtering the plain buffer, border included.
  std::vector<uint32_t> expected(plain->pixels.get(), plain->pixels.get() + 100);
  SepiaPixels(expected.data(), 10, 10, expected.data());
  EXPECT_EQ(std::vector<uint32_t>(sepia->pixels.get(), sepia->pixels.get() + 100), expected);
  // A copy from the sepia entry (other bits) is sepia once, not twice.
  Remove("graph/face.epa");
  GraphicCacheEntry* copy = LoadGraphic(kGraphicShared | kGraphicTextures, "face.epa", nullptr, &w, &h, &bits,
                                        nullptr, nullptr, nullptr, kColourSepia, 0, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(copy->pixels.get(), copy->pixels.get() + 100), expected);
  // Recoloured copies: to the same type once; to another type from the source's pixels.
  GraphicCacheEntry* again = CreateRecolouredGraphic(sepia, nullptr, kColourSepia);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(again->pixels.get(), again->pixels.get() + 100), expected);
  GraphicCacheEntry* mono = CreateRecolouredGraphic(plain, nullptr, kColourMono);
  ASSERT_NE(mono, nullptr);
  EXPECT_STREQ(mono->name, "face.epa");
  // Recolouring takes no reference on its source: both entries have a single holder, which reads
  // as 0.
  EXPECT_EQ(mono->refCount, 0);
  EXPECT_EQ(plain->refCount, 0);
  // The recoloured copy keeps name and flags, so a later load of that colour finds it.
  EXPECT_EQ(LoadGraphic(kGraphicShared, "face.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, kColourMono,
                        0, nullptr),
            mono);
}

// The bare name is found in save/ although other images come from graph/. Sharing is asked for,
// but the flag is dropped from the entry, so the second load gets an entry of its own.
TEST_F(GraphicsTest, ThumbnailsComeFromTheSaveFolderAndAreNeverShared) {
  TestImage img = fixture::PatternImage(16, 10, 8);
  Write("save/thumb000.gra", fixture::WriteThumbnail(img));
  int32_t w, h, bits;
  GraphicCacheEntry* a = LoadGraphic(kGraphicShared, "thumb000.gra", nullptr, &w, &h, &bits, nullptr, nullptr,
                                     nullptr, 0, 0, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_FALSE(a->flags & kGraphicShared);
  GraphicCacheEntry* b = LoadGraphic(kGraphicShared, "thumb000.gra", nullptr, &w, &h, &bits, nullptr, nullptr,
                                     nullptr, 0, 0, nullptr);
  EXPECT_NE(a, b);
}

// The values start with the blend mode, followed by the destination x and y and then the width and
// height, where 0 for both takes the part's own size.
GraphicOverlayPart Part(const char* file, std::array<int32_t, 7> v) {
  GraphicOverlayPart p;
  std::strncpy(p.file.data(), file, p.file.size() - 1);
  p.valueCount = 7;
  std::copy(v.begin(), v.end(), p.values.begin());
  return p;
}

TEST_F(GraphicsTest, OverlayPartsAreBlendedClippedOrSkipped) {
  TestImage base = fixture::PatternImage(10, 10, 1, 0, true), part = fixture::PatternImage(4, 3, 2, 0, true);
  Write("graph/base.epa", Ep(base));
  Write("graph/part.epa", Ep(part));
  std::vector<GraphicOverlayPart> parts = {
      Part("part.epa", {kBlendCopy, 2, 3, 0, 0, 0, 0}),        // its own size
      Part("missing.epa", {kBlendCopy, 0, 0, 0, 0, 0, 0}),     // skipped
      Part("part.epa", {kBlendCopy, 8, -2, 100, 100, 0, 0}),   // clipped to the buffer
      Part("part.epa", {kBlendCopy, -1000, 0, 5, 5, -7, 0}),   // nothing left
  };
  int32_t w, h, bits;
  GraphicCacheEntry* e = LoadGraphic(kGraphicShared | kGraphicNoBorder, "base.epa", nullptr, &w, &h, &bits, nullptr,
                                     nullptr, nullptr, 0, static_cast<int32_t>(parts.size()), parts.data());
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->flags & kGraphicShared);  // never shared with parts
  // The expected image is built by hand from the two parts that leave a mark; the missing file and
  // the part far to the left must change nothing.
  TestImage want = base;
  for (int32_t y = 0; y < 3; y++) {
    for (int32_t x = 0; x < 4; x++) want.at(2 + x, 3 + y) = part.at(x, y);
  }
  // Placed at (8, -2), the 4 x 3 part loses its first two rows above the buffer and its last two
  // columns beyond x = 9. What remains is its row 2, two pixels wide, in row 0.
  for (int32_t y = 0; y < 1; y++) {
    for (int32_t x = 0; x < 2; x++) want.at(8 + x, y) = part.at(x, y + 2);
  }
  EXPECT_EQ(std::vector<uint32_t>(e->pixels.get(), e->pixels.get() + 100), want.pixels);
  // And never matched by later requests.
  GraphicCacheEntry* plain =
      LoadGraphic(kGraphicShared | kGraphicNoBorder, "base.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0,
                  0, nullptr);
  EXPECT_NE(plain, e);
  EXPECT_EQ(std::vector<uint32_t>(plain->pixels.get(), plain->pixels.get() + 100), base.pixels);
  // Colour fills take parts too, offset by the border.
  GraphicCacheEntry* fill = CreateColourGraphic(0, "fill", 6, 6, 0xFF00FF00, nullptr, nullptr, nullptr, nullptr, 1,
                                                parts.data());
  ASSERT_NE(fill, nullptr);
  // The 6 x 6 fill has rows of 8 with its border, so image position (2, 3) is buffer position (3,
  // 4), index 4 * 8 + 3 = 35.
  EXPECT_EQ(fill->pixels[(3 + 1) * 8 + (2 + 1)], part.at(0, 0));
  EXPECT_EQ(fill->pixels[0], 0xFF00FF00u);
}

TEST_F(GraphicsTest, ARecolouredGraphicColoursItsPartsWhetherOrNotItsBaseIsHeld) {
  TestImage base = fixture::PatternImage(10, 10, 1, 0, true), part = fixture::PatternImage(4, 3, 2, 0, true);
  Write("graph/base.epa", Ep(base));
  Write("graph/part.epa", Ep(part));
  GraphicOverlayPart parts[] = {Part("part.epa", {kBlendCopy, 2, 3, 0, 0, 0, 0})};
  const uint32_t flags = kGraphicShared | kGraphicNoBorder;
  int32_t w, h, bits;
  // Nothing is released between the rounds, so the second colour is tried with the entries of the
  // first still in the table.
  for (uint32_t colour : {1u, 2u}) {
    GraphicCacheEntry* alone = LoadGraphic(flags, "base.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr,
                                           colour, 1, parts);
    ASSERT_NE(alone, nullptr);
    std::vector<uint32_t> want(alone->pixels.get(), alone->pixels.get() + 100);
    // The same definition while another object holds the recoloured image.
    GraphicCacheEntry* held = LoadGraphic(flags, "base.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr,
                                          colour, 0, nullptr);
    ASSERT_NE(held, nullptr);
    // A recoloured base without parts is now available to copy from. The result must still match
    // the first load: the base coloured once, not twice, and the part coloured along with it.
    GraphicCacheEntry* again = LoadGraphic(flags, "base.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr,
                                           colour, 1, parts);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(again->pixels.get(), again->pixels.get() + 100), want) << "colour type " << colour;
    // The part's first pixel lands at (2, 3), index 32 in rows of 10. Were it equal to the source
    // pixel, the colour would have been applied before the part was blended in.
    EXPECT_NE(want[3 * 10 + 2], part.at(0, 0)) << "the part took the colour";
  }
}

TEST_F(GraphicsTest, FillsAndCanvasesShareTheDecodersAreaCap) {
  // The last two sizes exceed 8192 x 8192 = 67108864 pixels by a single column or row, while the
  // first is four times that area.
  struct Case {
    int32_t w, h;
  } refused[] = {{16384, 16384}, {8193, 8192}, {16384, 4097}};
  for (const auto& c : refused) {
    EXPECT_EQ(CreateColourGraphic(0, "huge", c.w, c.h, 0xFF00FF00u, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              nullptr)
        << c.w << " x " << c.h;
    EXPECT_EQ(CreateGraphicFromPixels(0, nullptr, nullptr, c.w, c.h, nullptr, nullptr, nullptr), nullptr)
        << c.w << " x " << c.h;
  }
  // A side of 16384 is accepted when the area is small, so it is the area that refuses the sizes
  // above.
  EXPECT_NE(CreateColourGraphic(0, "wide", 16384, 2, 0xFF00FF00u, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
            nullptr);
}

TEST_F(GraphicsTest, AFullTableStillSharesWhatItHas) {
  Write("graph/one.epa", Ep(fixture::PatternImage(2, 2, 1)));
  int32_t w, h, bits;
  GraphicCacheEntry* shared =
      LoadGraphic(kGraphicShared, "one.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(shared, nullptr);
  // Counting starts at 1 because the shared graphic already takes one place; the loop fills the
  // rest.
  for (int i = 1; i < kGraphicCacheSize; i++) {
    ASSERT_NE(CreateGraphicFromPixels(0, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr), nullptr) << i;
  }
  EXPECT_EQ(CreateGraphicFromPixels(0, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr), nullptr);
  // Without sharing, the load needs a new entry and fails, even though the same image is in the
  // table.
  EXPECT_EQ(LoadGraphic(0, "one.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr), nullptr);
  // The number asks for a solid 1 x 1 mask, so no file is involved: masks take their entries from
  // the same full table.
  EXPECT_EQ(LoadMaskGraphic(0x00010001, "m", &w, &h), nullptr);
  EXPECT_EQ(LoadGraphic(kGraphicShared, "one.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr),
            shared);
}

TEST_F(GraphicsTest, BadRequestsTakeNoEntry) {
  Write("graph/ok.epa", Ep(fixture::PatternImage(3, 3, 1)));
  // A valid image one level above graph/, so the names that climb out of the folder are refused
  // for their path and not because nothing is there.
  Write("secret.epa", Ep(fixture::PatternImage(3, 3, 1)));
  std::vector<uint8_t> bad = Ep(fixture::PatternImage(3, 3, 1));
  bad.resize(12);  // inside the header: no image and no mask
  Write("graph/bad.epa", bad);
  int32_t w, h, bits;
  for (const char* name : {"missing.epa", "bad.epa", "..\\secret.epa", "../secret.epa", "sub\\..\\..\\secret.epa"}) {
    EXPECT_EQ(LoadGraphic(kGraphicShared, name, nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr),
              nullptr)
        << name;
    EXPECT_EQ(LoadMaskGraphic(0, name, &w, &h), nullptr) << name;
  }
  // A failed load must give back the entry it took, or repeated failures would fill the table.
  EXPECT_EQ(GraphicCacheEntriesInUse(), 0);
  // Without a device, a request for textures fails and gives its entry back.
  SetGraphicTextureHooks(GraphicTextureHooks{});
  EXPECT_EQ(LoadGraphic(kGraphicTextures, "ok.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr),
            nullptr);
  EXPECT_EQ(CreateRenderTargetGraphic(nullptr, &w, &h, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GraphicCacheEntriesInUse(), 0);
  // A texture that cannot be created halfway through the tiles.
  SetGraphicTextureHooks(MemoryDevice::Hooks());
  MemoryDevice::Get().failAfter = 2;
  EXPECT_EQ(CreateGraphicFromPixels(kGraphicTextures, nullptr, nullptr, 1024, 640, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GraphicCacheEntriesInUse(), 0);
  // The tiles created before the failure have to be destroyed too, not only the entry released.
  EXPECT_EQ(MemoryDevice::Get().live.size(), 0u);
  // Sizes no graphic can have; a single texture of any size plans and fails cleanly.
  MemoryDevice::Get().failAfter = -1;
  EXPECT_EQ(CreateColourGraphic(0, "neg", -1, 5, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr), nullptr);
  // The height is at the limit of the 32-bit range, so adding the two border rows would already
  // overflow it.
  EXPECT_EQ(CreateGraphicFromPixels(0, nullptr, nullptr, 5, INT32_MAX, nullptr, nullptr, nullptr), nullptr);
  int32_t cx = 0, cy = 0;
  PlanTextureTiles(kTileSingleTexture, INT32_MAX, INT32_MAX, &cx, &cy);  // returns at all
  EXPECT_EQ(cx, 1);
  // A single texture plans one tile even for negative sizes, whereas the tiled plan below gives 0
  // across.
  PlanTextureTiles(kTileSingleTexture, -3, -3, &cx, &cy);
  EXPECT_EQ(cy, 1);
  PlanTextureTiles(0, -5, INT32_MAX, &cx, &cy);
  EXPECT_EQ(cx, 0);
}

TEST_F(GraphicsTest, WritesRefreshTheBorderAndReuploadTouchedTiles) {
  TestImage img = fixture::PatternImage(600, 20, 5);
  GraphicCacheEntry* e =
      CreateGraphicFromPixels(kGraphicTextures, img.pixels.data(), nullptr, 600, 20, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  // With 256-pixel tiles a width of 600 gives (600 + 253) / 254 = 3 columns, so there are tiles
  // the first write does not touch.
  ASSERT_GE(e->tileCount, 3);
  std::vector<int> before;
  for (int i = 0; i < e->tileCount; i++) before.push_back(static_cast<MemoryTexture*>(e->textures[i])->uploads);
  // A column at x = 0 down to the bottom edge: the left border column and the bottom row.
  std::vector<uint32_t> red(3 * 20, 0xFFFF0000);
  // The last argument is the length of a source row in bytes: three pixels of four bytes.
  WriteGraphicPixels(e, 0, 0, 3, 20, red.data(), 0, 0, 3 * 4);
  for (int32_t y = 0; y < 20; y++) img.at(0, y) = img.at(1, y) = img.at(2, y) = 0xFFFF0000;
  EXPECT_EQ(static_cast<MemoryTexture*>(e->textures[0])->uploads, before[0] + 1);
  // Columns 0 to 2 lie in the first tile alone, so an upload of another tile would be wasted work.
  for (int i = 1; i < e->tileCount; i++) EXPECT_EQ(static_cast<MemoryTexture*>(e->textures[i])->uploads, before[i]);
  CheckTiles(*e, img);
  // Outside the graphic: clipped, and the part inside written.
  WriteGraphicPixels(e, 598, 18, 50, 50, nullptr, 0, 0, 0);
  // A null source writes zeros. From (598, 18) only a 2 x 2 corner is inside the 600 x 20 image.
  for (int32_t y = 18; y < 20; y++) img.at(598, y) = img.at(599, y) = 0;
  CheckTiles(*e, img);
  WriteGraphicPixels(e, -100, -100, 10, 10, nullptr, 0, 0, 0);
  // Column 600 is the first one past the image, so nothing is left to write, just as for the
  // rectangle that ends at -90 above.
  WriteGraphicPixels(e, 600, 0, 10, 10, nullptr, 0, 0, 0);
  CheckTiles(*e, img);
  // Copies and blends between graphics, clipped to both.
  TestImage small = fixture::PatternImage(4, 4, 6, 0, true);
  GraphicCacheEntry* s =
      CreateGraphicFromPixels(kGraphicNoBorder, small.pixels.data(), nullptr, 4, 4, nullptr, nullptr, nullptr);
  // The destination has 600 - 597 = 3 columns left, and the 4 x 4 source read from (1, 1) has 3
  // columns and 3 rows, so a 3 x 3 block is copied out of the 10 x 10 asked for.
  CopyGraphicRect(e, 597, 10, 10, 10, s, 1, 1);
  for (int32_t y = 0; y < 3; y++) {
    for (int32_t x = 0; x < 3; x++) img.at(597 + x, 10 + y) = small.at(1 + x, 1 + y);
  }
  CheckTiles(*e, img);
  BlendGraphicRect(e, 300, 0, 4, 4, s, 0, 0, kBlendCopy);
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) img.at(300 + x, y) = small.at(x, y);
  }
  CheckTiles(*e, img);
  BlendGraphicRect(e, 0, 0, 4, 4, nullptr, 0, 0, kBlendCopy);  // no source: nothing
  CheckTiles(*e, img);
}

TEST_F(GraphicsTest, SharedGraphicsAreNeverWritten) {
  Write("graph/s.epa", Ep(fixture::PatternImage(4, 4, 1)));
  int32_t w, h, bits;
  GraphicCacheEntry* e =
      LoadGraphic(kGraphicShared, "s.epa", nullptr, &w, &h, &bits, nullptr, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(e, nullptr);
  // The 4 x 4 image with its border fills 6 x 6 = 36 pixels. The copy, the clear and the inversion
  // below would each alter it if the shared flag did not stop them.
  std::vector<uint32_t> before(e->pixels.get(), e->pixels.get() + 36);
  CopyGraphicRect(e, 0, 0, 2, 2, e, 2, 2);
  WriteGraphicPixels(e, 0, 0, 4, 4, nullptr, 0, 0, 0);
  BlendGraphicRect(e, 0, 0, 4, 4, e, 0, 0, kBlendInvert);
  EXPECT_EQ(std::vector<uint32_t>(e->pixels.get(), e->pixels.get() + 36), before);
}

TEST_F(GraphicsTest, DeviceResetReleasesAndRebuildsTiles) {
  TestImage img = fixture::PatternImage(300, 40, 7);
  GraphicCacheEntry* e = CreateGraphicFromPixels(kGraphicTextures | kGraphicMapMode, img.pixels.data(), nullptr, 300,
                                                 40, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  // In mode 2 the render target gets the exact size of 1024 x 640; modes 0 and 1, tried at the
  // end, give a texture height of 1024.
  MemoryDevice::Get().mode = 2;
  int32_t w, h, count, tw, th;
  void* textures;
  GraphicCacheEntry* rt = CreateRenderTargetGraphic(&textures, &w, &h, &count, &tw, &th);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 640);
  EXPECT_EQ(tw, 1024);
  EXPECT_EQ(th, 640);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rt->flags, kGraphicWhole | kGraphicTextures | kGraphicTargetMode);
  EXPECT_STREQ(rt->name, kRenderTargetGraphicName);

  ReleaseCacheTextures();
  EXPECT_EQ(MemoryDevice::Get().live.size(), 0u);
  // The texture pointers are cleared but the entry and its pixels stay, which is what the restore
  // rebuilds the tiles from.
  for (int i = 0; i < e->tileCount; i++) EXPECT_EQ(e->textures[i], nullptr);
  ASSERT_TRUE(RestoreCacheTextures());
  CheckTiles(*e, img);  // map-mode graphics are rebuilt too
  auto* target = static_cast<MemoryTexture*>(rt->textures[0]);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->height, 640);
  // A render target has no pixels to restore, so its texture is created again at the same size and
  // nothing is uploaded.
  EXPECT_EQ(target->uploads, 0);
  // A texture that cannot be made ends the restore with false.
  ReleaseCacheTextures();
  // The tiles and the render target together need more than one texture, so the restore runs into
  // the limit.
  MemoryDevice::Get().failAfter = 1;
  EXPECT_FALSE(RestoreCacheTextures());

  // Render targets by texture mode.
  MemoryDevice::Get().failAfter = -1;
  for (int32_t mode : {0, 1}) {
    MemoryDevice::Get().mode = mode;
    GraphicCacheEntry* m = CreateRenderTargetGraphic(nullptr, &w, &h, &count, &tw, &th);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(th, 1024);
    // The two modes give the same height and differ in the flag, which mode 1 sets and mode 0 does
    // not.
    EXPECT_EQ(m->flags & kGraphicTargetMode, mode ? kGraphicTargetMode : 0u);
  }
  MemoryDevice::Get().mode = 3;
  EXPECT_EQ(CreateRenderTargetGraphic(nullptr, &w, &h, &count, &tw, &th), nullptr);
}

TEST_F(GraphicsTest, TileQuadsMapImageCoordinatesIntoTiles) {
  GraphicCacheEntry* e = CreateGraphicFromPixels(kGraphicTextures, nullptr, nullptr, 300, 260, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->tileWidth, 256);
  ASSERT_EQ(e->tileCount, 4);
  // There is one visibility value per tile and eight floats per tile for positions and for texture
  // coordinates: four x values, then four y values. Tile n therefore starts at 8 * n.
  std::vector<int32_t> visible(4);
  std::vector<float> pos(32), uv(32);
  EXPECT_EQ(GetGraphicTileQuads(e, 0, 0, Rect{0, 0, 300, 260}, visible, pos, uv), 4);
  EXPECT_EQ(visible, (std::vector<int32_t>{1, 1, 1, 1}));
  // Tile 0 covers image columns 0-253, its texels 1-254; tile 1 starts at column 254.
  EXPECT_FLOAT_EQ(pos[0], 0);
  EXPECT_FLOAT_EQ(pos[1], 254);
  EXPECT_FLOAT_EQ(uv[0], 1.0f / 256);
  EXPECT_FLOAT_EQ(uv[1], 255.0f / 256);
  EXPECT_FLOAT_EQ(pos[8], 254);
  EXPECT_FLOAT_EQ(pos[9], 300);
  EXPECT_FLOAT_EQ(uv[8], 1.0f / 256);
  // Tile 1 holds image columns 254 to 299, which are 46 columns in texels 1 to 46, so its right
  // edge is at 47 / 256.
  EXPECT_FLOAT_EQ(uv[9], 47.0f / 256);
  EXPECT_FLOAT_EQ(pos[16 + 4], 254);  // tile 2: the second row
  // A clip that misses the other tiles, and an offset position.
  EXPECT_EQ(GetGraphicTileQuads(e, 10, 5, Rect{0, 0, 100, 10}, visible, pos, uv), 4);
  EXPECT_EQ(visible, (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_FLOAT_EQ(pos[0], -10);
  EXPECT_FLOAT_EQ(pos[1], 90);
  EXPECT_FLOAT_EQ(pos[4], -5);
  EXPECT_FLOAT_EQ(pos[6], 5);
  // Short spans get only what they hold.
  std::vector<int32_t> one(1);
  // The result is still the full tile count of 4, although the visibility span has room for one.
  EXPECT_EQ(GetGraphicTileQuads(e, 0, 0, Rect{0, 0, 300, 10}, one, pos, uv), 4);
}

TEST_F(GraphicsTest, MaskGraphics) {
  int32_t w, h;
  // The number carries the height in its upper 16 bits and the width in the lower ones, so this is
  // a solid mask 5 wide and 3 high, filled with 255.
  uint8_t* solid = LoadMaskGraphic(3 << 16 | 5, "solid", &w, &h);
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(std::count(solid, solid + 15, 255), 15);
  // From (3, 1) the 5 x 3 mask has columns 3 and 4 and rows 1 and 2 left, so four bytes change.
  FillMaskGraphicRect(solid, 3, 1, 10, 10, 7);  // clipped to the mask
  EXPECT_EQ(solid[1 * 5 + 3], 7);
  EXPECT_EQ(solid[2 * 5 + 4], 7);
  EXPECT_EQ(solid[1 * 5 + 2], 255);
  EXPECT_EQ(std::count(solid, solid + 15, 7), 4);
  std::vector<uint8_t> bytes(6 * 2);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i);
  // BMP rows are padded to multiples of four bytes, so a row of 6 takes 8 in the file. The loaded
  // mask must come back packed, with 6 bytes per row.
  Write("graph/hit.bmp", fixture::WriteBmp8(6, 2, bytes));
  uint8_t* mask = LoadMaskGraphic(0, "hit.bmp", &w, &h);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(mask, mask + 12), bytes);
  ReleaseGraphicByKey(mask);
  ReleaseGraphicByKey(solid);
  EXPECT_EQ(GraphicCacheEntriesInUse(), 0);
}

TEST_F(GraphicsTest, PixelsWithoutBorderAndColourFillsShareByName) {
  TestImage img = fixture::PatternImage(5, 4, 3);
  GraphicCacheEntry* e = CreateGraphicFromPixels(0, img.pixels.data(), nullptr, 5, 4, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  int32_t w, h;
  // The copy leaves out the border the graphic holds, giving 5 x 4 = 20 pixels that match the
  // source.
  PixelImage copy = GetGraphicPixels(e, &w, &h);
  ASSERT_TRUE(copy);
  EXPECT_EQ(std::vector<uint32_t>(copy.get(), copy.get() + 20), img.pixels);
  GraphicCacheEntry* fill =
      CreateColourGraphic(kGraphicTextures, "black", 10, 10, 0xFF000000, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(fill, nullptr);
  // The name alone decides: a different size, colour and texture flag still return the first fill,
  // with one more reference.
  EXPECT_EQ(CreateColourGraphic(0, "black", 1, 1, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr), fill);
  EXPECT_EQ(fill->refCount, 1);
}

}  // namespace
}  // namespace kirto
