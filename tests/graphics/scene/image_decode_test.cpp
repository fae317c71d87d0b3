/*
 * Each test builds an image file in memory with the fixture writers, or patches bytes of such a
 * file, then runs it through the decoders and compares sizes, depths, pixels and status codes.
 * Parsing and stream expansion are tested on their own first, then whole pictures, borders, masks
 * and damaged files. Pixels are 32-bit values with alpha in the top byte, listed from the top row
 * down. The last test also writes files to disk, because a difference image names a base picture
 * that has to be loaded before its own rectangle is pasted.
 */
#include "graphics/scene/image_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixture/image_files.h"
#include "graphics/scene/graphics_harness.h"

namespace kirto {
namespace {

using fixture::TestImage;

// Copies the decoded pixels into a vector so that tests can compare whole images. The length comes
// from the size DecodeImage reports, so w and h must not be null here, and with a border mode the
// count includes the added ring. A failed decode gives an empty vector.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& file, int32_t border, int32_t* w, int32_t* h, int32_t* bits) {
  PixelImage img = DecodeImage(border, file, w, h, bits);
  if (!img) return {};
  return std::vector<uint32_t>(img.get(), img.get() + static_cast<size_t>(*w) * *h);
}

// What a decoder must give for each EP type: the palette types and the 24-bit type are
// opaque unless they carry an alpha plane.
uint32_t Expected(uint32_t p, int type) {
  // For example, 0x12345678 is expected back unchanged from a type with alpha, and as 0xFF345678
  // from the others.
  return (type == fixture::kEpRgba || type == fixture::kEpIndexedAlpha) ? p : (p | 0xFF000000u);
}

TEST(EpImages, EveryTypeRoundTrips) {
  struct Size {
    int32_t w, h;
  } sizes[] = {{1, 1}, {4, 2}, {37, 19}, {300, 3}, {2, 130}};
  for (int type : {fixture::kEpIndexed, fixture::kEpRgb, fixture::kEpRgba, fixture::kEpIndexedAlpha}) {
    for (bool compress : {true, false}) {
      for (auto s : sizes) {
        SCOPED_TRACE(testing::Message() << "type " << type << " compress " << compress << " " << s.w << "x" << s.h);
        bool indexed = type == fixture::kEpIndexed || type == fixture::kEpIndexedAlpha;
        // A palette index is one byte, so a palette image can hold at most 256 colours. The
        // pattern for the two palette types is therefore asked for a bounded set of 200.
        TestImage img = fixture::PatternImage(s.w, s.h, 7 + type, indexed ? 200 : 0);
        std::vector<uint8_t> file;
        fixture::EpOptions opt;
        opt.type = type;
        opt.compress = compress;
        ASSERT_TRUE(fixture::EncodeEp(img, opt, &file));
        // Zero is a size no case uses, so a decode that leaves these unset fails the size checks
        // instead of passing through an empty pixel loop.
        int32_t w = 0, h = 0, bits = 0;
        std::vector<uint32_t> out = Decode(file, kBorderNone, &w, &h, &bits);
        ASSERT_EQ(w, s.w);
        ASSERT_EQ(h, s.h);
        // The reported depth describes the file, not the result: the output has 32-bit pixels for
        // every type, while a palette file still reports 8.
        EXPECT_EQ(bits, indexed ? 8 : type == fixture::kEpRgb ? 24 : 32);
        for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], Expected(img.pixels[i], type)) << "pixel " << i;
      }
    }
  }
}

