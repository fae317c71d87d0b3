// The font layer on the installed Japanese faces: the contract of the glyph call, the
// ascent, synthesised styles, deletion while selected and use from several threads. No
// pixel goldens: the faces' own shapes are not ours to pin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/font.h"
#include "platform/test_hooks.h"
#include "text/fonts.h"

namespace kirto::platform {
namespace {

constexpr UINT kHiraganaA = 0x82A0;  // "あ", lead byte high as the font takes it

LOGFONT Face(int index, int size, LONG weight = FW_NORMAL, BYTE italic = 0) {
  LOGFONT lf;
  lf.lfHeight = -size;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfFaceIndex = index;
  return lf;
}

struct Glyph {
  DWORD result = GDI_ERROR;
  GLYPHMETRICS gm;
  std::vector<uint8_t> bits;
};

Glyph Outline(HDC dc, UINT code) {
  Glyph g;
  g.result = GetGlyphOutline(dc, code, GGO_GRAY8_BITMAP, &g.gm, 0, nullptr, &kIdentityMat2);
  if (g.result == GDI_ERROR || g.result == 0) return g;
  g.bits.resize(g.result);
  g.result = GetGlyphOutline(dc, code, GGO_GRAY8_BITMAP, &g.gm, g.result, g.bits.data(), &kIdentityMat2);
  return g;
}

class FontLayer : public ::testing::Test {
 protected:
  void SetUp() override { dc_ = CreateCompatibleDC(nullptr); }
  void TearDown() override {
    DeleteDC(dc_);
    for (HFONT f : fonts_) DeleteObject(f);
  }
  HFONT Use(const LOGFONT& lf) {
    HFONT f = CreateFont(lf);
    if (f != nullptr) {
      fonts_.push_back(f);
      SelectObject(dc_, f);
    }
    return f;
  }
  HDC dc_ = nullptr;
  std::vector<HFONT> fonts_;
};

TEST_F(FontLayer, GothicHiraganaAt28Pixels) {
  ASSERT_NE(Use(Face(1, 28)), nullptr) << "face 1: " << FontFacePath(1);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc_, &tm));
  EXPECT_EQ(tm.tmAscent, 25);
  Glyph g = Outline(dc_, kHiraganaA);
  ASSERT_NE(g.result, GDI_ERROR);
  ASSERT_GT(g.result, 0u);
  // Inside its 28 x 28 cell, as the cell placement puts it.
  EXPECT_GE(g.gm.gmptGlyphOrigin.x, 0);
  EXPECT_LE(g.gm.gmptGlyphOrigin.x + static_cast<LONG>(g.gm.gmBlackBoxX), 28);
  EXPECT_GE(tm.tmAscent - g.gm.gmptGlyphOrigin.y, 0);
  EXPECT_LE(tm.tmAscent - g.gm.gmptGlyphOrigin.y + static_cast<LONG>(g.gm.gmBlackBoxY), 28);
  // Rows padded to 4 bytes, 65 levels.
  UINT pitch = (g.gm.gmBlackBoxX + 3) & ~3u;
  EXPECT_EQ(g.result, pitch * g.gm.gmBlackBoxY);
  uint8_t top = 0;
  for (uint8_t v : g.bits) top = std::max(top, v);
  EXPECT_EQ(top, 64);

  // Through the cell renderer: something drawn.
  std::vector<uint8_t> cell(28 * 28, 0);
  RenderGlyphBitmap(true, 28, 28, 0xA082, cell.data(), dc_);
  int lit = 0;
  for (uint8_t v : cell) lit += v != 0;
  EXPECT_GT(lit, 20);
}

TEST_F(FontLayer, CodesWithoutAGlyph) {
  ASSERT_NE(Use(Face(1, 20)), nullptr);
  GLYPHMETRICS gm;
  struct Case {
    UINT code;
    const char* what;
  };
  for (const Case& c : {Case{0xFD40, "lead byte 0xFD"}, Case{0xFF41, "a special-glyph pair"},
                        Case{0xF040, "the user-defined range"}, Case{0x81, "a lone lead byte"},
                        Case{0x01, "a control character"}, Case{0x10000, "beyond 16 bits"}}) {
    EXPECT_EQ(GetGlyphOutline(dc_, c.code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentityMat2), GDI_ERROR) << c.what;
  }
  // A space has no pixels but an advance.
  EXPECT_EQ(GetGlyphOutline(dc_, ' ', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentityMat2), 0u);
  EXPECT_GT(gm.gmCellIncX, 0);
  // Only the grey bitmap, only the identity, only into a buffer that holds it.
  EXPECT_EQ(GetGlyphOutline(dc_, 'A', 1, &gm, 0, nullptr, &kIdentityMat2), GDI_ERROR);
  MAT2 twice = kIdentityMat2;
  twice.eM11.value = 2;
  EXPECT_EQ(GetGlyphOutline(dc_, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &twice), GDI_ERROR);
  DWORD need = GetGlyphOutline(dc_, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentityMat2);
  ASSERT_NE(need, GDI_ERROR);
  std::vector<uint8_t> small(need - 1);
  EXPECT_EQ(GetGlyphOutline(dc_, 'A', GGO_GRAY8_BITMAP, &gm, need - 1, small.data(), &kIdentityMat2), GDI_ERROR);
  // The backslash byte is the yen sign, a different shape from the slash-like backslash.
  Glyph yen = Outline(dc_, 0x5C);
  Glyph fullwidth_backslash = Outline(dc_, 0x815F);
  ASSERT_GT(yen.result, 0u);
  EXPECT_NE(yen.bits, fullwidth_backslash.bits);
}

