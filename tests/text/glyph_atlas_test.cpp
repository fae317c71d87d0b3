// The glyph atlas: the cell cache and its reuse order, the sprite slots and their deferred
// deletion, the operations' limits and the off state, and what the text layers draw.
#include <gtest/gtest.h>

#include <cstdint>

#include <array>
#include <cmath>

#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "text/atlas_fixture.h"

namespace kirto {
namespace {

using testtext::AtlasTest;
using testtext::FontFile;

constexpr uint32_t kA = 0x8281, kB = 0x8282, kC = 0x8283, kD = 0x8284, kE = 0x8285;

TEST_F(AtlasTest, ASecondSpriteOfTheSameKeyRendersNothingAndSharesTheCell) {
  GlyphSprite* a = Make(kA, 24);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(glyphs_.renders, 1);
  GlyphSprite* b = Make(kA, 24);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(glyphs_.renders, 1) << "the cell is a hit";
  EXPECT_EQ(a->page, b->page);
  EXPECT_EQ(a->cell, b->cell);
  EXPECT_EQ(CellOf(a).refs, 2);
  EXPECT_EQ(GlyphAtlasPageAt(a->page).usedCount, 2);

  // Another style, size or width class is another cell.
  EXPECT_NE(Make(kA, 24, 2)->cell, a->cell);
  EXPECT_NE(Make(kA, 26)->page, a->page);
  EXPECT_NE(Make(0x41, 24)->page, a->page);
  EXPECT_EQ(glyphs_.renders, 4);

  // Freed, the cell keeps its pixels and a new request for it is a hit.
  const int32_t page = a->page, cell = a->cell;
  DestroyGlyphSprite(a);
  DestroyGlyphSprite(b);
  EXPECT_EQ(GlyphAtlasPageAt(page).cells[static_cast<size_t>(cell)].refs, 2) << "until the collection";
  CollectDeletedGlyphSprites();
  EXPECT_EQ(GlyphAtlasPageAt(page).cells[static_cast<size_t>(cell)].refs, 0);
  GlyphSprite* c = Make(kA, 24);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->page, page);
  EXPECT_EQ(c->cell, cell);
  EXPECT_EQ(glyphs_.renders, 4);
}

// Size 120: a page holds 2 x 2 double-byte cells.
TEST_F(AtlasTest, ANeverFilledCellIsTakenBeforeAReleasedOne) {
  GlyphSprite* a = Make(kA, 120);
  GlyphSprite* b = Make(kB, 120);
  ASSERT_NE(Make(kC, 120), nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(GlyphAtlasPageAt(a->page).cellCount, 4);
  DestroyGlyphSprite(b);
  CollectDeletedGlyphSprites();
  GlyphSprite* d = Make(kD, 120);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->page, a->page);
  EXPECT_EQ(d->cell, 3) << "the never-filled cell after the released cell 1";
  GlyphSprite* e = Make(kE, 120);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->page, a->page);
  EXPECT_EQ(e->cell, 1) << "with none never filled, the released cell is overwritten";
  EXPECT_EQ(CellOf(e).code, kE);
}

// Size 250: one cell to a page, so sixteen glyphs fill the atlas.
TEST_F(AtlasTest, AFullAtlasGivesNoSpriteUntilAPageIsFreed) {
  std::vector<GlyphSprite*> held;
  for (int i = 0; i < kGlyphAtlasPages; ++i) {
    held.push_back(Make(0x8281 + static_cast<uint32_t>(i), 250));
    ASSERT_NE(held.back(), nullptr) << i;
    EXPECT_EQ(held.back()->page, i);
  }
  EXPECT_EQ(Make(kA, 40), nullptr) << "a size no page has";
  EXPECT_EQ(Make(0x8381, 250), nullptr) << "a new glyph of the size the pages have";
  ASSERT_NE(Make(0x8281, 250), nullptr) << "a hit needs no cell";

  // Page 3's only sprite freed: that page is set up for the new size.
  DestroyGlyphSprite(held[3]);
  CollectDeletedGlyphSprites();
  GlyphSprite* s = Make(kA, 40);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->page, 3);
  EXPECT_EQ(GlyphAtlasPageAt(3).cellHeight, 40);
  EXPECT_EQ(GlyphAtlasPageAt(3).cellCount, (256 / 46) * (256 / 46));
}