TEST(EpImages, HeaderCodes) {
  TestImage img = fixture::PatternImage(3, 2, 1);
  std::vector<uint8_t> good;
  ASSERT_TRUE(fixture::EncodeEp(img, {}, &good));
  EpaImageInfo info;
  ASSERT_EQ(ParseEpaHeader(good, &info), kEpaOk);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.bitsPerPixel, 32);
  EXPECT_EQ(info.flags, 0);
  // Each case changes one field of a copy of the valid header, so the code returned can only come
  // from that field.
  struct Case {
    size_t at;
    uint8_t value;
    int code;
  } cases[] = {{0, 'X', kEpaBadMagic}, {2, 2, kEpaBadVersion}, {3, 0, kEpaBadFormat}, {3, 3, kEpaBadFormat},
               {4, 3, kEpaBadFormat},  {4, 5, kEpaBadFormat},  {8, 0, kEpaDamaged}};
  for (const auto& c : cases) {
    std::vector<uint8_t> f = good;
    f[c.at] = c.value;
    // Width is a 32-bit field at bytes 8 to 11. Clearing all four makes it zero whatever width the
    // valid file had.
    if (c.at == 8) std::memset(&f[8], 0, 4);  // width 0
    EXPECT_EQ(ParseEpaHeader(f, &info), c.code) << "byte " << c.at;
  }
  std::vector<uint8_t> pal;
  fixture::EpOptions opt;
  opt.type = fixture::kEpIndexedAlpha;
  // The picture has only six pixels, yet the header must report 256 palette entries: the count is
  // that of the whole table, not of the colours in use.
  ASSERT_TRUE(fixture::EncodeEp(fixture::PatternImage(3, 2, 1, 4), opt, &pal));
  ASSERT_EQ(ParseEpaHeader(pal, &info), kEpaOk);
  EXPECT_EQ(info.flags, static_cast<int32_t>(kEpaAlphaPlane));
  EXPECT_EQ(info.bitsPerPixel, 8);
  EXPECT_EQ(info.paletteCount, 256);
}

