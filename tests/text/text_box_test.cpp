// Text boxes: the grid and the box table, the row-end rule, the escapes, ruby, numbers,
// backspace, and the reveal's parameters and fades.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "save/system_settings.h"
#include "text/atlas_fixture.h"
#include "text/text_box.h"

namespace kirto {
namespace {

using testtext::AtlasTest;

// The box functions take Shift-JIS bytes while the literals here are UTF-8, so text with kana goes
// through this first. A failed conversion is recorded against the test but does not stop it.
std::string Sjis(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(platform::Utf8ToCp932(utf8, out)) << utf8;
  return out;
}

// The code in the form CellCode reads back from a box, so the two can be compared. The cast to
// uint8_t keeps a single byte above 0x7F, such as half-width katakana, from being sign-extended.
uint32_t Code(std::string_view utf8) {
  std::string s = Sjis(utf8);
  return s.size() == 2 ? SjisPair(s.c_str()) : static_cast<uint8_t>(s[0]);
}

// The settings, the player names and the variable reader are process-wide, so each test must hand
// them back as it found them or later tests would depend on the order they run in.
class TextBoxTest : public AtlasTest {
 protected:
  // The text system is started on top of the atlas fixture and TearDown undoes the two in the
  // opposite order. The settings and names are copied by value after InitTextSystem, so they are
  // restored to their state at that point.
  void SetUp() override {
    AtlasTest::SetUp();
    InitTextSystem();
    saved_ = GetSystemSettings();
    saved_names_ = GetPlayerNameBlock();
  }
  void TearDown() override {
    ShutdownTextSystem();
    GetSystemSettings() = saved_;
    GetPlayerNameBlock() = saved_names_;
    // One test installs a reader over its own table; without this reset it would go on serving the
    // tests that follow.
    SetTextVariableReader(nullptr);
    AtlasTest::TearDown();
  }

  // The defaults give the grid that most cell numbers below rest on: 56 half-width columns by 3
  // rows, 168 cells, with two cells to each 28-pixel pitch.
  static TextBoxDefinition Def(int32_t id, int32_t width = 800, int32_t height = 120, int32_t size = 28,
                               int32_t pitch = 28, int32_t line_pitch = 40) {
    TextBoxDefinition d;
    d.id = id;
    d.x = 100;
    d.y = 400;
    d.width = width;
    d.height = height;
    d.size = size;
    d.pitch = pitch;
    d.linePitch = line_pitch;
    for (uint32_t& c : d.textColours) c = 0xFFFFFF;
    return d;
  }
  // Null when the box was refused, since AddTextBox returns the id on success and -1 otherwise.
  // The pointer is looked up by id afterwards.
  TextBox* Make(const TextBoxDefinition& d) {
    if (AddTextBox(d, 0) != d.id) return nullptr;
    return FindTextBox(d.id);
  }
  // A double-byte character lies across two cells with its first byte in the lower one. Cell c + 1
  // is read as well, so c must not be the box's last cell.
  static uint32_t CellCode(const TextBox* b, int32_t c) {
    return b->text[static_cast<size_t>(c)] | static_cast<uint32_t>(b->text[static_cast<size_t>(c + 1)]) << 8;
  }
  // The bytes of cells from up to but not including to. The length is given explicitly so that
  // empty cells come back as zero bytes instead of ending the string.
  static std::string Row(const TextBox* b, int32_t from, int32_t to) {
    return std::string(reinterpret_cast<const char*>(b->text.data()) + from, static_cast<size_t>(to - from));
  }