TEST_F(AtlasTest, SizesAreRefusedOutsideOneTo250AfterTheReplacements) {
  EXPECT_EQ(Make(kA, 251), nullptr);
  EXPECT_EQ(Make(kA, 0), nullptr) << "a size of 0 with a device context";
  EXPECT_EQ(Make(kA, -3), nullptr);
  EXPECT_EQ(Make(0, 24), nullptr) << "code 0 marks the never-filled cells";
  // A bitmap sprite of size 0 takes the default font's size; there is none yet.
  FontFile f;
  f.glyphs.push_back({kA, std::vector<uint8_t>(24 * 24, 255)});
  LoadFonts({{7, f}});
  EXPECT_EQ(Make(kA, 0, 7), nullptr);
  EXPECT_NE(Make(kA, 24, 7), nullptr);
}

TEST_F(AtlasTest, ASpriteWithoutADeviceContextIsCachedUnderTheDefaultFontsStyle) {
  const uint32_t white[4] = {~0u, ~0u, ~0u, ~0u};
  GlyphSprite* s = CreateGlyphSprite(kA, white, white, nullptr, 40, 3, 0);
  if (s == nullptr && DefaultFontDC() == nullptr) GTEST_SKIP() << "face 1 is not installed";
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(DefaultFontSize(), 28);
  EXPECT_EQ(s->style, DefaultFontStyle());
  EXPECT_EQ(s->height, 28) << "the default font's size";
  EXPECT_EQ(s->atlasSize, 28);
  // Face 1 drawn by a context later is the same cell.
  EXPECT_EQ(Make(kA, 28, DefaultFontStyle(), 0, DefaultFontDC())->cell, s->cell);
  EXPECT_EQ(glyphs_.renders, 1);
  ShutdownGlyphD3D();
  EXPECT_EQ(DefaultFontDC(), nullptr) << "the shutdown frees the default font";
}

TEST_F(AtlasTest, AlphasAreLimitedTo255AndANegativeOneIs255) {
  GlyphSprite* s = Make(kA, 24);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->alphas, 0xFFFFFFFFu);
  EXPECT_EQ(SetGlyphSpriteAlpha(s, 300, -1, 0, 128), 0xFFFF0080u);
  EXPECT_EQ(SetGlyphSpriteAlpha(s, 1, 2, 3, 4), 0x01020304u);
  EXPECT_EQ(SetGlyphSpriteAlpha(nullptr, 1, 2, 3, 4), 0u);
}

TEST_F(AtlasTest, NothingWorksWhileTheAtlasIsOffOrOnASpriteNotInTheTable) {
  GlyphSprite* s = Make(kA, 24);
  ASSERT_NE(s, nullptr);
  GlyphSprite outside = *s;
  SetGlyphSpritePos(&outside, 10, 10);
  EXPECT_EQ(outside.left, s->left) << "a copy is not in the table";
  EXPECT_FALSE(GetGlyphSpritePos(&outside, nullptr, nullptr));
  DestroyGlyphSprite(&outside);
  CollectDeletedGlyphSprites();
  EXPECT_EQ(GlyphSpriteSlot(0), s);

  ShutdownGlyphD3D();
  EXPECT_FALSE(IsGlyphAtlasOn());
  EXPECT_EQ(Make(kA, 24), nullptr);
  int32_t x = 7;
  EXPECT_FALSE(GetGlyphSpritePos(s, &x, nullptr));
  EXPECT_EQ(x, 7);
  SetGlyphSpritePos(s, 1, 1);
  MoveGlyphSprite(s, 1, 1);
  DestroyGlyphSprite(s);
  SetGlyphSpriteVisible(s, 0);
  EXPECT_EQ(SetGlyphSpriteAlpha(s, 1, 1, 1, 1), 0u);
  CollectDeletedGlyphSprites();
  DrawGlyphLayerD3D(0, 1, 0);
  ShutdownGlyphD3D();  // a second shutdown does nothing
  EXPECT_EQ(GlyphSpriteSlot(0), nullptr);
}