// The high four bits of a control byte choose the operation. Code 0 takes the low bits as a count
// of literal bytes that follow; other codes select a copy distance, several of them relative to
// the row width w. In a copy, the low three bits are the length, and bit 3 marks the long form,
// where they sit above a second byte. So 0x33 with w = 2 copies 3 bytes from distance 3, which
// turns 1 2 3 into 1 2 3 1 2 3.
TEST(EpStream, ControlBytes) {
  struct Case {
    const char* what;
    // w is the row width in bytes and n the number of rows. The output is full at w * n bytes, and
    // a run that would go further is cut and still counts as success: 0x17 asks for 7 bytes, but
    // only 2 fit after the literal in a row of 3.
    uint32_t w, n;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> out;
  } cases[] = {
      {"four literals then a copy of a row", 4, 2, {4, 'a', 'b', 'c', 'd', 0x24}, {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}},
      {"distance 1 repeats the last byte", 4, 1, {1, 'x', 0x13}, {'x', 'x', 'x', 'x'}},
      {"long form of length 0 copies nothing", 2, 1, {1, 'q', 0x18, 0x00, 1, 'r'}, {'q', 'r'}},
      {"literal count 0 copies nothing", 2, 1, {0, 2, 'u', 'v'}, {'u', 'v'}},
      {"a run past the end is cut", 3, 1, {1, 'z', 0x17}, {'z', 'z', 'z'}},
      {"literals past the end are cut", 2, 1, {5, 'a', 'b'}, {'a', 'b'}},
      {"distance w + 1 (code 3)", 2, 3, {3, 1, 2, 3, 0x33}, {1, 2, 3, 1, 2, 3}},
      {"distance 3w (code 14)", 1, 5, {3, 7, 8, 9, 0xE2}, {7, 8, 9, 7, 8}},
      {"distance 4 (code 15)", 8, 1, {4, 1, 2, 3, 4, 0xF4}, {1, 2, 3, 4, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    // No expected output contains 0xEE, so a byte the decoder skipped shows up as a mismatch.
    // Copies may overlap their own output: 0x13 reads bytes it has just written, so copying must
    // go forward one byte at a time.
    std::vector<uint8_t> out(c.w * c.n, 0xEE);
    EXPECT_EQ(DecodeEpaStream(c.stream, out.data(), c.w, c.n), kEpaOk) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
  // 0x1F, 255 is the longest single run: 2047 copies of the last byte.
  std::vector<uint8_t> big(2048);
  // The low three bits of 0x1F are 7, and 7 * 256 + 255 = 2047. With the literal before it, the
  // run fills the 2048 bytes exactly.
  ASSERT_EQ(DecodeEpaStream(std::vector<uint8_t>{1, 9, 0x1F, 0xFF}, big.data(), 2048, 1), kEpaOk);
  EXPECT_EQ(std::count(big.begin(), big.end(), 9), 2048);
  // Since long runs are cut at the end of the buffer, the check above would also accept a run that
  // is too long. One more byte of room exposes that: index 2048 must hold the literal 5, not
  // another 9.
  std::vector<uint8_t> more(2049, 0);
  ASSERT_EQ(DecodeEpaStream(std::vector<uint8_t>{1, 9, 0x1F, 0xFF, 1, 5}, more.data(), 2049, 1), kEpaOk);
  EXPECT_EQ(more[2047], 9);
  EXPECT_EQ(more[2048], 5);
}

// Too much data is cut, but too little is damage, and so is a distance that is zero, negative or
// larger than the number of bytes written so far. With w = 2, code 13 (w - 2) gives distance 0;
// with w = 1 it gives -1. With w = 4, 0x21 reaches back 4 bytes when only 2 exist.
TEST(EpStream, DamagedStreamsFailInsideTheirBuffers) {
  struct Case {
    const char* what;
    uint32_t w, n;
    std::vector<uint8_t> stream;
  } cases[] = {
      {"empty stream", 2, 2, {}},
      {"stream ends after a literal", 2, 2, {1, 'a'}},
      {"literal run longer than the stream", 4, 1, {4, 'a', 'b'}},
      {"long copy without its second byte", 4, 1, {1, 'a', 0x18}},
      {"copy before the start of the output", 4, 2, {0x24}},
      {"distance past what is written", 4, 2, {2, 'a', 'b', 0x21}},
      {"distance w - 2 of zero", 2, 2, {2, 'a', 'b', 0xD1}},
      {"distance w - 1 of zero", 1, 4, {1, 'a', 0x52}},
      {"distance w - 2 negative", 1, 4, {1, 'a', 0xD2}},
  };
  for (const auto& c : cases) {
    // The buffer has exactly the promised size, so a write past it leaves the allocation, where a
    // memory sanitizer can see it.
    std::vector<uint8_t> out(c.w * c.n);
    EXPECT_EQ(DecodeEpaStream(c.stream, out.data(), c.w, c.n), kEpaDamaged) << c.what;
  }
}

TEST(RawImages, BmpTgaAndThumbnailsRoundTrip) {
  // Widths 5 to 8 cover every padding a 24-bit BMP row can need: 15, 18, 21 and 24 bytes take 1,
  // 2, 3 and 0 bytes to reach a multiple of four.
  for (int32_t width : {1, 5, 6, 7, 8, 33}) {
    TestImage img = fixture::PatternImage(width, 3, static_cast<uint32_t>(width));
    for (int depth : {24, 32}) {
      for (bool tga : {false, true}) {
        SCOPED_TRACE(testing::Message() << (tga ? "TGA " : "BMP ") << depth << " width " << width);
        std::vector<uint8_t> file = tga ? fixture::WriteTga(img, depth) : fixture::WriteBmp(img, depth);
        int32_t w, h, bits;
        std::vector<uint32_t> out = Decode(file, kBorderNone, &w, &h, &bits);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, 3);
        EXPECT_EQ(bits, depth);
        for (size_t i = 0; i < out.size(); i++) {
          // A 24-bit file has no room for alpha, so its pixels come back opaque; at 32 bits the
          // pattern's own alpha must survive.
          ASSERT_EQ(out[i], depth == 24 ? img.pixels[i] | 0xFF000000u : img.pixels[i]) << "pixel " << i;
        }
      }
    }
  }
  // A thumbnail stores its top row first, a BMP its bottom row: both decode the same.
  TestImage thumb = fixture::PatternImage(128, 80, 3);
  int32_t w, h, bits;
  std::vector<uint32_t> from_thumb = Decode(fixture::WriteThumbnail(thumb), kBorderNone, &w, &h, &bits);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 80);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(from_thumb, thumb.pixels);
  EXPECT_EQ(Decode(fixture::WriteBmp(thumb, 32), kBorderNone, &w, &h, &bits), thumb.pixels);
}

TEST(RawImages, BmpRowsArePaddedAndTgaRowsAreNot) {
  TestImage img = fixture::PatternImage(5, 2, 1);
  // The BMP headers take 14 + 40 = 54 bytes, and a row of 5 * 3 = 15 bytes is padded to 16. The
  // TGA header takes 18 bytes and its rows stay at 15.
  EXPECT_EQ(fixture::WriteBmp(img, 24).size(), 54u + 2 * 16);
  EXPECT_EQ(fixture::WriteTga(img, 24).size(), 18u + 2 * 15);
}

TEST(Borders, RepeatTheEdgesAndClearTheRing) {
  TestImage img;
  img.width = 2;
  img.height = 2;
  img.pixels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  std::vector<uint8_t> file;
  ASSERT_TRUE(fixture::EncodeEp(img, {}, &file));
  int32_t w, h, bits;
  std::vector<uint32_t> out = Decode(file, kBorderAdd, &w, &h, &bits);
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 4);
  // Written without alpha, which the next line adds. The ring is one pixel wide and each of its
  // pixels repeats the nearest image pixel, corners included, so 2 x 2 becomes 4 x 4.
  std::vector<uint32_t> expected = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  for (auto& e : expected) e |= 0xFF000000u;
  EXPECT_EQ(out, expected);

  // Mode 2 on a 4 x 4 opaque image: the outer two rings transparent, the inner 2 x 2 kept.
  TestImage opaque = fixture::PatternImage(4, 4, 5, 0, true);
  ASSERT_TRUE(fixture::EncodeEp(opaque, {}, &file));
  out = Decode(file, kBorderClearEdge, &w, &h, &bits);
  ASSERT_EQ(w, 6);
  ASSERT_EQ(h, 6);
  for (int32_t y = 0; y < 6; y++) {
    for (int32_t x = 0; x < 6; x++) {
      // Two rings are transparent because the picture's own edge pixels lose their alpha and the
      // added ring then repeats them. Output columns 2 and 3 are source columns 1 and 2, hence the
      // x - 1 and y - 1 below.
      bool inner = x >= 2 && x <= 3 && y >= 2 && y <= 3;
      EXPECT_EQ(out[y * 6 + x] >> 24, inner ? 0xFFu : 0u) << x << "," << y;
      if (inner) {
        EXPECT_EQ(out[y * 6 + x], opaque.at(x - 1, y - 1));
      }
    }
  }
}

