// Saving and loading in the real player, headless on the virtual clock: a line is saved,
// the game changed and a later line reached, and the load brings back the variables, the
// objects and a text box outside the message windows, read from the frames presented.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "fixture/font_files.h"
#include "fixture/game_folder.h"
#include "fixture/image_files.h"
#include "fixture/ini_writer.h"
#include "fixture/scenario_assembler.h"
#include "fixture/system_file_dump.h"
#include "platform/encoding.h"
#include "platform/gfx/png.h"
#include "script/save_image.h"
#include "script/script_harness.h"
#include "support/player_run.h"
#include "support/player_state.h"
#include "ui/backlog.h"

namespace kirto {
namespace {

namespace fs = std::filesystem;

constexpr int kSize = 24;
constexpr int kHalfPitch = 12;
constexpr int kBoxX = 600, kBoxY = 100;  // the box outside the message windows
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u;
constexpr int kObjectSize = 40;
constexpr uint32_t kObjectColour = 0xFF2060C0u;

// Which quarters of its cell a character fills (bit 0 top left, 1 top right, 2 bottom
// left, 3 bottom right), so that every glyph shows where it stands and in which colour.
struct Shape {
  const char* utf8;
  int quarters;
};
constexpr Shape kShapes[] = {{"あ", 0b0011}, {"い", 0b1100}, {"う", 0b0101}, {"え", 0b1010}, {"お", 0b1001}};

uint16_t CodeOf(const char* utf8) {
  std::string sjis;
  EXPECT_TRUE(platform::Utf8ToCp932(utf8, sjis));
  return static_cast<uint16_t>(static_cast<uint8_t>(sjis[0]) | static_cast<uint8_t>(sjis[1]) << 8);
}

std::vector<uint8_t> Font() {
  std::vector<fixture::FontDataGlyph> glyphs;
  for (const Shape& s : kShapes) {
    std::vector<uint8_t> b(static_cast<size_t>(kSize * kSize), 0);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        int q = (y >= kSize / 2 ? 2 : 0) + (x >= kSize / 2 ? 1 : 0);
        if (s.quarters >> q & 1) b[static_cast<size_t>(y * kSize + x)] = 255;
      }
    glyphs.push_back({CodeOf(s.utf8), b});
  }
  return fixture::WriteFontData({kSize, kSize / 2}, glyphs);
}

// Line A (text id 1) is passed twice: once on the way, once after the load. The first pass
// saves slot 3, changes what the save holds, reaches line B and loads slot 3. What each
// pass finds after line A goes into system variables, which a load leaves alone.
constexpr const char* kScenario = R"(
    0x04000004 1 "square.bmp" -1
    0x04001003 1 5
    0x04000304 1 100 100
    textbox 1 100 500 240 56 24 24 32 0xFFFFFF 2
    msgboxes 0 -1 1
    textbox 5 600 100 240 56 24 24 32 0xFFFFFF 2
    print 5 `あ\C00FF0000い\C00FFFFFFう`
    set v1[3] 33
    set v3[4] 44
    setres 9
    line 0 "" `お` 0 0
    set v2[1] res
    set v2[2] v1[3]
    set v2[3] v3[4]
    add v2[0] 1
    wait 300
    set res v2[0]
    eq res 1
    jz res second
    0x01030002 3
    set v1[3] 0
    set v3[4] 0
    setres 0
    0x04000304 1 300 300
    cleartext 5
    print 5 `え`
    line 0 "" `い` 0 0
    wait 300
    0x01030002 1000
    0x01030202 1000
    set v2[4] res
    0x01031402 1000
    0x01030202 1000
    set v2[5] res
    0x01030002 5000
    0x01030202 1000
    set v2[6] res
    0x01030002 4
    0x01030102 3
    set v2[7] 1
    quit
second:
    wait 300
    quit
)";

struct Frame {
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * 1024 + x] | 0xFF000000u; }
};

bool ReadFrame(const fs::path& folder, int n, Frame* out) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame_%05d.png", n);
  int w = 0, h = 0;
  if (!platform::ReadPng((folder / name).string(), &out->pixels, &w, &h)) return false;
  return w == 1024 && h == 640;
}