TEST_F(AtlasTest, PositionsAndColours) {
  GlyphSprite* s = Make(0x41, 24);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 12);
  EXPECT_EQ(s->right, 14);
  SetGlyphSpritePos(s, 100, 50);
  MoveGlyphSprite(s, -5, 3);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(GetGlyphSpritePos(s, &x, &y));
  EXPECT_EQ(x, 95);
  EXPECT_EQ(y, 53);
  EXPECT_EQ(s->right, 95 + 12 + 2);
  EXPECT_EQ(s->bottom, 53 + 24 + 2);
  const uint32_t c[4] = {1, 2, 3, 4};
  SetGlyphSpriteColors(s, c);
  uint32_t got[4] = {};
  ASSERT_TRUE(GetGlyphSpriteColors(s, got));
  EXPECT_EQ(got[3], 4u);
}

TEST_F(AtlasTest, PositionsFarOffTheScreenStayThereWithoutOverflow) {
  // Positions can come from a save's snapshots: the extremes stay far off the screen.
  GlyphSprite* s = Make(0x41, 24);
  ASSERT_NE(s, nullptr);
  SetGlyphSpritePos(s, INT32_MAX, INT32_MIN);
  MoveGlyphSprite(s, INT32_MAX, INT32_MIN);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(GetGlyphSpritePos(s, &x, &y));
  EXPECT_EQ(x, 1 << 24);
  EXPECT_EQ(y, -(1 << 24));
  EXPECT_EQ(s->right, (1 << 24) + 12 + 2);
}

// The box glyph covers columns 3-12 and rows 2-13 of its 24 x 24 cell.
TEST_F(AtlasTest, TheFrameCopyPassStillDrawsASpriteDeletedThisFrameAndNotANewOne) {
  GlyphSprite* old_one = Make(kA, 24, 1, 0, nullptr, 0xFFFF0000u);
  ASSERT_NE(old_one, nullptr);
  SetGlyphSpritePos(old_one, 100, 100);
  CollectDeletedGlyphSprites();  // no longer new
  DestroyGlyphSprite(old_one);
  GlyphSprite* new_one = Make(kB, 24, 1, 0, nullptr, 0xFF00FF00u);
  ASSERT_NE(new_one, nullptr);
  SetGlyphSpritePos(new_one, 200, 100);

  std::vector<uint32_t> copy = DrawFrame(0);
  EXPECT_EQ(At(copy, 105, 105), 0xFFFF0000u);
  EXPECT_EQ(At(copy, 205, 105), 0xFF000000u);
  std::vector<uint32_t> live = DrawFrame(1);
  EXPECT_EQ(At(live, 105, 105), 0xFF000000u);
  EXPECT_EQ(At(live, 205, 105), 0xFF00FF00u);

  CollectDeletedGlyphSprites();
  EXPECT_EQ(GlyphSpriteSlot(0), nullptr) << "freed at the collection";
  EXPECT_EQ(At(DrawFrame(0), 205, 105), 0xFF00FF00u) << "in both passes now";
}

TEST_F(AtlasTest, WhatALayerDraws) {
  // Layer 1 only in its own pass; hidden and fully transparent sprites not at all.
  GlyphSprite* layer1 = Make(kA, 24, 1, 1, nullptr, 0xFF0000FFu);
  GlyphSprite* hidden = Make(kA, 24);
  GlyphSprite* clear = Make(kA, 24);
  SetGlyphSpritePos(layer1, 10, 10);
  SetGlyphSpritePos(hidden, 40, 10);
  SetGlyphSpritePos(clear, 70, 10);
  SetGlyphSpriteVisible(hidden, 0);
  SetGlyphSpriteAlpha(clear, 0, 0, 0, 0);
  GetD3DDevice()->Clear(0, nullptr, platform::D3DCLEAR_TARGET, 0, 1.0f, 0);
  GetD3DDevice()->BeginScene();
  DrawGlyphLayerD3D(0, 1, 0);
  GetD3DDevice()->EndScene();
  std::vector<uint32_t> f = BackBuffer();
  EXPECT_EQ(At(f, 15, 15), 0xFF000000u);
  EXPECT_EQ(At(f, 45, 15), 0xFF000000u);
  EXPECT_EQ(At(f, 75, 15), 0xFF000000u);
  EXPECT_EQ(At(DrawFrame(), 15, 15), 0xFF0000FFu);

  // The outline lies around the face: a pixel left of the box is the outline colour.
  SetGlyphSpriteVisible(hidden, 1);
  SetGlyphSpriteColors(hidden, std::array<uint32_t, 4>{0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u}.data());
  hidden->outlineColours[0] = hidden->outlineColours[1] = hidden->outlineColours[2] = hidden->outlineColours[3] =
      0xFFFF00FFu;
  f = DrawFrame();
  EXPECT_EQ(At(f, 45, 15), 0xFFFFFF00u);
  EXPECT_EQ(At(f, 42, 15), 0xFFFF00FFu);

  // Plain mode: one white quad per sprite, no outline.
  RenderOptionFlags |= kRenderOptionPlainText;
  f = DrawFrame();
  EXPECT_EQ(At(f, 45, 15), 0xFFFFFFFFu);
  EXPECT_EQ(At(f, 42, 15), 0xFF000000u);
}

