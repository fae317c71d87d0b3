// The window-frame overlay from the scenario: its four commands with WaitState 20, the
// indexes a scenario or a save may name outside the file-name table, and its block of the
// save image written field by field and read back through a whole save image.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "common/byte_io.h"
#include "common/frame_clock.h"
#include "graphics/render/device.h"
#include "graphics/scene/frame_overlay.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/objects_harness.h"
#include "script/frame_overlay_save.h"
#include "script/save_image.h"
#include "script_harness.h"
#include "support/player_state.h"
#include "text/text_box.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;

// Three graphics in the file-name table, as indexes 1, 2 and 3 in the order of use.
constexpr const char* kGraphics = "0x80050005 \"top\" \"bottom\" \"side\" 0\n";

// Runs the overlay commands through the interpreter on a real object scene and compares the
// objects, the wait and the saved bytes. A script names the graphics, sets the mode, then shows or
// hides; a timed change leaves a slide that UpdateFrameOverlay carries to its end. Block turns the
// live state into bytes, and a restore builds the objects again from the file indexes in them. The
// graphics flag, the object hooks and the text system must be set up before any script runs, and
// the overlay is cleared before they are taken down.
class FrameOverlayCommandTest : public graphics_testing::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    support::ResetPlayerState();
    GraphicsInitFlag = 1;
    // The current hooks are read, extended and written back, so entries the motion code does not
    // set stay in place.
    ObjectHooks h = GetObjectHooks();
    InstallMotionObjectHooks(h);
    SetObjectHooks(h);
    InitTextSystem();
    ResetSaveImageState();
    // The heights matter below: the top graphic slides by its own 40 pixels, and 40 and 60
    // reappear as floats in the save block.
    WriteImage("top.epa", 1024, 40, 1);
    WriteImage("bottom.epa", 1024, 60, 2);
    WriteImage("side.epa", 20, 20, 3);
  }
  void TearDown() override {
    ClearFrameOverlay();
    FreeSaveImage();
    ShutdownTextSystem();
    GraphicsInitFlag = 0;
    support::ResetPlayerState();
    FreeScenario();
    ObjectsTest::TearDown();
  }
  static GraphicObject* Obj(int i) { return FrameOverlayObject(i); }
  // Reads through the object without a null check, so it may be asked only about a slot that has
  // one.
  static bool Shown(int i) { return (Obj(i)->live.show & kFrameOverlayShowBit) != 0; }
  static std::vector<uint8_t> Block() {
    // Filled with 0xEE so that a byte the save fails to write cannot pass for a zero.
    std::vector<uint8_t> b(kFrameOverlayStateSize, 0xEE);
    EXPECT_EQ(SaveFrameOverlayState(b.data(), b.size()), kFrameOverlayStateSize);
    return b;
  }
  static uint32_t Word(const std::vector<uint8_t>& b, size_t offset) { return LoadLe32(b.data() + offset); }
};

