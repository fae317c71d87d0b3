// Text snapshots and the backlog's text renderer: what a snapshot copies, how one read back
// is checked, and how a backlog line lays out its name, text and ruby.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/byte_io.h"
#include "platform/encoding.h"
#include "text/atlas_fixture.h"
#include "text/glyph_atlas.h"
#include "text/text_box.h"
#include "text/text_renderer.h"
#include "text/text_snapshot.h"

namespace kirto {
namespace {

using testtext::AtlasTest;

// Literals in these tests are UTF-8, while the boxes and renderers work on CP932 bytes, in which a
// kanji or kana takes two bytes and so two half cells. A failed conversion is reported with the
// text but does not stop the test; whatever is in out is still returned.
std::string Sjis(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(platform::Utf8ToCp932(utf8, out)) << utf8;
  return out;
}

// The pointer borrows the string's buffer. A temporary, as in Bytes("ab"), lives to the end of the
// full call expression, so it can be an argument, but the result must not be kept in a variable.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Sets up the atlas and the text system for each test and keeps hold of the renderers that the
// tests create. The box and the style share the pitch of 28, so a half cell is 14 pixels in both
// and positions can be compared between them.
class TextSnapshotTest : public AtlasTest {
 protected:
  void SetUp() override {
    AtlasTest::SetUp();
    InitTextSystem();
  }
  // Undoes SetUp in reverse: the renderers go while the text system still runs, and the atlas goes
  // last.
  void TearDown() override {
    for (TextRenderer* r : renderers_) FreeTextRenderer(r);
    ShutdownTextSystem();
    AtlasTest::TearDown();
  }

  // A box of 56 columns and 3 rows at (100, 400), pitch 28, ruby 12 px at offset 14.
  TextBox* MakeBox(int32_t id) {
    // 800 pixels hold 28 whole cells of 28, which makes 56 half-cell columns, and 120 pixels hold
    // 3 rows of 40. That gives 168 cells, the number the lengths and sizes below build on.
    TextBoxDefinition d;
    d.id = id;
    d.x = 100;
    d.y = 400;
    d.width = 800;
    d.height = 120;
    d.size = d.pitch = 28;
    d.linePitch = 40;
    d.rubyOn = 1;
    d.rubySize = 12;
    d.rubyOffset = 14;
    for (uint32_t& c : d.textColours) c = 0xFFFFFF;
    // A box that gets another id than the one asked for comes back as null, so callers assert on
    // the pointer before they use it.
    return AddTextBox(d, 0) == id ? FindTextBox(id) : nullptr;
  }

  // The three colours differ so that a glyph drawn in the wrong one can be told. The position is
  // left at its default; tests that need an origin set x and y themselves.
  static TextLineStyle Style() {
    TextLineStyle s;
    s.nameColour = 0xFF0000;
    s.textColour = 0x00FF00;
    s.rubyColour = 0x0000FF;
    s.namePitch = s.textPitch = 28;
    s.nameLinePitch = s.textLinePitch = 40;
    s.width = 900;
    s.height = 400;
    s.nameSize = s.textSize = 28;
    return s;
  }
  // A renderer that was created is noted for TearDown, so tests don't free it themselves. Null is
  // passed on unrecorded for the caller to assert on.
  TextRenderer* Renderer(const TextLineStyle& style) {
    TextRenderer* r = CreateTextRenderer(style, 0);
    if (r != nullptr) renderers_.push_back(r);
    return r;
  }
  // Slots count half cells, not characters: a double-byte glyph takes two and its sprite stands in
  // the first. An empty slot fails the expectation with its number and yields 0.
  static int32_t X(const TextRenderer* r, int slot) {
    int32_t x = 0, y = 0;
    EXPECT_TRUE(GetGlyphSpritePos(r->slots[static_cast<size_t>(slot)], &x, &y)) << slot;
    return x;
  }
  static int32_t Y(const TextRenderer* r, int slot) {
    int32_t x = 0, y = 0;
    EXPECT_TRUE(GetGlyphSpritePos(r->slots[static_cast<size_t>(slot)], &x, &y)) << slot;
    return y;
  }