TEST_F(FontLayer, FacesAndSynthesisedStyles) {
  for (int face = kFirstFontFace; face <= kLastFontFace; ++face) {
    HFONT f = CreateFont(Face(face, 24));
    EXPECT_NE(f, nullptr) << "face " << face << ": " << FontFacePath(face);
    DeleteObject(f);
  }
  EXPECT_EQ(CreateFont(Face(0, 24)), nullptr);
  EXPECT_EQ(CreateFont(Face(7, 24)), nullptr);
  EXPECT_EQ(CreateFont(Face(1, 0)), nullptr);

  ASSERT_NE(Use(Face(3, 28)), nullptr);
  Glyph plain = Outline(dc_, kHiraganaA);
  ASSERT_NE(Use(Face(3, 28, FW_BOLD)), nullptr);
  Glyph bold = Outline(dc_, kHiraganaA);
  ASSERT_NE(Use(Face(3, 28, FW_NORMAL, 1)), nullptr);
  Glyph italic = Outline(dc_, kHiraganaA);
  ASSERT_GT(plain.result, 0u);
  EXPECT_GT(bold.gm.gmBlackBoxX, plain.gm.gmBlackBoxX);
  EXPECT_GT(italic.gm.gmBlackBoxX, plain.gm.gmBlackBoxX);
  EXPECT_EQ(italic.gm.gmBlackBoxY, plain.gm.gmBlackBoxY);
}

TEST_F(FontLayer, FontDeletedWhileSelectedLivesUntilLetGo) {
  HFONT f = CreateFont(Face(2, 20));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SelectObject(dc_, f), nullptr);
  EXPECT_TRUE(DeleteObject(f));
  EXPECT_GT(Outline(dc_, kHiraganaA).result, 0u);  // still drawn; freed with the context
  HFONT g = CreateFont(Face(2, 20));
  fonts_.push_back(g);
  EXPECT_EQ(SelectObject(dc_, g), nullptr);  // the deleted font is gone, not handed back
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, g), nullptr);
  EXPECT_EQ(SelectObject(dc_, g), g);  // reselecting hands the same font back
  DeleteDC(other);
}

TEST(FontLayerThreads, EachThreadItsOwnFont) {
  // The graphics worker draws text beside the main thread.
  auto draw = [](std::vector<DWORD>* sizes) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT f = nullptr;
    for (int round = 0; round < 4; ++round) {
      f = CreateFont(Face(1 + round % 4, 22));
      HFONT old = SelectObject(dc, f);
      if (old != nullptr) DeleteObject(old);
      for (UINT code = 0x829F; code < 0x82B8; ++code) sizes->push_back(Outline(dc, code).result);
    }
    DeleteDC(dc);
    DeleteObject(f);
  };
  std::vector<DWORD> alone;
  draw(&alone);
  std::vector<std::vector<DWORD>> each(4);
  std::vector<std::thread> threads;
  for (auto& s : each) threads.emplace_back(draw, &s);
  for (auto& t : threads) t.join();
  for (const auto& s : each) EXPECT_EQ(s, alone);
}

TEST(FontLayerHook, PinsTheWholeFaceTable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The table is resolved once per process, so the pinned table is checked in a fresh one,
  // which inherits the hook from here.
  bool child = std::getenv(kHookFontFaces) != nullptr;
  if (!child) {
    std::string pinned = std::string("2=") + FontFacePath(1) + ";9=/nowhere";
    setenv(kHookFontFaces, pinned.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        HFONT two = CreateFont(Face(2, 20));
        bool ok = two != nullptr && FontFacePath(1)[0] == '\0' && CreateFont(Face(1, 20)) == nullptr;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (!child) unsetenv(kHookFontFaces);
}

TEST(FontLayerPrepare, AFontAskedForWhileTheWorkerResolvesGetsTheSameTable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process, so that the worker is the one to resolve the table; the child
  // learns the table's face 1 from here without resolving it itself.
  constexpr const char* kExpected = "KIRTO_FONT_TEST_FACE_ONE";
  bool child = std::getenv(kExpected) != nullptr;
  if (!child) setenv(kExpected, FontFacePath(1), 1);
  EXPECT_EXIT(
      {
        PrepareFontFaces();
        PrepareFontFaces();
        HFONT one = CreateFont(Face(1, 20));
        const std::string expected = std::getenv(kExpected);
        bool ok = expected == FontFacePath(1) && (one != nullptr) == !expected.empty();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (!child) unsetenv(kExpected);
}

}  // namespace
}  // namespace kirto::platform
