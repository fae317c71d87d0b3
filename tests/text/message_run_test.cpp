// Message lines in the real player, headless on the virtual clock, read from the frames it
// presented: three lines revealed into a text box from a bitmap font (each character a
// shape of filled quarters, so that every glyph shows where it stands), each waiting for a
// click; the read-text bitmap afterwards; and a player name holding its own escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixture/font_files.h"
#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/scenario_assembler.h"
#include "platform/encoding.h"
#include "platform/gfx/png.h"
#include "support/player_run.h"

namespace kirto {
namespace {

constexpr int kSize = 24;  // the font's glyph size and the box's text size
constexpr int kBoxX = 100, kBoxY = 400;
constexpr int kHalfPitch = 12, kLinePitch = 32;
constexpr int kColumns = 10;  // a box 120 wide: 2 x ((120 - 24) / 24) + 2
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Which quarters of its cell a character fills: bit 0 top left, 1 top right, 2 bottom
// left, 3 bottom right; a single-byte character has the two left ones only.
struct Shape {
  const char* utf8;
  int quarters;
};
constexpr Shape kShapes[] = {
    {"あ", 0b0011}, {"い", 0b1100}, {"う", 0b0101}, {"え", 0b1010},
    {"お", 0b0001}, {"か", 0b1001}, {"y", 0b0001},
};

uint16_t CodeOf(const char* utf8) {
  std::string sjis;
  EXPECT_TRUE(platform::Utf8ToCp932(utf8, sjis));
  if (sjis.size() == 1) return static_cast<uint8_t>(sjis[0]);
  return static_cast<uint16_t>(static_cast<uint8_t>(sjis[0]) | static_cast<uint8_t>(sjis[1]) << 8);
}

int QuartersOf(const char* utf8) {
  for (const Shape& s : kShapes)
    if (std::string(s.utf8) == utf8) return s.quarters;
  return 0;
}

std::vector<uint8_t> Font() {
  std::vector<fixture::FontDataGlyph> glyphs;
  for (const Shape& s : kShapes) {
    uint16_t code = CodeOf(s.utf8);
    int w = code < 256 ? kSize / 2 : kSize;
    std::vector<uint8_t> b(static_cast<size_t>(w * kSize), 0);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < w; ++x) {
        int q = (y >= kSize / 2 ? 2 : 0) + (x >= kSize / 2 ? 1 : 0);
        if (s.quarters >> q & 1) b[static_cast<size_t>(y * w + x)] = 255;
      }
    glyphs.push_back({code, b});
  }
  return fixture::WriteFontData({kSize, kSize / 2}, glyphs);
}

// The box (id 1, style 2 served by "fontdata.002") named by window 0, then the body.
std::string Scenario(const std::string& body) {
  return "textbox 1 " + std::to_string(kBoxX) + " " + std::to_string(kBoxY) + " 120 56 24 24 32 0xFFFFFF 2\n"
         "msgboxes 0 -1 1\n" + body + "\nquit\n";
}

void MakeGame(const fixture::GameFolder& game, const std::string& body) {
  fixture::WriteGameIni(game, {"message run", "", {}});
  std::filesystem::create_directories(game.path() / "save");
  game.Write("fontdata.002", Font());
  std::string error;
  ASSERT_TRUE(fixture::AssembleScenario(game, Scenario(body), &error)) << error;
}

struct Frames {
  std::filesystem::path folder;
  std::map<int, std::vector<uint32_t>> by_number;
  const std::vector<uint32_t>& operator[](int n) {
    auto found = by_number.find(n);
    if (found != by_number.end()) return found->second;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%05d.png", n);
    EXPECT_TRUE(platform::ReadPng((folder / name).string(), &pixels, &w, &h)) << name;
    if (w != 1024 || h != 640) pixels.assign(1024 * 640, 0);
    return by_number.emplace(n, std::move(pixels)).first->second;
  }
};

uint32_t At(const std::vector<uint32_t>& f, int x, int y) { return f[static_cast<size_t>(y) * 1024 + x] | 0xFF000000u; }

// A character at a cell is whole when each of its quarters' centres is the text colour
// where the shape fills it and the backdrop where it does not.
bool Whole(const std::vector<uint32_t>& f, int cell, int quarters, bool single, uint32_t backdrop) {
  int x = kBoxX + kHalfPitch * (cell % kColumns), y = kBoxY + kLinePitch * (cell / kColumns);
  for (int q = 0; q < 4; ++q) {
    if (single && (q & 1)) continue;
    uint32_t want = (quarters >> q & 1) ? kWhite : backdrop;
    if (At(f, x + 6 + 12 * (q & 1), y + 6 + 12 * (q >> 1)) != want) return false;
  }
  return true;
}
// Nothing of a character at the cell: every quarter's centre is the backdrop.
bool Blank(const std::vector<uint32_t>& f, int cell, uint32_t backdrop) {
  int x = kBoxX + kHalfPitch * (cell % kColumns), y = kBoxY + kLinePitch * (cell / kColumns);
  for (int q = 0; q < 4; ++q)
    if (At(f, x + 6 + 12 * (q & 1), y + 6 + 12 * (q >> 1)) != backdrop) return false;
  return true;
}

struct Placed {
  const char* utf8;
  int cell;
};

std::string DumpList(int first, int last) {
  std::string list;
  for (int n = first; n <= last; ++n) list += (list.empty() ? "" : ",") + std::to_string(n);
  return list;
}

TEST(MessageRun, ThreeLinesRevealWhereTheGridPutsThemAndWaitForClicks) {
  fixture::GameFolder game;
  // Wait 3 (reveal, then a click) for each line; the player's name inside the third.
  MakeGame(game,
           "setname `y\\y`\n"
           "line 0 \"\" `あいう` 0x30000 0\n"
           "line 0 \"\" `あいうえおか` 0x30000 0\n"
           "line 0 \"\" `い\\yう` 0x30000 0\n");
  // The clicks at frames 60, 120 and 180 of 17 ms.
  std::filesystem::path clicks = game.path() / "clicks.txt";
  std::ofstream(clicks) << "1020 click 500 300\n2040 click 500 300\n3060 click 500 300\n";
  Frames frames{game.path() / "frames", {}};
  std::filesystem::create_directories(frames.folder);
  auto run = testing::RunPlayer(
      game.path(),
      {{"KIRTO_TEST_INPUT", clicks.string()},
       {"KIRTO_TEST_DUMP_FRAMES", frames.folder.string() + ":" + DumpList(1, 240)}},
      60000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("[KIRTO]"), std::string::npos) << run.err;

  const uint32_t backdrop = At(frames[1], 10, 10);
  struct Line {
    std::vector<Placed> glyphs;
    int click_frame;  // the frame of the click that ends the line's wait; 0 the start
  } lines[] = {
      {{{"あ", 0}, {"い", 2}, {"う", 4}}, 0},
      // The fifth kana would take the row's last two cells, where only closing marks
      // stay: it opens the second row.
      {{{"あ", 0}, {"い", 2}, {"う", 4}, {"え", 6}, {"お", 10}, {"か", 12}}, 60},
      // The name "y\y" gives its "y" and never itself again.
      {{{"い", 0}, {"y", 2}, {"う", 3}}, 120},
  };
  int from = 1;
  for (const Line& line : lines) {
    const auto& g = line.glyphs;
    SCOPED_TRACE(::testing::Message() << "the line after frame " << line.click_frame);
    // The first frame with the box cleared for the line (its reveal starts transparent),
    // the first then showing its first character, and the first showing its last whole.
    int cleared = 0, shown = 0, whole = 0;
    for (int n = from; n <= 240 && whole == 0; ++n) {
      const auto& f = frames[n];
      if (cleared == 0) {
        if (Blank(f, g[0].cell, backdrop)) cleared = n;
        continue;
      }
      if (shown == 0 && !Blank(f, g[0].cell, backdrop)) shown = n;
      bool single = CodeOf(g.back().utf8) < 256;
      if (shown != 0 && Whole(f, g.back().cell, QuartersOf(g.back().utf8), single, backdrop)) whole = n;
    }
    ASSERT_NE(shown, 0);
    ASSERT_NE(whole, 0);
    // Dumps count presents: the window's first paint presents the scene once more before the
    // loop's own frames, so a click at frame f shows on present f + 3 at the latest.
    EXPECT_LE(cleared, line.click_frame + 3) << "the click ended the wait at once";
    if (line.click_frame > 0) {
      EXPECT_EQ(shown, cleared + 1) << "the box was cleared and the reveal started";
    }
    // At speed 50 a character starts every 2.5 frames and fades in over 5: the last of n
    // starts ceil(2.5 (n - 1)) frames after the first, which shows one frame after its start.
    int n = static_cast<int>(g.size());
    EXPECT_EQ(whole - shown, (5 * (n - 1) + 1) / 2 + 4);
    // Just before the next click every character stands whole where the grid puts it.
    const auto& held = frames[line.click_frame + 59];
    for (const Placed& p : g) {
      EXPECT_TRUE(Whole(held, p.cell, QuartersOf(p.utf8), CodeOf(p.utf8) < 256, backdrop)) << p.utf8 << " at " << p.cell;
    }
    EXPECT_TRUE(Blank(held, 8, backdrop)) << "the row's last two cells stay free";
    from = line.click_frame + 60;
  }

  std::string sys = testing::DescribeSystemFile(game.path() / "save" / "syssave.dat");
  EXPECT_NE(sys.find("read-text 1 2 3\n"), std::string::npos) << sys;
  EXPECT_NE(sys.find("\"y\\y\""), std::string::npos) << "the name kept in the system file\n" << sys;
}

TEST(MessageRun, ANameHoldingItsOwnEscapePrintsFromTheSystemFileToo) {
  // The name written to the system file by one run is read by the next, whose line prints
  // it: it once recursed until the stack overflowed, on every run after.
  fixture::GameFolder game;
  MakeGame(game, "setname `\\y\\Yy`\nline 0 \"\" `\\y` 0 0\nwait 100");
  auto first = testing::RunPlayer(game.path());
  ASSERT_EQ(first.exit_code, 0) << first.err;
  MakeGame(game, "line 0 \"\" `あ\\yい` 0 0\nwait 100");
  std::filesystem::path dump = game.path() / "frames";
  std::filesystem::create_directories(dump);
  auto second = testing::RunPlayer(game.path(), {{"KIRTO_TEST_DUMP_FRAMES", dump.string() + ":3"}});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  Frames frames{dump, {}};
  const auto& f = frames[3];
  const uint32_t backdrop = At(f, 10, 10);
  EXPECT_TRUE(Whole(f, 0, QuartersOf("あ"), false, backdrop));
  EXPECT_TRUE(Whole(f, 2, QuartersOf("y"), true, backdrop)) << "the name's own \"y\"";
  EXPECT_TRUE(Whole(f, 3, QuartersOf("い"), false, backdrop));
}

}  // namespace
}  // namespace kirto