  SystemSettings saved_;
  PlayerNameBlock saved_names_;
};

TEST_F(TextBoxTest, TheGridFollowsTheSizesAndRefusesWhatCannotBeLaidOut) {
  struct Case {
    int32_t width, height, size, pitch, line_pitch;
    // Columns are half-width cells. A width of 800 at pitch 28 gives 2 x ((800 - 28) / 28) + 2 =
    // 56, and a height of 120 at line pitch 40 gives (120 - 28) / 40 + 1 = 3 rows.
    int32_t columns, rows;  // columns -1: refused
  } cases[] = {
      {800, 120, 28, 28, 40, 56, 3},
      {28, 28, 28, 28, 40, 2, 1},
      {27, 120, 28, 28, 40, -1, 0},   // narrower than the font
      {800, 27, 28, 28, 40, -1, 0},   // lower than the font
      {800, 120, 28, 0, 40, -1, 0},   // the geometry divides by the pitches
      {800, 120, 28, 28, 0, -1, 0},
      {800, 120, 0, 28, 40, -1, 0},   // a glyph of size 0 has no cell
      {800, 120, -5, 28, 40, -1, 0},
      {0x7FFFFFF, 0x7FFFFFF, 28, 1, 1, -1, 0},  // far too many cells
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << " size " << k.size << " pitch " << k.pitch);
    int32_t id = AddTextBox(Def(7, k.width, k.height, k.size, k.pitch, k.line_pitch), 0);
    if (k.columns < 0) {
      EXPECT_EQ(id, -1);
      EXPECT_EQ(FindTextBox(7), nullptr);
      continue;
    }
    TextBox* b = FindTextBox(7);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->columns, k.columns);
    EXPECT_EQ(b->rows, k.rows);
    EXPECT_EQ(b->cells, k.columns * k.rows);
    // Every case uses id 7, so an accepted box has to go before the next case; otherwise a refused
    // one would still find it.
    RemoveTextBox(b);
  }
}

TEST_F(TextBoxTest, TheTableReplacesInPlaceCompactsOnRemovalAndHoldsAtMost127) {
  for (int32_t id : {3, 5, 9}) ASSERT_NE(Make(Def(id)), nullptr);
  // Adding an id that is already in the table replaces that box at its index: 5 stays second, now
  // 400 wide, and the count stays 3.
  TextBoxDefinition wide = Def(5, 400);
  ASSERT_EQ(AddTextBox(wide, 0), 5);
  EXPECT_EQ(TextBoxCount(), 3);
  EXPECT_EQ(TextBoxAt(1)->id, 5);
  EXPECT_EQ(TextBoxAt(1)->width, 400);
  // Removing the first entry moves the later ones down, so an index held across a removal then
  // names another box.
  RemoveTextBox(TextBoxAt(0));
  EXPECT_EQ(TextBoxCount(), 2);
  EXPECT_EQ(TextBoxAt(0)->id, 5);
  EXPECT_EQ(TextBoxAt(1)->id, 9);
  // Small boxes of 4 cells fill the table. Their ids start at 100 to stay clear of 5 and 9,
  // because a repeated id would replace a box and not raise the count.
  for (int32_t id = 100; TextBoxCount() < kMaxTextBoxes; ++id) ASSERT_EQ(AddTextBox(Def(id, 60, 28), 0), id);
  EXPECT_EQ(AddTextBox(Def(9), 0), -1) << "even an existing id";
  EXPECT_EQ(AddTextBox(Def(1000), 0), -1);
  RemoveAllTextBoxes();
  EXPECT_EQ(TextBoxCount(), 0);
}