// BMP and TGA pictures are decoded straight into their bordered store: the same pixels as
// bordering the plain decode, for both border modes, both row orders and one-pixel sides.
TEST(Borders, RawPicturesMatchTheBorderedPlainDecode) {
  struct Case {
    int32_t width, height, depth;
    bool tga;
  };
  const Case cases[] = {{1, 1, 24, false}, {1, 4, 32, true}, {5, 1, 24, true}, {7, 3, 24, false},
                        {6, 5, 32, false}, {33, 2, 32, true}};
  for (const Case& c : cases) {
    TestImage img = fixture::PatternImage(c.width, c.height, static_cast<uint32_t>(c.width * 7 + c.height));
    std::vector<uint8_t> file = c.tga ? fixture::WriteTga(img, c.depth) : fixture::WriteBmp(img, c.depth);
    int32_t w = 0, h = 0, bits = 0;
    PixelImage plain = DecodeImage(kBorderNone, file, &w, &h, &bits);
    ASSERT_TRUE(plain);
    for (int32_t mode : {kBorderAdd, kBorderClearEdge}) {
      SCOPED_TRACE(testing::Message() << (c.tga ? "TGA " : "BMP ") << c.depth << " " << c.width << "x" << c.height
                                      << " mode " << mode);
      // A fresh copy for each mode, because ClearEdgeAlpha works in place and the plain pixels are
      // needed again for the next mode.
      std::vector<uint32_t> inside(plain.get(), plain.get() + static_cast<size_t>(c.width) * c.height);
      // This has to come before the border is added, so that the ring repeats edges that are
      // already transparent.
      if (mode == kBorderClearEdge) ClearEdgeAlpha(inside.data(), c.width, c.height);
      PixelImage expected = AddImageBorder(inside.data(), c.width, c.height);
      ASSERT_TRUE(expected);
      int32_t bw = 0, bh = 0, bbits = 0;
      std::vector<uint32_t> out = Decode(file, mode, &bw, &bh, &bbits);
      // The size is checked first because the last comparison reads out.size() pixels from the
      // expected image, which holds (width + 2) * (height + 2).
      ASSERT_EQ(bw, c.width + 2);
      ASSERT_EQ(bh, c.height + 2);
      EXPECT_EQ(bbits, c.depth);
      EXPECT_EQ(out, std::vector<uint32_t>(expected.get(), expected.get() + out.size()));
    }
  }
}