TEST_F(FrameOverlayCommandTest, TheCommandsShowAndHideWithTheWaitOfTheSlide) {
  ASSERT_TRUE(LoadSource(std::string(kGraphics) +
                         "0x80050102 1\n"
                         "0x80050302 400\n"
                         "0x80050202 0\n"
                         "0x80050302 0\n"
                         "0x80050202 200\n"
                         "halt\n"));
  // Taken before the run, since the slide's times are counted from the frame time at which the
  // command executes.
  const int32_t t0 = GetFrameTime();
  EXPECT_FALSE(RunToWait());
  ASSERT_TRUE(IsFrameOverlayActive());
  EXPECT_EQ(GetFrameOverlayState().mode, 1);
  EXPECT_EQ(GetFrameOverlayState().fileIndex[2], 3);
  EXPECT_EQ(Obj(3), nullptr) << "index 0: an empty slot";
  const float top_y = Obj(0)->live.y;
  ASSERT_EQ(WaitState, kWaitFrameOverlay) << "the slide out is waited for";
  EXPECT_TRUE(Shown(0)) << "the bits stay until the slide ends";

  EXPECT_EQ(UpdateFrameOverlay(t0 + 200), 0);
  // One millisecond past the 400 of the slide. Only now does the update return 1, drop the show
  // bit and leave the top graphic 40 pixels higher.
  EXPECT_EQ(UpdateFrameOverlay(t0 + 401), 1);
  EXPECT_FALSE(Shown(0));
  EXPECT_FLOAT_EQ(Obj(0)->live.y, top_y - 40);
  // Calling the update directly ends the slide but not the script's wait, so the test clears it to
  // let the next run proceed.
  WaitState = kWaitNone;

  // Shown and hidden at once, then the timed show waits again.
  EXPECT_FALSE(RunToWait());
  ASSERT_EQ(WaitState, kWaitFrameOverlay);
  // A show sets its state and bits at the start of the slide, whereas a hide keeps the bits until
  // the end.
  EXPECT_EQ(GetFrameOverlayState().shown, 1);
  EXPECT_TRUE(Shown(0));
  EXPECT_EQ(UpdateFrameOverlay(-1), 1) << "a skip ends the slide at its end values";
  EXPECT_FLOAT_EQ(Obj(0)->live.y, top_y);
  EXPECT_EQ(Obj(0)->live.alpha, 255);
}

// Each script first makes a valid overlay by name, then replaces it by index. A bad first index
// leaves no overlay at all, not even the earlier one; a bad third index only leaves object 2
// unmade.
TEST_F(FrameOverlayCommandTest, AnIndexOutsideTheTableNamesNothing) {
  struct Case {
    const char* source;
    bool active;
    bool side;  // object 2 made
  } cases[] = {
      {"0x80050005 \"top\" \"bottom\" \"side\" 0\n0x80050005 99 2 3 0\nhalt\n", false, false},
      {"0x80050005 \"top\" \"bottom\" \"side\" 0\n0x80050005 -1 2 3 0\nhalt\n", false, false},
      {"0x80050005 \"top\" \"bottom\" \"side\" 0\n0x80050005 1 2 77 0\nhalt\n", true, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadSource(c.source));
    EXPECT_FALSE(RunToWait());
    EXPECT_EQ(IsFrameOverlayActive(), c.active) << c.source;
    if (c.active) {
      EXPECT_EQ(Obj(2) != nullptr, c.side) << c.source;
    }
  }
}

TEST_F(FrameOverlayCommandTest, TheBlockIsWrittenFieldByFieldWithoutReferences) {
  EXPECT_EQ(Block(), std::vector<uint8_t>(kFrameOverlayStateSize, 0)) << "inactive: 52 zero bytes";
  ASSERT_TRUE(LoadSource(std::string(kGraphics) + "0x80050102 1\n0x80050302 400\nhalt\n"));
  EXPECT_FALSE(RunToWait());
  // A slide must be running here, otherwise the zero references checked below could simply come
  // from an idle overlay.
  ASSERT_NE(GetFrameOverlayState().motion, nullptr);
  std::vector<uint8_t> b = Block();
  // The state word is already 0 while the 400 ms hide is still sliding, so a save in mid-slide
  // records the target state.
  EXPECT_EQ(Word(b, 0), 0u) << "hidden";
  for (size_t offset : {4, 8, 12, 16, 48}) EXPECT_EQ(Word(b, offset), 0u) << "reference at " << offset;
  EXPECT_EQ(std::bit_cast<float>(Word(b, 20)), 40.0f);
  EXPECT_EQ(std::bit_cast<float>(Word(b, 24)), 60.0f);
  EXPECT_EQ(Word(b, 28), 1u);
  EXPECT_EQ(Word(b, 32), 1u);
  EXPECT_EQ(Word(b, 36), 2u);
  EXPECT_EQ(Word(b, 40), 3u);
  EXPECT_EQ(Word(b, 44), 0u);
  std::vector<uint8_t> small(kFrameOverlayStateSize - 1, 0);
  // One byte short is enough for a refusal, reported as 0 instead of the block size.
  EXPECT_EQ(SaveFrameOverlayState(small.data(), small.size()), 0);
}

