// The slider commands as the scenario reaches them: slots 0 to 15 only, the raw variable
// target, the placed form's flags word, and the queries.
#include <gtest/gtest.h>

#include <string>

#include "graphics/render/device.h"
#include "graphics/scene/objects_harness.h"
#include "script/script_harness.h"
#include "ui/slider.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;

class SliderCommands : public graphics_testing::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    GraphicsInitFlag = 1;
    support::ResetPlayerState();
    WriteImage("bar.epa", 20, 220);
    WriteImage("knob.epa", 20, 20);
  }
  void TearDown() override {
    DeleteAllScrollBars();
    support::ResetPlayerState();
    FreeScenario();
    ObjectsTest::TearDown();
    GraphicsInitFlag = 0;
  }
  // Runs the lines with file 1 "bar" and file 2 "knob".
  static void Run(const std::string& lines) {
    fixture::ScenarioAssembler a;
    uint32_t index = 0;
    ASSERT_TRUE(a.AddFile("bar", &index));
    ASSERT_TRUE(a.AddFile("knob", &index));
    ASSERT_TRUE(LoadSource(lines + "\nhalt\n", &a));
    EXPECT_FALSE(RunToWait());
  }
  static int32_t& Game(int i) { return (*GetVariableTable(1))[static_cast<size_t>(i)]; }
};

TEST_F(SliderCommands, OnlySlotsZeroToFifteenAreMade) {
  Run("0x01040107 15 1 2 0 4 0\n0x01040107 16 1 2 0 4 0\n0x01040107 -1 1 2 0 4 0");
  ASSERT_NE(GetScrollBar(15), nullptr);
  EXPECT_TRUE(GetScrollBar(15)->HasSetup());
  EXPECT_EQ(GetScrollBar(16), nullptr);
  EXPECT_EQ(GetScrollBar(-1), nullptr);
  // Commands on a missing slider leave the result register alone.
  Run("setres 7\n0x01040704 3 5 5\n0x01040602 3\n0x01040302 15\n0x01040602 15");
  EXPECT_EQ(ResultRegister, 1);
  Run("0x01040107 2 1 2 0 4 0\n0x01040002 16");
  for (int32_t i = 0; i < kSliderSlotCount; ++i) EXPECT_EQ(GetScrollBar(i), nullptr);
}

TEST_F(SliderCommands, AVariableTargetTakesItsWordRaw) {
  // Bar at (100, 100), knob origin there too, track 200, range 1000 to 3000, steps 10/100,
  // down; flags word: kind 1 with the wheel bit; target v1[5] as a raw word.
  Run("0x01040118 0 1 2 100 100 0 0 20 220 100 100 0 0 20 20 200 1000 3000 10 100 0 0x101 !0x10000005\n"
      "0x01040503 0 2000\n0x01040805 0 0 0 1024");
  CScrollBar* bar = GetScrollBar(0);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->AcceptsWheel());
  EXPECT_EQ(bar->GetMaximum(), 2000);
  EXPECT_EQ(bar->GetKnobY(), 200);
  EXPECT_EQ(bar->GetClipRect().bottom, 640);  // the instruction has no bottom word
  bar->ApplyValue();
  EXPECT_EQ(Game(5), 2000);
  Run("0x01040704 0 0 10\n0x01040602 0");
  EXPECT_EQ(ResultRegister, 0);
  EXPECT_EQ(bar->GetKnobY(), 210);
}

TEST_F(SliderCommands, ABadTargetOperandEndsTheScenario) {
  fixture::ScenarioAssembler a;
  uint32_t index = 0;
  ASSERT_TRUE(a.AddFile("bar", &index));
  ASSERT_TRUE(a.AddFile("knob", &index));
  // Kind 3 decodes its target; type 5 is invalid.
  ASSERT_TRUE(LoadSource("0x01040107 0 1 2 0 3 !0x50000000\nsetres 9\nhalt\n", &a));
  EXPECT_TRUE(RunToWait());
  EXPECT_NE(ResultRegister, 9);
}

}  // namespace
}  // namespace kirto