TEST(Masks, IndexPlanesAndEightBitFiles) {
  int32_t w, h, bits;
  TestImage img = fixture::PatternImage(6, 3, 2, 5);
  fixture::EpOptions opt;
  opt.type = fixture::kEpIndexedAlpha;
  std::vector<uint8_t> file;
  ASSERT_TRUE(fixture::EncodeEp(img, opt, &file));
  MaskImage mask = DecodeMaskImage(file, &w, &h, &bits);
  ASSERT_TRUE(mask);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(bits, 8);
  // The encoder numbers colours in order of first appearance.
  EXPECT_EQ(mask[0], 0);
  std::vector<uint8_t> indices(18);
  // The mask must be the raw index plane, not colours looked up in the palette.
  ASSERT_EQ(DecodeEpaIndices(file, indices.data()), kEpaOk);
  EXPECT_EQ(std::vector<uint8_t>(mask.get(), mask.get() + 18), indices);

  // A 32-bit image gives an empty mask with its own depth.
  ASSERT_TRUE(fixture::EncodeEp(img, {}, &file));
  mask = DecodeMaskImage(file, &w, &h, &bits);
  ASSERT_TRUE(mask);
  EXPECT_EQ(bits, 32);
  // The mask is present but all zero, so only the reported depth tells a caller that the file had
  // no index plane.
  EXPECT_EQ(std::count(mask.get(), mask.get() + 18, 0), 18);

  // A width of 7 makes the BMP rows need a padding byte that must not reach the mask. The values
  // run from 0 to 220 in steps of 11, all different, so a shifted or swapped row is noticed.
  std::vector<uint8_t> bytes(7 * 3);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 11);
  for (bool tga : {false, true}) {
    std::vector<uint8_t> f = tga ? fixture::WriteTga8(7, 3, bytes) : fixture::WriteBmp8(7, 3, bytes);
    mask = DecodeMaskImage(f, &w, &h, &bits);
    ASSERT_TRUE(mask) << tga;
    EXPECT_EQ(w, 7);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(std::vector<uint8_t>(mask.get(), mask.get() + bytes.size()), bytes) << tga;
    // The same 8-bit file is no colour image.
    EXPECT_FALSE(DecodeImage(kBorderNone, f, &w, &h, &bits)) << tga;
  }
  // Unlike the 32-bit EP image above, a 24-bit BMP gives no mask at all.
  EXPECT_FALSE(DecodeMaskImage(fixture::WriteBmp(img, 24), &w, &h, &bits));
}

