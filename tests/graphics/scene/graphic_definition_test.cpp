/*
 * Checks how graphic definitions are parsed from text, read from graphic.bin records and kept in
 * one table in memory. The text tests go through Parse and touch neither the table nor the game
 * folder. The table is global, so DefinitionTest opens it in a fresh game folder before a test and
 * frees it afterwards. A lookup ignores case: it finds records that were loaded or added, and
 * otherwise reads the .def text of that name from the graph folder and keeps it.
 */
#include "graphics/scene/graphic_definition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture/graphic_defs.h"
#include "graphics/scene/graphics_harness.h"

namespace kirto {
namespace {

using graphics_testing::GraphicsTest;

// Without `ok` a failed parse is reported here together with its text; with `ok` the result is
// left to the caller to judge.
GraphicDefinition Parse(const std::string& text, int* ok = nullptr) {
  GraphicDefinition d;
  int r = ParseGraphicDefinition(text.c_str(), &d);
  if (ok) *ok = r;
  EXPECT_TRUE(ok || r == 1) << text;
  return d;
}

TEST(DefinitionText, KeywordsFillTheirFields) {
  // Of two lines with one keyword the later wins: type is first 3, then Character makes it 7.
  // Numbers may be decimal, hexadecimal (0x10 is 16) or binary (b11111111 is 255), and lines may
  // end in \r\n.
  GraphicDefinition d = Parse(
      "src = bg01.epa\n"
      "type = 3\r\ntype = Character\n"
      "xpos = -12.5\nypos=0x10\nalpha = b11111111\n"
      "scale = 150\n"
      "zoomcenter = 512\n"
      "layer = l_add\nsamplingmode = point\n"
      "blend = part.epa, b_multi, 10, 20, 0, 0, 0, 0\n"
      "filepos = 1, 2, 3, 4\nclip = 5, 6, 7, 8\n"
      "raster = 1.5, 2.5, 3\n"
      "name = \"a b\"\nthumb = t.epa\nmapmode = eraseborder\n"
      "; comment line\nlabel = ignored\nunknown words here\n");
  EXPECT_STREQ(d.source.data(), "bg01.epa");
  EXPECT_EQ(d.type, 7);
  EXPECT_FLOAT_EQ(d.xPos, -12.5f);
  EXPECT_FLOAT_EQ(d.yPos, 16.0f);
  EXPECT_EQ(d.alpha, 255);
  EXPECT_FLOAT_EQ(d.scale, 150.0f);
  EXPECT_FLOAT_EQ(d.zoomCenterX, 512.0f);
  // l_add gives 5 and the sampling mode after it adds the bits above, so the result depends on the
  // order of the two lines.
  EXPECT_EQ(d.layer, 5 | 0x3000000);
  EXPECT_EQ(d.blendCount, 1);
  EXPECT_STREQ(d.blend[0].file.data(), "part.epa");
  EXPECT_EQ(d.blend[0].used, 0);
  // The mode word counts as a value: b_multi becomes values[0] = 1 and six numbers follow it.
  EXPECT_EQ(d.blend[0].valueCount, 7);
  EXPECT_EQ(d.blend[0].values[0], 1);
  EXPECT_EQ(d.blend[0].values[1], 10);
  EXPECT_EQ(d.blend[0].values[2], 20);
  EXPECT_EQ(d.filePos, (std::array<int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(d.clip, (std::array<int32_t, 4>{5, 6, 7, 8}));
  EXPECT_EQ(d.raster3, 3);
  EXPECT_STREQ(d.altName.data(), "a b");
  EXPECT_EQ(d.mapMode, 4);
  // Compared as a whole, so a stray bit fails too. zoomcenter had only one number: its x is
  // stored, but kDefHasZoomCenter stays clear.
  EXPECT_EQ(d.presence, kDefHasXPos | kDefHasYPos | kDefHasAlpha | kDefHasScale | kDefHasFilePos | kDefHasClip |
                            kDefHasRaster | kDefHasMapMode);

  d = Parse("scale = 150, 80\nzoomcenter = 1, 2\nsamplingmode = point\nlayer = l_add\n");
  EXPECT_FLOAT_EQ(d.scaleY, 80.0f);
  EXPECT_EQ(d.layer, 5);  // the later "layer" overwrites the sampler bits
  EXPECT_EQ(d.presence, kDefHasScale | kDefHasScaleY | kDefHasZoomCenter);
}

TEST(DefinitionText, EntriesPointsAndLimits) {
  std::string text;
  for (int i = 0; i < 11; i++) text += "anime = a" + std::to_string(i) + ".anm, " + std::to_string(i) + ", 2\n";
  for (int i = 0; i < 44; i++) text += "vertex = 0,0,1, 10,0,2, 0,10,3, 10,10," + std::to_string(i) + "\n";
  text += "child = " + std::string(60, 'c') + ", 1,2,3,4,5,6,7,8,9,10,11,12\n";
  text += "src = " + std::string(100, 's') + "\n";
  GraphicDefinition d = Parse(text);
  EXPECT_EQ(d.animeCount, 10);  // the eleventh line is ignored
  EXPECT_STREQ(d.anime[9].file.data(), "a9.anm");
  EXPECT_EQ(d.anime[9].used, 1);
  EXPECT_EQ(d.anime[9].valueCount, 2);
  EXPECT_EQ(d.geometry, kDefGeometryVertex);
  EXPECT_EQ(d.pointCount, kVertexQuads);  // the record holds 42 quads
  EXPECT_EQ(d.points[0], 0);
  EXPECT_EQ(d.points[2], 10);   // x1
  EXPECT_EQ(d.points[8], 1);    // the colours follow the corners
  // Each quad takes 12 numbers, four x, y pairs and then four colours, although the text gives
  // each colour right after its corner. The last colour of quad 41, the last one kept, is at 41 *
  // 12 + 11 = 503.
  EXPECT_EQ(d.points[41 * 12 + 11], 41);
  EXPECT_EQ(d.childCount, 1);
  EXPECT_EQ(std::strlen(d.child[0].file.data()), 34u);  // long tokens are cut to the field
  EXPECT_EQ(d.child[0].valueCount, 10);
  EXPECT_EQ(std::strlen(d.source.data()), 31u);

  d = Parse("polygonmask = 3, 1, 2, 3, 4, 5\n");
  EXPECT_EQ(d.geometry, kDefGeometryPolygonMask);
  // The first number is kept apart from the points, which leaves the pairs (1, 2) and (3, 4) and a
  // 5 without a partner.
  EXPECT_EQ(d.polygonFirst, 3);
  EXPECT_EQ(d.pointCount, 2);  // the odd value ends the pairs
  EXPECT_EQ(d.points[3], 4);
  std::string many = "polygonmask = 1";
  for (int i = 0; i < 300; i++) many += ", " + std::to_string(i) + ", " + std::to_string(i);
  d = Parse(many + "\n");
  EXPECT_EQ(d.pointCount, kPolygonMaskPairs);
}

TEST(DefinitionText, BadValuesFailTheWholeText) {
  // A known keyword needs its equals sign and its required values. Unlike zoomcenter and raster
  // below, scale also fails on a bad second value.
  for (const char* text : {"alpha = abc\n", "xpos 12\n", "filepos = 1, 2, 3\n", "clip = 1, x, 3, 4\n",
                           "scale = 1, abc\n", "vertex = 1,2,3\n", "type =\n", "raster = q\n"}) {
    int ok = -1;
    Parse(text, &ok);
    EXPECT_EQ(ok, 0) << text;
  }
  // Optional items that are bad only end their value.
  int ok = -1;
  GraphicDefinition d = Parse("zoomcenter = 1, q\nraster = 1, 2, q\nunknownkey 5\n", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(d.presence & (kDefHasZoomCenter | kDefHasRaster), 0u);
}

class DefinitionTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    InitGraphicDefinitions();
  }
  void TearDown() override {
    // Freed before the base class runs, because its tear-down starts and stops the graphic
    // manager, which loads definitions itself.
    FreeGraphicDefinitions();
    GraphicsTest::TearDown();
  }
};

TEST_F(DefinitionTest, GraphicBinRecordsAreFoundWithoutFiles) {
  using namespace fixture::def_offset;
  fixture::DefinitionRecord bg = fixture::NamedDefinition("BG01", "bg01.epa");
  bg.Int(kType, 1).Float(kXPos, 12.5f).Int(kAlpha, 200).Int(kBlendCount, 1);
  bg.Text(kBlend + kEntryFile, "over.epa", 35).Int(kBlend + kEntryCount, 7).Int(kBlend + kEntryValues, 9);
  // 32 letters fill the name and source fields completely and leave no room for a terminator.
  fixture::DefinitionRecord full = fixture::NamedDefinition(std::string(32, 'N'), std::string(32, 'S'));
  std::vector<uint8_t> file = fixture::WriteGraphicBin({bg, full});
  ASSERT_TRUE(LoadGraphicDefinitionFile(file));
  EXPECT_EQ(GraphicDefinitionCount(), 2u);
  EXPECT_EQ(GraphicDefinitionCapacity(), 1024u);
  GraphicDefinition d;
  ASSERT_TRUE(FindGraphicDefinition("Bg01", &d));
  EXPECT_STREQ(d.source.data(), "bg01.epa");
  EXPECT_EQ(d.type, 1);
  EXPECT_FLOAT_EQ(d.xPos, 12.5f);
  EXPECT_EQ(d.alpha, 200);
  EXPECT_STREQ(d.blend[0].file.data(), "over.epa");
  EXPECT_EQ(d.blend[0].values[0], 9);
  // Fields filled to their last byte are cut in memory, never read past.
  ASSERT_TRUE(FindGraphicDefinition(std::string(31, 'n').c_str(), &d));
  EXPECT_EQ(std::strlen(d.source.data()), 31u);
  EXPECT_FALSE(FindGraphicDefinition("bg01", nullptr));

  // Record form: what the player writes, it reads back.
  std::array<uint8_t, kGraphicDefinitionBytes> bytes{};
  WriteGraphicDefinitionRecord(d, bytes);
  GraphicDefinition back;
  ReadGraphicDefinitionRecord(bytes, &back);
  std::array<uint8_t, kGraphicDefinitionBytes> again{};
  WriteGraphicDefinitionRecord(back, again);
  EXPECT_EQ(bytes, again);
  // A written byte may differ from the file only by being zero where the file has a value, as at
  // the cut 32nd letter of name and source.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), full.bytes().begin(),
                         [](uint8_t a, uint8_t b) { return a == b || (a == 0 && b != 0); }));
}

TEST_F(DefinitionTest, DamagedGraphicBinGivesAnEmptyTable) {
  std::vector<uint8_t> two = fixture::WriteGraphicBin({fixture::NamedDefinition("a", "a.epa")}, 2);
  EXPECT_FALSE(LoadGraphicDefinitionFile(two));
  EXPECT_EQ(GraphicDefinitionCount(), 0u);
  std::vector<uint8_t> negative = fixture::WriteGraphicBin({});
  // Bytes 12 to 15 hold the record count, lowest byte first, so FB FF FF FF is 0xFFFFFFFB.
  negative[12] = 0xFB;
  negative[13] = negative[14] = negative[15] = 0xFF;  // -5
  EXPECT_FALSE(LoadGraphicDefinitionFile(negative));
  EXPECT_FALSE(LoadGraphicDefinitionFile(std::vector<uint8_t>(10, 0xFF)));
  std::vector<uint8_t> cut = fixture::WriteGraphicBin({fixture::NamedDefinition("a", "a.epa")});
  cut.pop_back();
  EXPECT_FALSE(LoadGraphicDefinitionFile(cut));
  EXPECT_EQ(GraphicDefinitionCount(), 0u);
  // A file with no records is valid, unlike the damaged ones above.
  EXPECT_TRUE(LoadGraphicDefinitionFile(fixture::WriteGraphicBin({})));
}

TEST_F(DefinitionTest, DefinitionTextsAreReadOnceAndMissesAreRetried) {
  GraphicDefinition d;
  EXPECT_FALSE(FindGraphicDefinition("face", &d));
  game_.Write("graph/face.def", "src = face.epa\nalpha = 128\n");
  ASSERT_TRUE(FindGraphicDefinition("face", &d));
  EXPECT_STREQ(d.name.data(), "face");
  EXPECT_EQ(d.alpha, 128);
  Remove("graph/face.def");
  ASSERT_TRUE(FindGraphicDefinition("FACE", &d));  // kept in memory
  EXPECT_EQ(GraphicDefinitionCount(), 1u);

  // A text that fails to parse is not stored, so the next lookup reads the corrected file.
  game_.Write("graph/bad.def", "alpha = abc\n");
  EXPECT_FALSE(FindGraphicDefinition("bad", &d));
  EXPECT_EQ(GraphicDefinitionCount(), 1u);
  game_.Write("graph/bad.def", "alpha = 3");  // no line end, no terminator in the file
  ASSERT_TRUE(FindGraphicDefinition("bad", &d));
  EXPECT_EQ(d.alpha, 3);

  game_.Write("secret.def", "alpha = 1\n");
  // secret.def exists one folder above graph, so these lookups fail because of the .. in the name.
  EXPECT_FALSE(FindGraphicDefinition("..\\secret", &d));
  EXPECT_FALSE(FindGraphicDefinition("../secret", &d));
}

TEST_F(DefinitionTest, TheTableGrowsByWholeSteps) {
  for (int i = 0; i < 1024; i++) ASSERT_NE(AddGraphicDefinition(("d" + std::to_string(i)).c_str(), "alpha = 1\n"), nullptr);
  EXPECT_EQ(GraphicDefinitionCapacity(), 1024u);
  // The table is full here: a failed add must not count, and the next good one makes it grow by
  // 1024.
  EXPECT_EQ(AddGraphicDefinition("bad", "alpha = x\n"), nullptr);
  EXPECT_EQ(GraphicDefinitionCount(), 1024u);
  ASSERT_NE(AddGraphicDefinition("d1024", "alpha = 2\n"), nullptr);
  EXPECT_EQ(GraphicDefinitionCapacity(), 2048u);
  GraphicDefinition d;
  ASSERT_TRUE(FindGraphicDefinition("D1024", &d));
  EXPECT_EQ(d.alpha, 2);
  ASSERT_TRUE(FindGraphicDefinition("d0", &d));
}

TEST_F(DefinitionTest, TheCacheLoadsGraphicBinAtItsStart) {
  game_.Write("graphic.bin", fixture::WriteGraphicBin({fixture::NamedDefinition("title", "title.epa")}));
  // The fixture's table is dropped first, so the record can only come from InitGraphicManager
  // reading the file.
  FreeGraphicDefinitions();
  InitGraphicManager();
  GraphicDefinition d;
  ASSERT_TRUE(FindGraphicDefinition("TITLE", &d));
  EXPECT_STREQ(d.source.data(), "title.epa");
  ShutdownGraphicManager();
  // Gives TearDown a table to free again after the manager has shut down.
  InitGraphicDefinitions();
}

}  // namespace
}  // namespace kirto