// The object's colour fills its square at (x, y).
bool ObjectAt(const Frame& f, int x, int y) {
  return f.at(x + 2, y + 2) == kObjectColour && f.at(x + kObjectSize - 3, y + kObjectSize - 3) == kObjectColour;
}

// The character of the shape stands whole in the cell, in the colour.
bool Glyph(const Frame& f, int cell, int quarters, uint32_t colour, uint32_t backdrop) {
  int x = kBoxX + kHalfPitch * cell, y = kBoxY;
  for (int q = 0; q < 4; ++q) {
    uint32_t want = (quarters >> q & 1) ? colour : backdrop;
    if (f.at(x + 6 + 12 * (q & 1), y + 6 + 12 * (q >> 1)) != want) return false;
  }
  return true;
}

TEST(SaveRun, ALoadResumesAtTheSavedLineWithItsVariablesObjectsAndBox) {
  fixture::GameFolder game;
  fixture::WriteGameIni(game, {"save run", "", {}});
  fs::create_directories(game.path() / "save");
  game.Write("fontdata.002", Font());
  fixture::TestImage square{kObjectSize, kObjectSize, std::vector<uint32_t>(kObjectSize * kObjectSize, kObjectColour)};
  game.Write("graph/square.bmp", fixture::WriteBmp(square, 24));
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game, kScenario, &error)) << error;

  const fs::path dump = game.path() / "frames";
  fs::create_directories(dump);
  std::string list;
  for (int n = 1; n <= 120; ++n) list += (n > 1 ? "," : "") + std::to_string(n);
  auto run = testing::RunPlayer(game.path(), {{"KIRTO_TEST_DUMP_FRAMES", dump.string() + ":" + list}}, 60000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("[KIRTO]"), std::string::npos) << run.err;

  std::string sys = testing::DescribeSystemFile(game.path() / "save" / "syssave.dat");
  EXPECT_EQ(testing::SystemVariable(sys, 0), 2) << "line A ran again after the load\n" << sys;
  EXPECT_EQ(testing::SystemVariable(sys, 1), 9) << "the result register";
  EXPECT_EQ(testing::SystemVariable(sys, 2), 33) << "table 1";
  EXPECT_EQ(testing::SystemVariable(sys, 3), 44) << "table 3";
  EXPECT_EQ(testing::SystemVariable(sys, 7), 0) << "the load did not return";
  // Slots 1000 and 5000 are the one quick save.
  EXPECT_EQ(testing::SystemVariable(sys, 4), 1);
  EXPECT_EQ(testing::SystemVariable(sys, 5), 0);
  EXPECT_EQ(testing::SystemVariable(sys, 6), 1);
  std::string quick = game.Read("save/qsave.sav"), numbered = game.Read("save/save004.sav");
  ASSERT_GE(quick.size(), 8u);
  // The numbered slot is the same image with the backlog block of the lines before it.
  ASSERT_GT(numbered.size(), quick.size()) << "the quick save has no backlog block";
  EXPECT_TRUE(CheckBacklogBlock(reinterpret_cast<const uint8_t*>(numbered.data()) + quick.size(),
                                numbered.size() - quick.size()));
  EXPECT_EQ(quick.substr(0, 8), numbered.substr(0, 8));

  // Three stretches of frames: the saved scene, the changed one, the loaded one.
  Frame f;
  int saved_last = 0, changed_first = 0, changed_last = 0, loaded_first = 0, last = 0;
  for (int n = 1; n <= 120 && ReadFrame(dump, n, &f); ++n) {
    last = n;
    bool at_start = ObjectAt(f, 100, 100), moved = ObjectAt(f, 300, 300);
    if (changed_first == 0 && at_start) saved_last = n;
    if (moved && changed_first == 0) changed_first = n;
    if (moved) changed_last = n;
    if (changed_first != 0 && at_start && loaded_first == 0) loaded_first = n;
  }
  ASSERT_NE(saved_last, 0);
  ASSERT_NE(changed_first, 0) << "the change showed";
  ASSERT_NE(loaded_first, 0) << "the object came back to where it was saved";
  ASSERT_GT(loaded_first, changed_last);
  ASSERT_GT(last, loaded_first + 2);

  Frame saved, changed, loaded;
  ASSERT_TRUE(ReadFrame(dump, saved_last, &saved));
  ASSERT_TRUE(ReadFrame(dump, changed_last, &changed));
  ASSERT_TRUE(ReadFrame(dump, last, &loaded));
  const uint32_t backdrop = saved.at(10, 10);
  EXPECT_TRUE(Glyph(saved, 0, 0b0011, kWhite, backdrop));
  EXPECT_TRUE(Glyph(saved, 2, 0b1100, kRed, backdrop));
  EXPECT_TRUE(Glyph(changed, 0, 0b1010, kWhite, backdrop)) << "the box was changed before the load";
  // The loaded box holds its saved characters in their cells and colours.
  EXPECT_TRUE(Glyph(loaded, 0, 0b0011, kWhite, backdrop));
  EXPECT_TRUE(Glyph(loaded, 2, 0b1100, kRed, backdrop));
  EXPECT_TRUE(Glyph(loaded, 4, 0b0101, kWhite, backdrop));
  // And the whole scene is the one saved, line A written again in the message box.
  size_t differing = 0;
  for (size_t i = 0; i < saved.pixels.size(); ++i)
    if ((saved.pixels[i] | 0xFF000000u) != (loaded.pixels[i] | 0xFF000000u)) ++differing;
  EXPECT_EQ(differing, 0u);
}