  // Renderers to free at the end of the test. A test may clear one of them, but must not free it,
  // or TearDown would free it a second time.
  std::vector<TextRenderer*> renderers_;
};

TEST_F(TextSnapshotTest, AFromMarkSnapshotHoldsOnlyTheLatestMessageAndAWholeOneEveryCell) {
  TextBox* b = MakeBox(1);
  ASSERT_NE(b, nullptr);
  ASSERT_GT(PutTextBoxString(b, "first ", 0), 0);
  // The mark falls between the two strings, at cell 6, so "second" fills cells 6 to 11 and leaves
  // the cursor at 12.
  MarkTextBoxStart(b);
  ASSERT_GT(PutTextBoxString(b, "second", 0), 0);

  TextSnapshot s;
  ASSERT_TRUE(SnapshotTextBox(1, &s, 1));
  ASSERT_EQ(s.size(), static_cast<size_t>(b->cells) + 28);  // no ruby: cells + 28
  TextSnapshotView v;
  ASSERT_TRUE(ReadTextSnapshot(s.data(), s.size(), &v));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.text), v.length), "second");
  EXPECT_EQ(v.id, 1);
  // The cursor counts from the start of the box even when the text starts at the mark: 6 + 6 = 12.
  EXPECT_EQ(v.cursor, 12);
  EXPECT_EQ(v.columns, 56);
  EXPECT_EQ(v.ruby, nullptr);

  // The last argument chooses between the text from the mark (1) and the whole box (0). The view
  // points into the snapshot's bytes, so it has to be read again once s is refilled.
  ASSERT_TRUE(SnapshotTextBox(1, &s, 0));
  ASSERT_TRUE(ReadTextSnapshot(s.data(), s.size(), &v));
  EXPECT_EQ(v.length, static_cast<size_t>(b->cells));
  EXPECT_EQ(std::memcmp(v.text, "first second", 12), 0);

  // No box has the id 2, so there is nothing to copy.
  EXPECT_FALSE(SnapshotTextBox(2, &s, 0));
}

TEST_F(TextSnapshotTest, TheLengthIsHeldToTheBoxWhateverTheCursorAndMark) {
  TextBox* b = MakeBox(1);
  ASSERT_NE(b, nullptr);
  ASSERT_GT(PutTextBoxString(b, "abc", 0), 0);
  // Mark and cursor are both held to 0..168 before they are subtracted. So 3 - 2 gives 1, a cursor
  // before the mark gives 0, both past the end give 0, a mark of -4 counts as 0 and gives 3, and a
  // cursor of 1000 counts as 168, which gives 168 - 160 = 8.
  struct Case {
    int32_t mark, cursor;
    size_t length;
  } cases[] = {{2, 3, 1}, {3, 1, 0}, {b->cells + 5, b->cells + 9, 0}, {-4, 3, 3}, {160, 1000, 8}};
  for (const Case& c : cases) {
    // The fields are written straight into the box, so the pairs need not be ones that printing
    // could produce.
    b->startMark = c.mark;
    b->cursor = c.cursor;
    TextSnapshot s;
    ASSERT_TRUE(SnapshotTextBox(1, &s, 1));
    TextSnapshotView v;
    ASSERT_TRUE(ReadTextSnapshot(s.data(), s.size(), &v));
    EXPECT_EQ(v.length, c.length) << c.mark << " " << c.cursor;
  }
}