TEST_F(TextBoxTest, CursorAlphaAndVisibilityReachTheSprites) {
  TextBox* b = Make(Def(1));
  ASSERT_NE(b, nullptr);
  // Cursor positions are row x 56 + column. Column 60 is cut to 56, which is the same number as
  // the first cell of the second row.
  SetTextBoxCursor(b, 60, 0);
  EXPECT_EQ(GetTextBoxCursor(b), 56) << "the column is limited to the row";
  SetTextBoxCursor(b, 0, 10);
  // Row 10 is cut to 3, giving 3 x 56 = 168, one past the last cell. That is a valid resting place
  // for the cursor but leaves no room to write.
  EXPECT_EQ(GetTextBoxCursor(b), 168);
  EXPECT_EQ(PutTextBoxString(b, Sjis("あ").c_str(), 1), -1) << "past the last cell nothing fits";
  SetTextBoxCursor(b, 0, 0);
  ASSERT_EQ(PutTextBoxString(b, Sjis("あい").c_str(), 1), 2);
  // The box keeps the value unclamped and the limit of 255 applies to its sprites. The next step
  // shows it: 300 - 100 gives 200, or 0xC8 in each corner, where a clamped store would have given
  // 155.
  SetTextBoxAlpha(b, 300);
  EXPECT_EQ(GetTextBoxAlpha(b), 300);
  EXPECT_EQ(b->glyphs[0]->alphas, 0xFFFFFFFFu);
  AddTextBoxAlpha(b, -100);
  EXPECT_EQ(GetTextBoxAlpha(b), 200);
  EXPECT_EQ(b->glyphs[2]->alphas, 0xC8C8C8C8u);
  SetTextBoxVisible(b, 0);
  EXPECT_EQ(b->glyphs[0]->visible, 0);
  // Sprites made while the box is hidden are hidden too.
  ASSERT_EQ(PutTextBoxString(b, Sjis("う").c_str(), 1), 1);
  EXPECT_EQ(b->glyphs[4]->visible, 0);
  int32_t x = 0, y = 0;
  // Moving the box moves the sprites it already has. Sprites are filed under their character's
  // first cell, so glyphs[2] is the second kana, one pitch of 28 to the right.
  SetTextBoxPos(b, 200, 300);
  ASSERT_TRUE(GetGlyphSpritePos(b->glyphs[2], &x, &y));
  EXPECT_EQ(x, 200 + 28);
  EXPECT_EQ(y, 300);
}

TEST_F(TextBoxTest, TheRowEndRuleKeepsClosingMarksAndPairsAndMovesTheRest) {
  struct Case {
    std::string before;  // written after 26 full-width kana
    int32_t last_cell;   // where the last character lands
  } cases[] = {
      {"ああ", 56},     // a 28th kana moves to the next row
      {"あ。", 54},     // a closing mark stays in the reserved position
      {"……", 54},      // the second of a pair stays
      {"あ…", 56},      // a single one moves
      {"あ!", 54},      // so does a single-byte one
  };
  // The 26 kana fill cells 0 to 51, so the first character of the case lands at 52 and the second
  // would land at 54, the row's reserved last two cells. Whether it stays there or moves to 56 is
  // what the rule decides.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.before);
    TextBox* b = Make(Def(1));
    ASSERT_NE(b, nullptr);
    std::string text;
    for (int i = 0; i < 26; ++i) text += "あ";
    ASSERT_GT(PutTextBoxString(b, Sjis(text + k.before).c_str(), 1), 0);
    // The cursor stands after the last character, so its width is taken off again. A last byte
    // below 0x40 cannot be the trail byte of a pair: for \"!\" the cursor is 55 and the result 54,
    // for \"ああ\" it is 58 and the result 56.
    int32_t last = b->cursor - (static_cast<uint8_t>(Sjis(k.before).back()) < 0x40 ? 1 : 2);
    EXPECT_EQ(last, k.last_cell);
    RemoveAllTextBoxes();
  }
  TextBoxDefinition free_rows = Def(2);
  free_rows.flags = kTextBoxNoRowEndRule;
  TextBox* b = Make(free_rows);
  std::string text;
  for (int i = 0; i < 28; ++i) text += "あ";
  ASSERT_EQ(PutTextBoxString(b, Sjis(text).c_str(), 1), 28);
  EXPECT_EQ(b->cursor, 56) << "without the rule the last two cells take any character";
}