TEST_F(FrameOverlayCommandTest, ASaveImageBringsBackTheModeAndTheVisibility) {
  ASSERT_TRUE(LoadSource(std::string(kGraphics) + "0x80050102 1\n0x80050302 0\nhalt\n0x01030D02 5\n"));
  EXPECT_FALSE(RunToWait());
  // One ordinary object goes into the image, so the count of 1 after the restore shows that the
  // overlay added none to the list.
  ASSERT_NE(AddColorObject(0x13010005u, 0xFF102030u, 5, 7), 0u);
  const float hidden_top_y = Obj(0)->live.y;
  ASSERT_EQ(BuildSaveImage(5), 1);
  std::vector<uint8_t> image = CopySaveImage();

  // Cleared first, so that what is found after the restore must have come from the image.
  ClearFrameOverlay();
  ASSERT_EQ(RestoreSaveImage(image.data(), image.size()), 1);
  ASSERT_TRUE(IsFrameOverlayActive());
  EXPECT_EQ(GetFrameOverlayState().mode, 1);
  EXPECT_EQ(GetFrameOverlayState().shown, 0);
  EXPECT_FALSE(Shown(0));
  EXPECT_FLOAT_EQ(Obj(0)->live.y, hidden_top_y) << "made shown, then slid off by its height";
  EXPECT_EQ(Obj(0)->live.alpha, 0);
  EXPECT_EQ(LiveObjectList().count, 1) << "the overlay's objects stay unlisted";

  ShowFrameOverlay(1);
  EXPECT_TRUE(Shown(0));
  // Showing adds the 40 back, which works only if the restored overlay has the same height and
  // resting place as the saved one.
  EXPECT_FLOAT_EQ(Obj(0)->live.y, hidden_top_y + 40);
  EXPECT_EQ(Obj(0)->live.alpha, 255);
}

TEST_F(FrameOverlayCommandTest, ABlockNamingNothingRestoresNothing) {
  ASSERT_TRUE(LoadSource(kGraphics + std::string("halt\n")));
  EXPECT_FALSE(RunToWait());
  std::vector<uint8_t> saved = Block();
  ASSERT_TRUE(IsFrameOverlayActive());

  std::vector<uint8_t> zeros(kFrameOverlayStateSize, 0);
  // The return value tells how many bytes were consumed, not whether an overlay was made: a block
  // that names nothing still counts as read in full.
  EXPECT_EQ(RestoreFrameOverlayState(zeros.data(), zeros.size()), kFrameOverlayStateSize);
  EXPECT_FALSE(IsFrameOverlayActive()) << "a zero block clears the overlay";

  std::vector<uint8_t> outside = saved;
  // Offset 32 holds the file index of object 0, the one without which no overlay is made.
  StoreLe32(outside.data() + 32, 1000);  // index 0 past the table
  EXPECT_EQ(RestoreFrameOverlayState(outside.data(), outside.size()), kFrameOverlayStateSize);
  EXPECT_FALSE(IsFrameOverlayActive()) << "index 0 outside the table: no overlay";

  EXPECT_EQ(RestoreFrameOverlayState(saved.data(), saved.size() - 1), 0) << "a short block is refused";
  EXPECT_FALSE(IsFrameOverlayActive());
  // The same bytes at full length succeed, so the refusal above came from the size alone.
  EXPECT_EQ(RestoreFrameOverlayState(saved.data(), saved.size()), kFrameOverlayStateSize);
  EXPECT_TRUE(IsFrameOverlayActive());
  EXPECT_NE(Obj(2), nullptr);
}

}  // namespace
}  // namespace kirto