TEST_F(TextSnapshotTest, RubyEntriesStandInHundredthsOfAHalfCellFromTheFirstGlyph) {
  TextBox* b = MakeBox(1);
  ASSERT_NE(b, nullptr);
  // "ab" at 100 and 114, the base at 128 and 156; three ruby glyphs 18 apart from 131.
  ASSERT_GT(PutTextBoxString(b, ("ab" + Sjis("\\{漢字|かんじ}")).c_str(), 1), 0);
  TextSnapshot s;
  ASSERT_TRUE(SnapshotTextBox(1, &s, 0));
  // After the 28-byte header and the 168 cells comes a 16-byte ruby head, then 24 bytes an entry.
  // The size has room for one entry more than the three counted: 28 + 168 + 16 + 4 x 24 = 308.
  ASSERT_EQ(s.size(), static_cast<size_t>(b->cells) + 68 + 24 * 3);
  TextSnapshotView v;
  ASSERT_TRUE(ReadTextSnapshot(s.data(), s.size(), &v));
  ASSERT_NE(v.ruby, nullptr);
  // The view's ruby pointer leads into the snapshot itself, right after the cells, so s must
  // outlive v.
  EXPECT_EQ(v.ruby - s.data(), b->cells + 28);
  EXPECT_EQ(LoadLe32(v.ruby), 3u);
  EXPECT_EQ(LoadLe32(v.ruby + 4), 12u);
  EXPECT_EQ(LoadLe32(v.ruby + 12), 14u);
  const std::string kana = Sjis("か");
  // The low 16 bits of an entry's first word hold the character as a double-byte pair.
  EXPECT_EQ(LoadLe32(v.ruby + 16) & 0xFFFF, static_cast<uint32_t>(SjisPair(kana.c_str())));
  // (131 + 6 - 100) x 100 / 14 and (149 + 6 - 100) x 100 / 14.
  EXPECT_EQ(static_cast<int32_t>(LoadLe32(v.ruby + 16 + 4)), 264);
  // The division truncates: 3700 / 14 is 264.28 and 5500 / 14 is 392.86, stored as 264 and 392.
  // The second entry starts 24 bytes after the first, hence 40.
  EXPECT_EQ(static_cast<int32_t>(LoadLe32(v.ruby + 40 + 4)), 392);
  EXPECT_EQ(LoadLe32(v.ruby + 16 + 8), 0xFFFFFFu);

  // Drawn again at pitch 28: the first ruby glyph walks from "a" to "b" (264 - 100) and
  // lands 14 x 1.64 - 6 right of it, one pixel left of where the box had it.
  TextRenderer* r = Renderer(Style());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(RenderBacklogText(r, 0, nullptr, static_cast<int32_t>(v.length), v.text, v.ruby, v.rubySize, nullptr,
                              v.columns),
            28);
  // a, b, 漢 (2 slots), 字 (2 slots), then the ruby.
  ASSERT_EQ(r->glyphCount, 6);
  // "b" stands at 14, and 1.64 x 14 = 22.96 is cut to 22, so the sprite lands at 30, where the box
  // had it at 131 - 100 = 31.
  EXPECT_EQ(X(r, 6), 14 + 22 - 6);
  EXPECT_EQ(Y(r, 6), -14);
  ASSERT_NE(r->slots[10], nullptr);  // the third ruby glyph, double-byte like the others
  // The ruby glyphs start in slots 6, 8 and 10, right after the six text slots, so 12 is the first
  // one left empty.
  EXPECT_EQ(r->slots[12], nullptr);
}