TEST_F(TextBoxTest, EscapesColourNumbersGlyphsNewLinesAndBackslashes) {
  // Static storage lets the lambda below use the table without capturing it.
  static int32_t variables[2000];
  variables[12] = -305;
  // The reader does no range check on the index. The \\F2000 case, one past the table's end,
  // therefore counts on the index being turned down before the reader is called.
  SetTextVariableReader([](int32_t i, int32_t* v) {
    *v = variables[i];
    return true;
  });
  TextBox* b = Make(Def(1));
  ASSERT_NE(b, nullptr);
  // Colour escapes take no cell and are not counted, so the result is 2. Both cases of the letter
  // and of the hex digits are accepted, and the colour holds for the characters that follow it.
  ASSERT_EQ(PutTextBoxString(b, Sjis("\\C00FF0000あ\\c00ffffffい").c_str(), 1), 2);
  uint32_t colours[4];
  ASSERT_TRUE(GetGlyphSpriteColors(b->glyphs[0], colours));
  EXPECT_EQ(colours[0], 0x00FF0000u);
  ASSERT_TRUE(GetGlyphSpriteColors(b->glyphs[2], colours));
  EXPECT_EQ(colours[3], 0x00FFFFFFu);
  SetTextBoxColors(b, std::array<uint32_t, 4>{0x123456, 0x123456, 0x123456, 0x123456}.data());
  // A string of nothing but a colour escape succeeds with 0 characters. The next call must then
  // write in the box's own colour.
  ASSERT_EQ(PutTextBoxString(b, "\\C00FF0000", 1), 0);
  ASSERT_EQ(PutTextBoxString(b, Sjis("う").c_str(), 1), 1);
  ASSERT_TRUE(GetGlyphSpriteColors(b->glyphs[4], colours));
  EXPECT_EQ(colours[0], 0x123456u) << "a colour run ends with its string";

  struct Case {
    const char* text;
    std::string cells;  // what the box holds afterwards
    // The value PutTextBoxString returns, which is not the number of cells written. A number
    // escape counts once however many digits it prints, an escaped backslash and a new line count
    // nothing, and an unknown escape counts each character it prints.
    int count;
  } cases[] = {
      {"\\F12", Sjis("－３０５"), 1},
      {"\\f12", "-305", 1},
      {"\\F2000x", "x", 1},                   // no such variable: nothing
      {"\\f99999999999999999999x", "x", 1},   // digits never overflow
      {"\\\\x", "\\x", 1},
      {"\\qx", "\\qx", 3},                    // an unknown escape prints its backslash
      {"a\\nb", std::string("a") + std::string(55, '\0') + "b", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    ClearTextBox(b);
    EXPECT_EQ(PutTextBoxString(b, k.text, 1), k.count);
    EXPECT_EQ(Row(b, 0, static_cast<int32_t>(k.cells.size())), k.cells);
    // Together with the comparison above, this shows that nothing was written beyond the expected
    // cells. For the new line the cursor ends at 57: 1 letter, 55 empty cells and the letter that
    // opens the second row.
    EXPECT_EQ(b->cursor, static_cast<int32_t>(k.cells.size()));
  }
  // A special glyph with no bitmap font of the size: the cell is taken, and blank.
  ClearTextBox(b);
  EXPECT_EQ(PutTextBoxString(b, "\\G5", 1), 1);
  // The glyph number is the low byte and 0xFF the high one, so a special glyph is stored as a pair
  // of cells like a double-byte character.
  EXPECT_EQ(CellCode(b, 0), 0xFF05u);
  ASSERT_NE(b->glyphs[0], nullptr);
  EXPECT_EQ(b->glyphs[0]->code, 0xFF05);
}

TEST_F(TextBoxTest, ThePlayerNameIsWrittenWithoutExpandingItselfAgain) {
  TextBox* b = Make(Def(1));
  ASSERT_NE(b, nullptr);
  PlayerNameBlock& names = GetPlayerNameBlock();
  // Entry 1 serves both \\y and \\Y. Inside the name those escapes are dropped and the letters
  // around them kept, so four characters are left between the two brackets.
  std::strcpy(names.names[1], "ab\\ycd\\Y");
  EXPECT_EQ(PutTextBoxString(b, "[\\y]", 1), 6);
  EXPECT_EQ(Row(b, 0, 6), "[abcd]");
  // A name without its terminator (a damaged system file) is cut at 31 bytes.
  std::memset(names.names[1], 'n', 32);
  ClearTextBox(b);
  EXPECT_EQ(PutTextBoxString(b, "\\Y", 1), 31);
}

TEST_F(TextBoxTest, RubyIsSpacedOverItsBaseAndNeverReadsAMissingGlyph) {
  TextBoxDefinition d = Def(1, 800, 400);  // 560 cells: room for a long ruby
  d.rubyOn = 1;
  d.rubySize = 12;
  d.rubyOffset = 14;
  TextBox* b = Make(d);
  ASSERT_NE(b, nullptr);
  // Two base characters under four ruby characters: step = 2 x 28 / 4 = 14, the first at
  // (28 - 12 - 28 + 14) / 2 = 1 from the base's left.
  ASSERT_EQ(PutTextBoxString(b, Sjis("\\{漢字|かんじ　}").c_str(), 1), 2);
  int32_t xs[4], y = 0;
  // Ruby sprites fill their slots from 0 in reading order, not under the cell of their base. The
  // full-width space at the end counts as a ruby character and gets a sprite too.
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(b->ruby[static_cast<size_t>(i)], nullptr);
    GetGlyphSpritePos(b->ruby[static_cast<size_t>(i)], &xs[i], &y);
  }
  EXPECT_EQ(xs[0], 100 + 1);
  EXPECT_EQ(xs[1] - xs[0], 14);
  EXPECT_EQ(xs[3] - xs[2], 14);
  EXPECT_EQ(y, 400 - 14);

  struct Case {
    std::string text;
    int count;
    int ruby;  // ruby sprites made
  } cases[] = {
      {Sjis("\\{|るび}"), 0, 0},                        // no base: no ruby, no crash
      {Sjis("\\{字|}"), 1, 0},                          // no ruby text: the base alone
      {"\\{ab|" + std::string(300, 'r') + "}", 2, 190},  // cut at 190 bytes
      {Sjis("\\{字|る"), -1, 0},                        // unterminated: the string stops
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text.substr(0, 12));
    ClearTextBox(b);
    EXPECT_EQ(PutTextBoxString(b, k.text.c_str(), 1), k.count);
    // The box has 560 ruby slots, so in the long case it is the cut at 190 bytes that ends the
    // ruby and not a lack of slots.
    int made = 0;
    for (GlyphSprite* s : b->ruby) made += s != nullptr ? 1 : 0;
    EXPECT_EQ(made, k.ruby);
  }
  // A box that stores codes without sprites has no base glyph to set ruby over.
  ClearTextBox(b);
  SetTextBoxFlags(b, kTextBoxNoSprites);
  // The base characters are still counted and their codes still stored; the ruby is skipped
  // without failing the string.
  EXPECT_EQ(PutTextBoxString(b, Sjis("\\{漢字|かんじ}").c_str(), 1), 2);
  for (GlyphSprite* s : b->ruby) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(CellCode(b, 0), Code("漢"));

  // A ruby size below 1 leaves ruby off.
  TextBox* plain = Make(Def(2));
  SetTextBoxRubyFont(plain, 0, 10);
  EXPECT_EQ(plain->rubyOn, 0);
}