// Stores v with its lowest byte first, so -8 becomes F8 FF FF FF. All four bytes must already
// exist in f.
void PutLe32(std::vector<uint8_t>& f, size_t at, int32_t v) {
  for (int i = 0; i < 4; i++) f[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Bad files of every format: each gives no image and touches nothing outside its buffers
// (the sanitizers watch).
TEST(BadImages, FailCleanly) {
  TestImage img = fixture::PatternImage(9, 7, 4);
  std::vector<uint8_t> ep, ep_pal, bmp = fixture::WriteBmp(img, 24), tga = fixture::WriteTga(img, 32),
                                   thumb = fixture::WriteThumbnail(img);
  ASSERT_TRUE(fixture::EncodeEp(img, {}, &ep));
  fixture::EpOptions pal;
  pal.type = fixture::kEpIndexed;
  ASSERT_TRUE(fixture::EncodeEp(fixture::PatternImage(9, 7, 4, 10), pal, &ep_pal));

  struct Case {
    std::string what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  // Takes the file by value, so the shared base stays intact and calls can be nested to patch two
  // fields.
  auto changed = [](std::vector<uint8_t> f, size_t at, int32_t v) {
    PutLe32(f, at, v);
    return f;
  };
  for (const auto* base : {&ep, &ep_pal, &bmp, &tga, &thumb}) {
    // The last cut drops a single byte. In the BMP that byte is only row padding, as 9 * 3 = 27 is
    // padded to 28, and the file must still be refused.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{10}, size_t{17}, size_t{40}, base->size() / 2,
                       base->size() - 1}) {
      cases.push_back({"cut at " + std::to_string(cut) + " of " + std::to_string(base->size()),
                       std::vector<uint8_t>(base->begin(), base->begin() + static_cast<ptrdiff_t>(cut))});
    }
  }
  // Besides zero and negative sizes, these values overflow 32-bit arithmetic: 0x40000000 pixels of
  // 4 bytes make 2^32, which wraps to 0 and would pass a naive length check.
  for (int32_t size : {0, -1, -70000, 0x40000000, 0x7FFFFFFF}) {
    cases.push_back({"EP width " + std::to_string(size), changed(ep, 8, size)});
    cases.push_back({"EP height " + std::to_string(size), changed(ep, 12, size)});
    cases.push_back({"BMP width " + std::to_string(size), changed(bmp, 18, size)});
    cases.push_back({"BMP height " + std::to_string(size), changed(bmp, 22, size)});
  }
  // Each side is 2^14, so the picture needs 2^30 bytes, which still fits a signed 32-bit number.
  // Here it is the short stream, not an overflow, that has to make the decode fail.
  cases.push_back({"EP of 2^15 square in a small file", changed(changed(ep, 8, 16384), 12, 16384)});
  // The offset is 15 below the largest int32_t, so adding the size of the pixel data to it
  // overflows a signed 32-bit sum.
  cases.push_back({"BMP pixel offset past the end", changed(bmp, 10, 0x7FFFFFF0)});
  cases.push_back({"BMP pixel offset negative", changed(bmp, 10, -8)});
  {
    std::vector<uint8_t> f = bmp;
    f[28] = 8;
    cases.push_back({"8-bit BMP", f});
    f[28] = 16;
    cases.push_back({"16-bit BMP", f});
  }
  {
    std::vector<uint8_t> f = tga;
    f[16] = 16;
    cases.push_back({"16-bit TGA", f});
    f[16] = 0xE0;  // -32
    cases.push_back({"negative TGA depth", f});
    // Starts again from the valid file, so that the width is the only thing wrong. Bytes 12 and 13
    // hold it, and it becomes 65535.
    f = tga;
    f[12] = 0xFF;
    f[13] = 0xFF;
    cases.push_back({"TGA wider than its data", f});
  }
  {
    std::vector<uint8_t> f = thumb;
    f[8] = 0xFF;
    f[9] = 0xFF;
    cases.push_back({"thumbnail wider than its data", f});
  }
  {
    // A stream that copies from before its start, and one that stops early.
    std::vector<uint8_t> f(ep.begin(), ep.begin() + 16);
    f.push_back(0x24);
    cases.push_back({"copy before the start", f});
    f = std::vector<uint8_t>(ep.begin(), ep.begin() + 16);
    // Four literal bytes, where 9 x 7 pixels of 4 bytes need 252.
    f.insert(f.end(), {4, 1, 2, 3, 4});
    cases.push_back({"stream ends early", f});
    // Keeps 100 bytes after the header, fewer than the 256 palette entries could fit in.
    f = std::vector<uint8_t>(ep_pal.begin(), ep_pal.begin() + 16 + 100);
    cases.push_back({"palette cut short", f});
  }
  for (const auto& c : cases) {
    int32_t w = -9, h = -9, bits = -9;
    for (int32_t border : {kBorderNone, kBorderAdd, kBorderClearEdge}) {
      EXPECT_FALSE(DecodeImage(border, c.file, &w, &h, &bits)) << c.what;
    }
    // Masks of the same bytes: only the cases that are still whole 8-bit data may decode.
    MaskImage m = DecodeMaskImage(c.file, &w, &h, &bits);
    if (m) {
      EXPECT_TRUE(w > 0 && h > 0) << c.what;
    }
  }
  // Outputs are optional.
  EXPECT_TRUE(DecodeImage(kBorderAdd, ep, nullptr, nullptr, nullptr));
}

TEST(BadImages, DifferenceHeaderFieldsAreBounded) {
  TestImage img = fixture::PatternImage(4, 4, 1);
  fixture::EpOptions opt;
  opt.difference = true;
  opt.baseName = "base.epa";
  std::vector<uint8_t> f;
  ASSERT_TRUE(fixture::EncodeEp(img, opt, &f));
  EpaImageInfo info;
  ASSERT_EQ(ParseEpaHeader(f, &info), kEpaOk);
  EXPECT_STREQ(info.baseName, "base.epa");
  EXPECT_EQ(info.flags, static_cast<int32_t>(kEpaDifference));
  // A name field with no terminator is damage, not a longer name.
  std::memset(&f[24], 'a', 32);
  // The 32 letters leave no zero byte in the field, so reading the name as a C string would run on
  // into the data behind it.
  EXPECT_EQ(ParseEpaHeader(f, &info), kEpaDamaged);
  int32_t w, h, bits;
  EXPECT_FALSE(DecodeImage(kBorderNone, f, &w, &h, &bits));
  // Cut inside the difference header.
  std::vector<uint8_t> cut(f.begin(), f.begin() + 40);
  // The name field starts at byte 24, so a file of 40 bytes ends in the middle of it.
  EXPECT_EQ(ParseEpaHeader(cut, &info), kEpaDamaged);
  // Its own rectangle still decodes alone (as a base that is itself a difference image).
  ASSERT_TRUE(fixture::EncodeEp(img, opt, &f));
  std::vector<uint32_t> own(16);
  ASSERT_EQ(DecodeEpaPixels(f, own.data()), kEpaOk);
  EXPECT_EQ(own, img.pixels);
}

using DifferenceImages = graphics_testing::GraphicsTest;

TEST_F(DifferenceImages, PasteOntoTheirBaseClippedToIt) {
  TestImage base = fixture::PatternImage(10, 8, 1);
  fixture::EpOptions rgb;
  rgb.type = fixture::kEpRgb;
  std::vector<uint8_t> base_file;
  ASSERT_TRUE(fixture::EncodeEp(base, rgb, &base_file));
  // The base is named without a folder but found under graph. The copy outside that folder is a
  // valid picture too, so the names that lead to it below must fail because of their path and not
  // because of the content.
  Write("graph/base.epa", base_file);
  Write("secret.epa", base_file);
  Write("graph/notep.bmp", fixture::WriteBmp(base, 24));

  // The rectangles lie inside the base, over its right and bottom edges, over its left and top
  // edges, and wholly outside. For {-2, -1, 4, 3} only base pixels 0 to 1 in each direction
  // change, and pixel (0, 0) takes the difference pixel (2, 1). The last case must return the base
  // unchanged.
  struct Case {
    int32_t x, y, w, h;
  } cases[] = {{2, 3, 4, 2}, {7, 6, 5, 5}, {-2, -1, 4, 3}, {20, 20, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    TestImage diff = fixture::PatternImage(c.w, c.h, 9);
    fixture::EpOptions opt;
    opt.difference = true;
    opt.baseName = "base.epa";
    opt.x = c.x;
    opt.y = c.y;
    std::vector<uint8_t> file;
    ASSERT_TRUE(fixture::EncodeEp(diff, opt, &file));
    int32_t w, h, bits;
    std::vector<uint32_t> out = Decode(file, kBorderNone, &w, &h, &bits);
    ASSERT_EQ(w, 10);  // the base's size and depth
    ASSERT_EQ(h, 8);
    EXPECT_EQ(bits, 24);
    for (int32_t y = 0; y < 8; y++) {
      for (int32_t x = 0; x < 10; x++) {
        bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        // Difference pixels replace the base outright, alpha included, with no blending. They keep
        // their own alpha even though the reported depth is the base's 24.
        uint32_t want = inside ? diff.at(x - c.x, y - c.y) : base.at(x, y) | 0xFF000000u;
        ASSERT_EQ(out[y * 10 + x], want) << x << "," << y;
      }
    }
  }
  // A base that can't be used makes the whole decode fail; the rectangle is not returned alone.
  // The BMP exists and is intact, but a base has to be an EP file. Both slash directions are tried
  // for paths that leave the folder.
  for (const char* name : {"missing.epa", "notep.bmp", "..\\secret.epa", "../secret.epa", "\\secret.epa"}) {
    fixture::EpOptions opt;
    opt.difference = true;
    opt.baseName = name;
    std::vector<uint8_t> file;
    ASSERT_TRUE(fixture::EncodeEp(fixture::PatternImage(2, 2, 1), opt, &file));
    int32_t w, h, bits;
    EXPECT_FALSE(DecodeImage(kBorderNone, file, &w, &h, &bits)) << name;
  }
}

}  // namespace
}  // namespace kirto