// Two overlapping glyphs: the second one's outline must not cover the first one's face.
TEST_F(AtlasTest, EveryOutlineOfALayerLiesUnderEveryFace) {
  GlyphSprite* first = Make(kA, 24, 1, 0, nullptr, 0xFFFF0000u, 0xFF00FF00u);
  GlyphSprite* second = Make(kA, 24, 1, 0, nullptr, 0xFFFF0000u, 0xFF00FF00u);
  SetGlyphSpritePos(first, 100, 100);
  SetGlyphSpritePos(second, 111, 100);  // its box starts at x 114, its outline just before
  std::vector<uint32_t> f = DrawFrame();
  EXPECT_EQ(At(f, 112, 105), 0xFFFF0000u) << "the first face over the second outline";
  EXPECT_EQ(At(f, 113, 105), 0xFF00FF00u);
}

TEST_F(AtlasTest, AfterADeviceResetEveryPageIsUploadedAgainBeforeItIsDrawn) {
  GlyphSprite* s = Make(kA, 24, 1, 0, nullptr, 0xFFFF0000u);
  SetGlyphSpritePos(s, 100, 100);
  ASSERT_EQ(At(DrawFrame(), 105, 105), 0xFFFF0000u);
  ReleaseGlyphAtlasTextures();
  EXPECT_EQ(At(DrawFrame(), 105, 105), 0xFF000000u) << "no texture, nothing drawn";
  ASSERT_TRUE(RestoreGlyphAtlasTextures());
  EXPECT_EQ(GlyphAtlasPageAt(s->page).state, kGlyphPageDirty);
  EXPECT_EQ(At(DrawFrame(), 105, 105), 0xFFFF0000u);
  EXPECT_EQ(GlyphAtlasPageAt(s->page).state, kGlyphPageClean);
  EXPECT_EQ(glyphs_.renders, 1) << "from the kept pixels";
}

// A bitmap font's glyph of another size is cached under the font's size and scaled to
// the size asked for; a special glyph takes the font of the text size, blank without one.
TEST_F(AtlasTest, BitmapFontGlyphs) {
  FontFile f;
  f.glyph_size = 24;
  f.single_width = 12;
  f.glyphs.push_back({kA, std::vector<uint8_t>(24 * 24, 255)});
  f.glyphs.push_back({0xFF41, std::vector<uint8_t>(24 * 24, 255)});
  LoadFonts({{3, f}});
  GlyphSprite* scaled = Make(kA, 48, 3);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->atlasSize, 24);
  EXPECT_EQ(scaled->width, 48);
  EXPECT_FLOAT_EQ(scaled->axialOffset, 1.41f * std::log(48.0f) / 3.0f);
  GlyphSprite* special = Make(0xFF41, 24, 1);
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->atlasSize, 24);
  GlyphSprite* blank = Make(0xFF41, 30, 1);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->atlasSize, 30);
  EXPECT_EQ(glyphs_.renders, 0) << "no font outline was asked for";
  SetGlyphSpritePos(scaled, 100, 100);
  SetGlyphSpritePos(blank, 200, 100);
  std::vector<uint32_t> frame = DrawFrame();
  EXPECT_EQ(At(frame, 140, 140), 0xFFFFFFFFu);
  EXPECT_EQ(At(frame, 210, 110), 0xFF000000u);
}

}  // namespace
}  // namespace kirto