TEST_F(TextBoxTest, RubySpritesStopWhenTheirSlotsAreFull) {
  TextBoxDefinition d = Def(1, 60, 28);  // 4 cells, so 4 ruby slots
  d.rubyOn = 1;
  d.rubySize = 12;
  TextBox* b = Make(d);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->cells, 4);
  // Ruby that finds no slot is dropped while the base is still written and counted, so the call
  // succeeds with 1 and four of the eight characters get sprites.
  EXPECT_EQ(PutTextBoxString(b, "\\{a|rrrrrrrr}", 1), 1);
  int made = 0;
  for (GlyphSprite* s : b->ruby) made += s != nullptr ? 1 : 0;
  EXPECT_EQ(made, 4);
}

TEST_F(TextBoxTest, PaddedNumbersAndBackspace) {
  TextBox* b = Make(Def(1));
  ASSERT_NE(b, nullptr);
  struct Case {
    int32_t value, width;
    // Nonzero writes full-width digits, zero single-byte ones. The sign takes one place of the
    // field either way: -7 in width 3 leaves two digits, and in width 1 it does not fit, so
    // nothing is written and the result is 0.
    int full;
    std::string cells;
    int result;
  } cases[] = {
      {7, 3, 1, Sjis("００７"), 3},
      {-7, 3, 1, Sjis("－０７"), 3},
      {-7, 1, 1, "", 0},
      {1234, 3, 0, "", 0},  // wider than its field
      {5, 11, 0, "00000000005", 11},
      {0, 1, 0, "0", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.value << "," << k.width);
    ClearTextBox(b);
    EXPECT_EQ(PutTextBoxNumberPadded(b, k.value, k.width, k.full), k.result);
    EXPECT_EQ(Row(b, 0, static_cast<int32_t>(k.cells.size())), k.cells);
  }
  ClearTextBox(b);
  ASSERT_EQ(PutTextBoxString(b, Sjis("あaい").c_str(), 1), 3);
  // The characters stand at cells 0, 2 and 3 with the cursor at 5. Backspace has to find where the
  // last one starts, so the cursor goes to 3 and then to 2.
  TextBoxBackspace(b);
  EXPECT_EQ(b->cursor, 3) << "a double-byte character goes whole";
  EXPECT_EQ(b->glyphs[3], nullptr);
  TextBoxBackspace(b);
  EXPECT_EQ(b->cursor, 2) << "a single byte is one cell";
  EXPECT_EQ(b->text[2], 0);
  EXPECT_NE(b->glyphs[0], nullptr);
  // Each backspace also takes its sprite out of the reveal list, so that the list does not keep a
  // sprite the box has given up.
  EXPECT_EQ(b->reveal.glyphCount, 1);
}

