#include "graphics/scene/pixel_buffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "graphics/scene/image_decode.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/objects_harness.h"

namespace kirto {
namespace {

std::vector<uint32_t> Resample(const std::vector<uint32_t>& in, int32_t w, int32_t h, int32_t ow, int32_t oh) {
  std::vector<uint32_t> out(static_cast<size_t>(ow) * oh, 0xDEADBEEF);
  ResamplePixels(in.data(), w, h, w * 4, out.data(), ow, oh, ow * 4);
  return out;
}

// A grey of v in every channel.
uint32_t Grey(uint32_t v) { return v * 0x01010101u; }

TEST(ResamplePixels, RowsOfPixels) {
  struct Case {
    std::vector<uint32_t> in;
    std::vector<uint32_t> out;
  } cases[] = {
      // Enlarging samples at 0, 0.5, 1, ..., 3.5; the last copies the last pixel.
      {{Grey(0), Grey(100), Grey(200), Grey(250)},
       {Grey(0), Grey(50), Grey(100), Grey(150), Grey(200), Grey(225), Grey(250), Grey(250)}},
      // Reducing by two averages neighbours, truncated.
      {{Grey(0), Grey(9), Grey(100), Grey(201), Grey(50), Grey(50), Grey(255), Grey(0)},
       {Grey(4), Grey(150), Grey(50), Grey(127)}},
      // The same size copies.
      {{0x12345678, 0x9ABCDEF0, 0x0F1E2D3C}, {0x12345678, 0x9ABCDEF0, 0x0F1E2D3C}},
      // A ratio float cannot hold keeps a flat run flat, and the channels stay apart.
      {std::vector<uint32_t>(7, 0xFF00FF80), std::vector<uint32_t>(3, 0xFF00FF80)},
      // Five to three: the middle output covers a third of pixel 1, all of 2 and a third
      // of 3, each sum divided by 5/3.
      {{Grey(0), Grey(30), Grey(60), Grey(90), Grey(120)}, {Grey(12), Grey(60), Grey(108)}},
  };
  for (const Case& c : cases) {
    int32_t n = static_cast<int32_t>(c.in.size()), m = static_cast<int32_t>(c.out.size());
    EXPECT_EQ(Resample(c.in, n, 1, m, 1), c.out) << n << " to " << m;
    // Down a column the same.
    EXPECT_EQ(Resample(c.in, 1, n, 1, m), c.out) << n << " to " << m << " down";
  }
}

TEST(ResamplePixels, BothPassesAndRowLengths) {
  // 2 x 2 to 1 x 1 averages all four; source rows padded to 3 pixels.
  std::vector<uint32_t> in = {Grey(10), Grey(20), 0xFFFFFFFF, Grey(30), Grey(40), 0xFFFFFFFF};
  std::vector<uint32_t> out(2, 0xAAAAAAAA);
  ResamplePixels(in.data(), 2, 2, 12, out.data(), 1, 1, 8);
  EXPECT_EQ(out[0], Grey(25));
  EXPECT_EQ(out[1], 0xAAAAAAAAu) << "nothing past the destination's width";
  // Bad sizes write nothing.
  ResamplePixels(in.data(), 0, 2, 12, out.data(), 1, 1, 8);
  ResamplePixels(in.data(), 2, 2, 4, out.data(), 1, 1, 8);
  ResamplePixels(in.data(), 2, 2, 12, out.data(), 3, 1, 8);
  EXPECT_EQ(out[0], Grey(25));
}

using graphics_testing::ObjectsTest;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST_F(ObjectsTest, ObjectPixelsWrittenBehindAHeaderReadBackAsAThumbnail) {
  fixture::TestImage img = fixture::PatternImage(5, 3, 7);
  GraphicObject* o = FindObjectById(AddObjectFromPixels(img.pixels.data(), 5, 3, 5, 1));
  ASSERT_NE(o, nullptr);
  uint8_t header[16] = {'T', 'H', 'U', 'M', 0, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0};
  std::string path = game_.Resolve("save/thumb001.gra").string();
  std::filesystem::create_directories(game_.Resolve("save"));
  ASSERT_EQ(WriteObjectPixels(o, ".\\save\\thumb001.gra", header, 16), 1);
  std::vector<uint8_t> file = ReadAll(path);
  ASSERT_EQ(file.size(), 16u + 5 * 3 * 4);
  int32_t w = 0, h = 0, bits = 0;
  PixelImage back = DecodeImage(kBorderNone, file, &w, &h, &bits);
  ASSERT_TRUE(back);
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 3);
  EXPECT_EQ(std::vector<uint32_t>(back.get(), back.get() + 15), img.pixels);

  // Without a header the pixels go behind what is there.
  ASSERT_EQ(WriteObjectPixels(o, ".\\save\\thumb001.gra", nullptr, 0), 1);
  EXPECT_EQ(ReadAll(path).size(), 16u + 2 * 5 * 3 * 4);
  EXPECT_EQ(WriteObjectPixels(nullptr, ".\\save\\thumb001.gra", header, 16), 0);
}

}  // namespace
}  // namespace kirto