TEST_F(TextSnapshotTest, ASnapshotReadBackIsRefusedWhenItsPartsDoNotFit) {
  TextBox* b = MakeBox(1);
  ASSERT_NE(b, nullptr);
  ASSERT_GT(PutTextBoxString(b, Sjis("\\{漢|かん}").c_str(), 1), 0);
  TextSnapshot good;
  ASSERT_TRUE(SnapshotTextBox(1, &good, 0));
  // The word at 20 holds the ruby section's offset from the start of the snapshot. The cases also
  // use the words at 8 (text offset), 12 (text length) and 24 (columns).
  const size_t ruby_at = LoadLe32(good.data() + 20);
  struct Case {
    const char* what;
    size_t offset;  // the word changed, or the size cut when value is 0
    uint32_t value;
    // A non-zero cut shortens the copy; otherwise the word at offset is overwritten, which is how
    // "no columns" can store a 0. The last case keeps one byte less than the 16-byte ruby head and
    // its two 24-byte entries need.
    size_t cut;
  } cases[] = {
      {"text length past the end", 12, 0x7FFFFFF0u, 0},
      {"text length wrapping 32 bits", 12, 0xFFFFFFFFu, 0},
      {"text offset inside the header", 8, 4, 0},
      {"ruby section past the end", 20, static_cast<uint32_t>(good.size() - 8), 0},
      {"ruby count past the end", ruby_at, 4, 0},
      {"ruby count huge", ruby_at, 0xFFFFFFFFu, 0},
      {"no columns", 24, 0, 0},
      {"negative columns", 24, 0xFFFFFFFFu, 0},
      {"cut inside the header", 0, 0, 20},
      {"cut inside the ruby entries", 0, 0, ruby_at + 16 + 48 - 1},
  };
  TextSnapshotView v;
  // The undamaged snapshot has to read back first, or the refusals below would prove nothing.
  ASSERT_TRUE(ReadTextSnapshot(good.data(), good.size(), &v));
  for (const Case& c : cases) {
    // Starting from a new copy keeps the damage of one case out of the next.
    TextSnapshot bad = good;
    if (c.cut != 0) {
      bad.resize(c.cut);
    } else {
      StoreLe32(bad.data() + c.offset, c.value);
    }
    EXPECT_FALSE(ReadTextSnapshot(bad.data(), bad.size(), &v)) << c.what;
  }
  EXPECT_FALSE(ReadTextSnapshot(nullptr, 0, &v));
}

TEST_F(TextSnapshotTest, TheNameLeadsTheLineAsItsFlagsPlaceIt) {
  const std::string name = "AB";
  const std::string text = "xy";
  struct Case {
    const char* what;
    // The low bits of a flag word carry a number beside the flags: 200 is the width to centre in,
    // 300 the column where the text starts.
    uint32_t name_flags, text_flags;
    std::string name;
    // Slots taken by the name, which is also the index of the first text glyph. Brackets are
    // double-byte, so "AB" in brackets takes 2 + 2 + 2 = 6 slots and the text starts at 6 x 14 =
    // 84.
    int32_t name_slots, first_text_x, first_text_y;
  } cases[] = {
      {"text after the name", 0, 0, name, 2, 28, 0},
      {"bracketed", kNameBracketed, 0, name, 6, 84, 0},
      {"centred in 200", kNameCentred | 200, 0, name, 2, 114, 0},  // from 100 - 1 x 14, then 28
      {"text below", kNameTextBelow, 0, name, 2, 0, 40},
      {"text at column 300", 0, 300, name, 2, 300, 0},
      {"no name", 0, 0, "", 0, 0, 0},
      {"no name takes its line", kNameLineAlways, 0, "", 0, 0, 40},
      {"no name, indented", 0, kTextIndentWithoutName, "", 0, 28, 0},
      {"text at its offsets", 0, kTextAtOffset, name, 2, 5 + 7, 30 + 9},
  };
  for (const Case& c : cases) {
    TextLineStyle s = Style();
    s.x = 5;
    s.y = 30;
    // The offsets are set in all the cases but count only with kTextAtOffset; elsewhere a 7 or 9
    // in the result would show that they leaked in.
    s.textXOffset = 7;
    s.textYOffset = 9;
    s.nameFlags = c.name_flags;
    s.textFlags = c.text_flags;
    TextRenderer* r = Renderer(s);
    ASSERT_NE(r, nullptr);
    const int32_t height = RenderBacklogText(r, static_cast<int32_t>(c.name.size()), Bytes(c.name),
                                             static_cast<int32_t>(text.size()), Bytes(text), nullptr, 0, nullptr, 56);
    EXPECT_EQ(r->nameCount, c.name_slots) << c.what;
    ASSERT_NE(r->slots[static_cast<size_t>(c.name_slots)], nullptr) << c.what;
    // The offset case spells out its whole position, so it gets no base. Column 300 still counts
    // from x = 5, which the expectation adds back: 300 + 5 = 305.
    const int32_t base_x = (c.text_flags & kTextAtOffset) || c.text_flags == 300 ? 0 : 5;
    const int32_t base_y = (c.text_flags & kTextAtOffset) ? 0 : 30;
    EXPECT_EQ(X(r, c.name_slots), base_x + c.first_text_x + (c.text_flags == 300 ? 5 : 0)) << c.what;
    EXPECT_EQ(Y(r, c.name_slots), base_y + c.first_text_y) << c.what;
    // The height runs from the renderer's y of 30 to the bottom of the text row. With the text
    // below the name, Y is 70 and the height 28 + 70 - 30 = 68.
    EXPECT_EQ(height, 28 + Y(r, c.name_slots) - 30) << c.what;
  }
}