// Saves and the system file in a loop, never waiting, so that a kill lands inside a write.
constexpr const char* kSaveLoop = R"(
    0x04000004 1 "square.bmp" -1
loop:
    line 0 "" `あ` 0 0
    add v2[0] 1
    0x01030002 1
    0x01030002 2
    0x01031001
    0x01030002 1000
    jump loop
)";

// The player is killed at random moments while it saves; every slot and system file left
// behind must still load. The trial count is KIRTO_KILL_TRIALS (scripts/kill-save runs 100).
TEST(SaveRun, AKillWhileSavingNeverLeavesAFileThatFailsToLoad) {
  int trials = 8;
  if (const char* n = std::getenv("KIRTO_KILL_TRIALS")) trials = std::max(1, std::atoi(n));
  fixture::GameFolder game;
  fixture::WriteGameIni(game, {"kill run", "", {}});
  const fs::path save = game.path() / "save";
  fs::create_directories(save);
  fixture::TestImage square{kObjectSize, kObjectSize, std::vector<uint32_t>(kObjectSize * kObjectSize, kObjectColour)};
  game.Write("graph/square.bmp", fixture::WriteBmp(square, 24));
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game, kSaveLoop, &error)) << error;
  ASSERT_TRUE(testing::LoadSource(kSaveLoop));
  std::string folder = save.string() + "/";
  support::ResetGameFolderState(folder.c_str());

  std::mt19937 random(12345);
  int checked_slots = 0, checked_system = 0;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    int after = std::uniform_int_distribution<int>(150, 1500)(random);
    auto run = testing::RunPlayerAndSignal(game.path(), SIGKILL, after);
    EXPECT_NE(run.exit_code, 0) << "the player was still saving when killed\n" << run.err;
    for (int slot : {1, 2, 1000}) {
      if (!fs::exists(save / SlotFileName(slot))) continue;
      ++checked_slots;
      EXPECT_EQ(IsSlotLoadable(slot), 1) << SlotFileName(slot);
    }
    if (fs::exists(save / "syssave.dat")) {
      ++checked_system;
      std::string stored = game.Read("save/syssave.dat"), text, why;
      EXPECT_TRUE(fixture::DescribeSystemFile(std::vector<uint8_t>(stored.begin(), stored.end()), &text, &why)) << why;
    }
  }
  std::printf("kill test: %d trials, %d slot files and %d system files checked, all loadable\n", trials,
              checked_slots, checked_system);
  EXPECT_GT(checked_slots, 0) << "the kills came too early to test anything";
  support::ResetGameFolderState();
  FreeScenario();
  support::ResetPlayerState();
}

}  // namespace
}  // namespace kirto