TEST_F(TextBoxTest, CentringMovesTheFirstRowAndStopsAtAnEmptyRow) {
  TextBoxDefinition d = Def(1);
  // Both centrings are asked for, so the changed x and the unchanged y below tell which of them
  // took effect.
  d.flags = kTextBoxCentreRows | kTextBoxCentreBlock;
  TextBox* b = Make(d);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(PutTextBoxString(b, Sjis("あい").c_str(), 1), 2);
  int32_t x = 0, y = 0;
  GetGlyphSpritePos(b->glyphs[0], &x, &y);
  // Text width (2 x 14) + 28 = 56: dx = (800 - 56) / 2.
  EXPECT_EQ(x, 100 + 372);
  EXPECT_EQ(y, 400) << "the empty second row ends the layout before the block centring";
}

TEST_F(TextBoxTest, RevealParametersFollowTheModeAndSpeed) {
  struct Case {
    int32_t mode, speed, step, tick, fade;
  } cases[] = {
      {0, 0, 0, 0, 0},  {0, 50, 50, 20, 5}, {0, 95, 5, 10, 2}, {1, 50, 3, 2, 2},
      {2, 0, 3, 6, 1},  {3, 95, 1, 6, 1},   {7, 50, 9, 9, 9},  // mode 7 keeps what it had
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << k.mode << " speed " << k.speed);
    // Writing the whole word puts the mode in its bits and clears the other configuration flags.
    GetSystemSettings().configFlags = static_cast<uint32_t>(k.mode) << kConfigRevealPresetShift;
    GetSystemSettings().revealSpeed = k.speed;
    TextReveal r;
    // The 9s are marks: a mode that sets its parameters overwrites them, and mode 7 must leave
    // them standing.
    r.step = r.tick = r.fade = 9;
    ChooseTextRevealParameters(&r);
    EXPECT_EQ(r.step, k.step);
    EXPECT_EQ(r.tick, k.tick);
    EXPECT_EQ(r.fade, k.fade);
  }
}