TEST_F(TextSnapshotTest, KeptRowsBreakWhereTheSourceBoxBrokeThem) {
  TextBox* b = MakeBox(1);
  ASSERT_NE(b, nullptr);
  ASSERT_GT(PutTextBoxString(b, "abcd", 0), 0);
  // The new line moves on to cell 56 and leaves cells 4 to 55 zero, so "ef" is stored a full row
  // after "abcd".
  TextBoxNewLine(b);
  ASSERT_GT(PutTextBoxString(b, "ef", 0), 0);
  TextSnapshot s;
  ASSERT_TRUE(SnapshotTextBox(1, &s, 0));
  TextSnapshotView v;
  ASSERT_TRUE(ReadTextSnapshot(s.data(), s.size(), &v));

  TextLineStyle style = Style();
  style.width = 2000;  // wide enough that only the columns end a row
  style.textFlags = kTextKeepRows;
  TextRenderer* r = Renderer(style);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(RenderBacklogText(r, 0, nullptr, static_cast<int32_t>(v.length), v.text, nullptr, 0, nullptr, v.columns),
            28 + 40);
  // Zero cells take no slot: "e" comes from cell 56 but stands in slot 4. The empty third row adds
  // nothing to the height either.
  ASSERT_EQ(r->glyphCount, 6);
  EXPECT_EQ(Y(r, 3), 0);
  EXPECT_EQ(X(r, 4), 0);
  EXPECT_EQ(Y(r, 4), 40);

  // Without the flag the zero cells are skipped and the line runs on.
  style.textFlags = 0;
  // A second renderer is needed because r keeps the flags it was created with, as the last check
  // of this test relies on.
  TextRenderer* flat = Renderer(style);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(RenderBacklogText(flat, 0, nullptr, static_cast<int32_t>(v.length), v.text, nullptr, 0, nullptr, 0), 28);
  // "e" follows the four half cells of "abcd" directly: 4 x 14 = 56.
  EXPECT_EQ(X(flat, 4), 56);
  // Kept rows need the source's columns.
  EXPECT_EQ(RenderBacklogText(r, 0, nullptr, 2, Bytes("ab"), nullptr, 0, nullptr, 0), 0);
}

