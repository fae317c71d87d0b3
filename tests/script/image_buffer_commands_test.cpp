// The image-buffer commands and the slot thumbnail written from an object's pixels, run
// from assembled scenarios with the graphics worker going.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graphics/render/blend_kernels.h"
#include "graphics/render/device.h"
#include "graphics/scene/image_buffer.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/objects_harness.h"
#include "script/save_image.h"
#include "script_harness.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;

// Each test assembles a short scenario, runs it to its halt and compares the result register, the
// registered buffers and object pixels with known values. Run goes through the same buffers and
// objects on every call, so what one scenario makes can be used by the next one within a test.
// SetUp starts the worker after the buffer registry is ready, and TearDown frees the buffers
// before it stops the worker. The 3x2 picture written there is what "pic" names in the scenarios.
class ImageBufferCommandTest : public graphics_testing::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    support::ResetPlayerState();
    GraphicsInitFlag = 1;
    ResetSaveImageState();
    InitImageBuffers();
    ASSERT_TRUE(StartGraphicsWorker());
    std::filesystem::create_directories(game_.Resolve("save"));
    WriteImage("pic.epa", 3, 2, 4);
  }
  void TearDown() override {
    FreeAllImageBuffers();
    StopGraphicsWorker();
    FreeSaveImage();
    GraphicsInitFlag = 0;
    support::ResetPlayerState();
    FreeScenario();
    ObjectsTest::TearDown();
  }
  static int32_t Run(const std::string& source) {
    // Preset to a value no case expects, so an answer left over from an earlier Run can't pass for
    // the answer of a command that wrote none.
    ResultRegister = -99;
    EXPECT_TRUE(LoadSource(source + "halt\n"));
    EXPECT_FALSE(RunToWait());
    return ResultRegister;
  }
};

TEST_F(ImageBufferCommandTest, CreationCommandsReportTheIdOrZero) {
  struct Case {
    const char* source;
    int32_t result;
  } cases[] = {
      {"0x04040004 5 64 32\n", 5},
      {"0x04040004 0 64 32\n", 0},  // id 0 could never be freed
      {"0x04040004 6 0 32\n", 0},
      {"0x04040004 6 64 100000\n", 0},
      {"0x04040103 7 \"pic\"\n", 7},
      {"0x04040103 8 \"nothing\"\n", 0},
      {"0x04040207 9 77 0 0 2 2\n", 0},  // no object 77
      {"0x04040e02 5\n", 1},
      {"0x04040e02 6\n", 0},
  };
  // The rows depend on their order: the first one creates buffer 5, which the 0x04040e02 query
  // near the end finds, while both attempts at buffer 6 were refused, so the query for 6 answers
  // 0.
  for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.result) << c.source;
  ImageBuffer* b = FindImageBuffer(5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 64);
  EXPECT_EQ(b->height, 32);
  EXPECT_EQ(Run("0x04040302 5\n0x04040e02 5\n"), 0);
  // Commands on a missing buffer do nothing.
  Run("0x04040404 55 1 1\n0x04040603 55 7\n0x04041003 55 1\n0x04040c02 55\n0x04040302 55\n");
}

TEST_F(ImageBufferCommandTest, ABufferPaintedOnTheWorkerIsShownInAnObject) {
  GraphicObject* o = FindObjectById(AddObjectFromPixels(nullptr, 4, 4, 5, 9));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Run("0x04040004 1 4 4\n"
                "0x04040404 1 1 1\n"
                "0x04040b05 1 \"pic\" 1 1\n"
                "0x04040a03 1 9\n"),
            1);
  fixture::TestImage src = fixture::PatternImage(3, 2, 4);
  std::vector<uint32_t> expect(16, 0);
  // The expected buffer is 4x4 with the picture at (1, 1). The strides are in bytes: 16 for four
  // destination pixels, 12 for three source pixels.
  BlendImageRect(kImageBlendNormal, expect.data(), 1, 1, 3, 2, 16, src.pixels.data(), 0, 0, 12, 255);
  // The buffer stands at (1, 1) of the object: its pixel (u, v) lands at (u + 1, v + 1).
  int32_t w = 0, h = 0;
  PixelImage g = GetGraphicPixels(o->graphic, &w, &h);
  ASSERT_TRUE(g);
  for (int32_t v = 0; v < 4; v++) {
    for (int32_t u = 0; u < 4; u++) {
      // Object pixel (2, 2) reads expect[1 * 4 + 1], the picture's first pixel. Row 0 and column 0
      // lie outside the buffer and stay 0, and the buffer's own last row and column fall off the
      // object.
      uint32_t want = u >= 1 && v >= 1 ? expect[static_cast<size_t>((v - 1) * 4 + (u - 1))] : 0;
      EXPECT_EQ(g[static_cast<size_t>(v * 4 + u)], want) << u << "," << v;
    }
  }
}

TEST_F(ImageBufferCommandTest, AnObjectsPixelsBecomeTheSlotThumbnailThatReadsBack) {
  fixture::TestImage img = fixture::PatternImage(6, 3, 2, 0, true);
  ASSERT_NE(AddObjectFromPixels(img.pixels.data(), 6, 3, 5, 9), 0u);
  EXPECT_EQ(Run("0x01031103 9 3\n"), 1);
  // 16 bytes precede the pixels, then four bytes for each of 6 x 3, 88 in all. Slot 3 appears in
  // the file name as three digits.
  EXPECT_EQ(std::filesystem::file_size(game_.Resolve("save/thumb003.gra")), 16u + 6 * 3 * 4);
  EXPECT_EQ(Run("0x01031203 11 3\n"), 11);
  GraphicObject* shown = FindObjectById(11);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, 6);
  int32_t w = 0, h = 0;
  PixelImage back = GetGraphicPixels(shown->graphic, &w, &h);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::vector<uint32_t>(back.get(), back.get() + 18), img.pixels);
  EXPECT_EQ(Run("0x01031103 77 3\n"), 0) << "no object";
  EXPECT_EQ(Run("0x01031103 9 1000\n"), 0) << "the quick save has no thumbnail";
}

}  // namespace
}  // namespace kirto