TEST_F(TextBoxTest, ARevealFadesEachGlyphToTheBoxAlphaOnItsSchedule) {
  GetSystemSettings().configFlags = 0;
  GetSystemSettings().revealSpeed = 50;  // step 50, tick 20, fade 5
  TextBox* b = Make(Def(1));
  ASSERT_NE(b, nullptr);
  ClearTextBox(b);
  SetTextBoxAlpha(b, 128);
  ASSERT_EQ(PutTextBoxString(b, Sjis("あい").c_str(), 1), 2);
  StartTextReveal(b);
  EXPECT_EQ(b->glyphs[0]->alphas, 0u);
  EXPECT_EQ(IsTextRevealRunning(), 1);
  std::vector<uint32_t> first, second;
  // The limit of 12 frames keeps a reveal that does not end from hanging the test. This one ends
  // after 9 updates.
  for (int frame = 0; frame < 12 && IsTextRevealRunning(); ++frame) {
    UpdateTextReveals();
    first.push_back(b->glyphs[0]->alphas & 0xFF);
    second.push_back(b->glyphs[2]->alphas & 0xFF);
  }
  // The fade rises by fifths of the box alpha, rounded to the nearest: 128 / 5 = 25.6 gives 26,
  // 51.2 gives 51, 76.8 gives 77. The frame in which a glyph starts still shows 0.
  EXPECT_EQ(first, (std::vector<uint32_t>{0, 26, 51, 77, 102, 128, 128, 128, 128}));
  // The second starts once elapsed reaches 50 (the third frame's clock is 40, the fourth 60).
  EXPECT_EQ(second, (std::vector<uint32_t>{0, 0, 0, 0, 26, 51, 77, 102, 128}));
  EXPECT_EQ(IsTextRevealRunning(), 0);

  // More text continues the schedule and reveals only the new characters.
  ASSERT_EQ(PutTextBoxString(b, Sjis("う").c_str(), 1), 1);
  StartTextReveal(b);
  // Glyphs that were already revealed keep their alpha when the reveal is started again.
  EXPECT_EQ(b->glyphs[0]->alphas & 0xFF, 128u);
  EXPECT_EQ(b->glyphs[4]->alphas, 0u);
  FinishAllTextReveals();
  EXPECT_EQ(b->glyphs[4]->alphas & 0xFF, 128u);
  EXPECT_EQ(IsTextRevealRunning(), 0);

  // Overwriting the second glyph: the third's sprite takes the second's entry.
  SetTextBoxCursor(b, 2, 0);
  ASSERT_EQ(PutTextBoxString(b, Sjis("え").c_str(), 1), 1);
  // One entry leaves and one is added, so the count stays 3. The new sprite goes to the end, so
  // the entries follow the order of writing and not that of the cells.
  EXPECT_EQ(b->reveal.glyphCount, 3);
  EXPECT_EQ(b->reveal.glyphs[1].sprite, b->glyphs[4]);
  EXPECT_EQ(b->reveal.glyphs[2].sprite, b->glyphs[2]);
}

TEST_F(TextBoxTest, InstantTextRevealsInTwoStepsAtFullAlpha) {
  GetSystemSettings().configFlags = 0;
  GetSystemSettings().revealSpeed = 0;
  TextBox* b = Make(Def(1));
  ClearTextBox(b);
  SetTextBoxAlpha(b, 100);
  ASSERT_EQ(PutTextBoxString(b, Sjis("あいう").c_str(), 1), 3);
  StartTextReveal(b);
  // Speed 0 gives a step, tick and fade of 0, yet the reveal still counts as running after this
  // first update and ends with the second.
  UpdateTextReveals();
  EXPECT_EQ(IsTextRevealRunning(), 1);
  UpdateTextReveals();
  EXPECT_EQ(IsTextRevealRunning(), 0);
  EXPECT_EQ(b->glyphs[4]->alphas, 0xFFFFFFFFu) << "no fade: 255 whatever the box alpha";
}

TEST_F(TextBoxTest, ARepeatingRevealRestartsSixtyFramesAfterItEnds) {
  GetSystemSettings().configFlags = 2u << kConfigRevealPresetShift;  // mode 2
  TextBoxDefinition d = Def(1);
  d.flags = kTextBoxRepeatReveal;
  TextBox* b = Make(d);
  ClearTextBox(b);
  ASSERT_EQ(PutTextBoxString(b, Sjis("あ").c_str(), 1), 1);
  EXPECT_EQ(IsTextRevealRunning(), 1) << "a complete string starts it";
  UpdateTextReveals();
  UpdateTextReveals();
  UpdateTextReveals();
  EXPECT_EQ(b->glyphs[0]->alphas, 0xFFFFFFFFu);
  // The pause between two rounds counts as running, so code that waits for IsTextRevealRunning to
  // reach 0 would not get past a repeating box by updates alone.
  for (int i = 0; i < 60; ++i) {
    UpdateTextReveals();
    EXPECT_EQ(IsTextRevealRunning(), 1);
  }
  EXPECT_EQ(b->glyphs[0]->alphas, 0u) << "played again from the start";
}

}  // namespace
}  // namespace kirto