TEST_F(TextSnapshotTest, RubyFromALargeSnapshotStopsBeforeTheEndMark) {
  // A section of 600 entries, as a slot file may hold, after a short text.
  std::vector<uint8_t> section(16 + 24 * 600, 0);
  StoreLe32(section.data(), 600);
  StoreLe32(section.data() + 4, 12);
  // A single-byte character takes one slot, so the ruby fills the slots one at a time up to the
  // limit.
  for (size_t e = 0; e < 600; ++e) section[16 + 24 * e] = 'r';
  TextLineStyle style = Style();
  style.height = 28;  // one row: 64 cells, 64 + 128 + 1 slots
  TextRenderer* r = Renderer(style);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->capacity, 193);
  EXPECT_EQ(RenderBacklogText(r, 0, nullptr, 3, Bytes("abc"), section.data(), section.size(), nullptr, 56), 28);
  int sprites = 0;
  for (GlyphSprite* g : r->slots) sprites += g != nullptr;
  // 3 text glyphs and 188 of the 600 ruby glyphs fit; the last two of the 193 slots stay empty.
  EXPECT_EQ(sprites, 191);
  EXPECT_EQ(r->slots[191], nullptr);
  EXPECT_EQ(r->slots[192], nullptr);

  // A header whose count exceeds the section reads only the section's entries.
  uint8_t header[16] = {};
  // The separate header stands in for the section's own, whose count is left at 0 here, so ruby
  // can only appear if this count is used.
  StoreLe32(header, 1000000);
  StoreLe32(header + 4, 12);
  std::vector<uint8_t> small(16 + 24 * 2, 0);
  small[16] = small[40] = 'r';
  EXPECT_EQ(RenderBacklogText(r, 0, nullptr, 3, Bytes("abc"), small.data(), small.size(), header, 56), 28);
  sprites = 0;
  for (GlyphSprite* g : r->slots) sprites += g != nullptr;
  // 3 text glyphs and the 2 entries that the section holds. The 191 sprites of the first drawing
  // are gone, so drawing again replaces the old glyphs.
  EXPECT_EQ(sprites, 5);
}

TEST_F(TextSnapshotTest, MovingAndRecolouringReachEveryGlyphAndClearingFreesThem) {
  TextLineStyle style = Style();
  style.nameFlags = kNameBracketed;
  TextRenderer* r = Renderer(style);
  ASSERT_NE(r, nullptr);
  const std::string text = Sjis("本文");
  ASSERT_GT(RenderBacklogText(r, 1, Bytes("N"), static_cast<int32_t>(text.size()), Bytes(text), nullptr, 0, nullptr, 56),
            0);
  // The opening bracket takes slots 0 and 1, "N" slot 2 and the closing bracket 3 and 4; the two
  // kanji follow in 5 and 7.
  ASSERT_EQ(r->nameCount, 5);
  ASSERT_EQ(r->glyphCount, 9);
  MoveTextRendererTo(r, 50, 60);
  // Slot 7 lies 7 x 14 = 98 right of the renderer's new x.
  EXPECT_EQ(X(r, 7), 50 + 98);
  EXPECT_EQ(Y(r, 7), 60);
  MoveTextRendererBy(r, -10, 5);
  EXPECT_EQ(r->x, 40);
  EXPECT_EQ(Y(r, 0), 65);
  SetTextRendererColors(r, 0x111111, 0x222222);
  uint32_t colours[4] = {};
  // Slot 3 is the closing bracket, which takes the name's colour along with the name. The mask
  // leaves the top byte out of the comparison.
  ASSERT_TRUE(GetGlyphSpriteColors(r->slots[3], colours));
  EXPECT_EQ(colours[3] & 0xFFFFFF, 0x111111u);
  ASSERT_TRUE(GetGlyphSpriteColors(r->slots[5], colours));
  EXPECT_EQ(colours[0] & 0xFFFFFF, 0x222222u);
  ClearTextRenderer(r);
  EXPECT_EQ(r->inUse, 0);
  // Clearing empties the slots but leaves the renderer itself allocated, for TearDown to free.
  for (GlyphSprite* g : r->slots) EXPECT_EQ(g, nullptr);

  TextLineStyle bad = Style();
  // A style with a pitch of 0 gets no renderer.
  bad.textPitch = 0;
  EXPECT_EQ(CreateTextRenderer(bad, 0), nullptr);
}

}  // namespace
}  // namespace kirto
