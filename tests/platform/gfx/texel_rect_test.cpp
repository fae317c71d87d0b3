// Glyph and sprite quads that read one texel a pixel take a shortcut through set-up and
// shading: every such quad must give byte for byte the pixels of the general path, and a
// quad that only nearly is one must be drawn as what it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gfx_fixture.h"

namespace kirto::platform::testgfx {
namespace {

constexpr int kWidth = 80, kHeight = 64;

// Opaque, translucent and clear texels with colour everywhere.
std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t a = (x + y) % 5 == 0 ? 0x80 : ((x * y) % 7 == 0 ? 0 : 0xFF);
      px[static_cast<size_t>(y * w + x)] = a << 24 | (x * 37 & 255) << 16 | (y * 53 & 255) << 8 | ((x ^ y) * 11 & 255);
    }
  return px;
}

// Opaque texels in the left half, the picture's in the right.
std::vector<uint32_t> HalfOpaque(int w, int h) {
  std::vector<uint32_t> px = Picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) px[static_cast<size_t>(y * w + x)] |= 0xFF000000u;
  return px;
}

// A coverage page: white texels with alphas 0, 255 and between, as glyph cells hold them.
std::vector<uint32_t> Coverage(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int d = (x % 16 - 8) * (x % 16 - 8) + (y % 16 - 8) * (y % 16 - 8);
      uint32_t a = d < 16 ? 255 : (d < 40 ? static_cast<uint32_t>(40 - d) * 10 : 0);
      px[static_cast<size_t>(y * w + x)] = a == 0 ? 0 : (a << 24 | 0xFFFFFF);
    }
  return px;
}

enum class Tex { kPicture, kCoverage, kOpaque, kHalfOpaque, kOutline };

struct Case {
  std::string name;
  Tex tex;
  // Corners TL, TR, BL, BR; (dx, dy) moves the bottom-right corner alone.
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
  uint32_t colour = 0xFFFFFFFF;
  DWORD src = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA;
  bool blend = true;
  DWORD filter = D3DTEXF_LINEAR;
  DWORD address = D3DTADDRESS_CLAMP;
  float dx = 0, dy = 0;
};

class TexelRectTest : public GfxTest {
 protected:
  // A background, then the quad drawn twice (the second blends into the first's pixels).
  std::vector<uint32_t> Frame(const Case& c, bool fast) { return Frame(std::vector<Case>{c, c}, fast); }

  // A background, then the quads one after another.
  std::vector<uint32_t> Frame(const std::vector<Case>& quads, bool fast) {
    gfxtest::Knobs().fast_paths = fast;
    MakeDevice(kWidth, kHeight);
    ApplyDefaultStates();
    IDirect3DTexture9* picture = MakeTexture(32, 24, Picture(32, 24));
    IDirect3DTexture9* coverage = MakeTexture(64, 64, Coverage(64, 64));
    IDirect3DTexture9* opaque = MakeSolidTexture(16, 16, 0xFF405060);
    IDirect3DTexture9* half = MakeTexture(32, 24, HalfOpaque(32, 24));
    std::vector<uint32_t> wider = Coverage(64, 64);  // a second page, as a glyph's outline has
    std::rotate(wider.begin(), wider.begin() + 3 * 64 + 2, wider.end());
    IDirect3DTexture9* outline = MakeTexture(64, 64, wider);
    IDirect3DTexture9* background = MakeTexture(kWidth, kHeight, Picture(kWidth, kHeight));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    device_->BeginScene();
    device_->SetTexture(0, background);
    DrawSprite(0, 0, kWidth, kHeight);
    IDirect3DTexture9* textures[] = {picture, coverage, opaque, half, outline};
    for (const Case& c : quads) {
      device_->SetTexture(0, textures[static_cast<int>(c.tex)]);
      device_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend ? 1 : 0);
      SetBlend(c.src, c.dest);
      SetFilter(c.filter);
      SetAddress(c.address);
      DrawStrip({{c.x0, c.y0, 0, 1, c.colour, 0, c.u0, c.v0},
                 {c.x1, c.y0, 0, 1, c.colour, 0, c.u1, c.v0},
                 {c.x0, c.y1, 0, 1, c.colour, 0, c.u0, c.v1},
                 {c.x1 + c.dx, c.y1 + c.dy, 0, 1, c.colour, 0, c.u1, c.v1}});
    }
    device_->EndScene();
    std::vector<uint32_t> pixels = BackBuffer();
    device_->SetTexture(0, nullptr);
    for (IDirect3DTexture9* t : {picture, coverage, opaque, half, outline, background}) t->Release();
    ReleaseDevice();
    return pixels;
  }
};

// A sprite of w x h pixels at (x, y) from a tw x th texture, the player's way: corners at
// position - 0.5.
void ExpectTheGeneralPathsPixels(const std::vector<uint32_t>& fast, const std::vector<uint32_t>& general,
                                 const std::string& name) {
  ASSERT_EQ(fast.size(), general.size());
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < general.size(); ++i)
    if (fast[i] != general[i] && differ++ == 0) first = i;
  EXPECT_EQ(differ, 0u) << name << ": first at (" << first % kWidth << ", " << first / kWidth << ") " << std::hex
                        << fast[first] << " against " << general[first];
}

Case Sprite(std::string name, Tex tex, float x, float y, float w, float h, float tw, float th) {
  return Case{std::move(name), tex, x - 0.5f, y - 0.5f, x + w - 0.5f, y + h - 0.5f, 0, 0, w / tw, h / th};
}

TEST_F(TexelRectTest, RectangleQuadsGiveThePixelsOfTheGeneralPath) {
  std::vector<Case> cases = {
      Sprite("whole position", Tex::kPicture, 5, 7, 32, 24, 32, 24),
      Sprite("fractional position", Tex::kPicture, 30.5f, 14.25f, 32, 24, 32, 24),
      Sprite("part of the texture, quarter pixels", Tex::kPicture, 3.25f, 2.75f, 20, 12, 32, 24),
      Sprite("over the texture's right and bottom edges", Tex::kPicture, 6, 4, 40, 30, 32, 24),
      Sprite("clipped by the target, top left", Tex::kPicture, -9, -5, 32, 24, 32, 24),
      Sprite("clipped by the target, bottom right", Tex::kPicture, 60, 50, 32, 24, 32, 24),
      Sprite("opaque texture", Tex::kOpaque, 10, 10, 16, 16, 16, 16),
      // Texel coordinates left of and above the texture, in one-to-one steps.
      Case{"before the texture's left edge", Tex::kPicture, 9.5f, 9.5f, 29.5f, 29.5f, -4.0f / 32, -3.0f / 24,
           16.0f / 32, 17.0f / 24},
      // Glyph cells of a coverage page, as a line of text draws them.
      Case{"glyph outline, tinted", Tex::kCoverage, 9.5f, 19.5f, 25.5f, 35.5f, 0.25f, 0, 0.5f, 0.25f, 0xFF302010},
      Case{"glyph face, faded", Tex::kCoverage, 13.5f, 19.5f, 29.5f, 35.5f, 0.5f, 0.25f, 0.75f, 0.5f, 0xE0FFFFFF},
      Case{"glyph face, coloured and half faded", Tex::kCoverage, 20.25f, 8.5f, 36.25f, 24.5f, 0, 0.5f, 0.25f, 0.75f,
           0x80FF8040},
  };
  Case tinted = Sprite("tinted sprite", Tex::kPicture, 12, 9, 32, 24, 32, 24);
  tinted.colour = 0xC0FF8040;
  cases.push_back(tinted);
  Case stored = Sprite("no blending", Tex::kPicture, 12, 9, 32, 24, 32, 24);
  stored.blend = false;
  cases.push_back(stored);
  Case added = Sprite("added", Tex::kPicture, 12, 9, 32, 24, 32, 24);
  added.src = D3DBLEND_ONE;
  added.dest = D3DBLEND_ONE;
  cases.push_back(added);
  Case point = Sprite("point sampled, wrapping", Tex::kPicture, 12.3f, 9.6f, 48, 30, 32, 24);
  point.filter = D3DTEXF_POINT;
  point.address = D3DTADDRESS_WRAP;
  cases.push_back(point);
  Case mirrored = Sprite("mirrored", Tex::kPicture, 12, 9, 32, 24, 32, 24);
  std::swap(mirrored.u0, mirrored.u1);
  cases.push_back(mirrored);
  // Nearly one texel a pixel, nearly a rectangle: each must be drawn as what it is.
  Case scaled = Sprite("a 1/256 texel too many", Tex::kPicture, 12, 9, 32, 24, 32, 24);
  scaled.u1 += 1.0f / (256 * 32);
  cases.push_back(scaled);
  Case skewed = Sprite("a corner 1/128 pixel off", Tex::kPicture, 12, 9, 32, 24, 32, 24);
  skewed.dx = 1.0f / 128;
  cases.push_back(skewed);
  Case sheared = Sprite("a corner half a pixel lower", Tex::kCoverage, 12, 9, 16, 16, 64, 64);
  sheared.dy = 0.5f;
  cases.push_back(sheared);

  for (const Case& c : cases) {
    const std::vector<uint32_t> fast = Frame(c, true);
    ExpectTheGeneralPathsPixels(fast, Frame(c, false), c.name);
    // The quad shows: the frame is not the background alone.
    Case none = c;
    none.blend = true;
    none.src = D3DBLEND_ZERO;
    none.dest = D3DBLEND_ONE;
    EXPECT_NE(fast, Frame(none, true)) << c.name;
  }
}

// The quads of a line of text or a row of sprites share their state and colour, and with
// them how they are set up: each must still be drawn by what its own texels hold.
TEST_F(TexelRectTest, QuadsInOneStateAndColourEachGiveTheGeneralPathsPixels) {
  const std::vector<Case> sprites = {
      Case{"opaque half", Tex::kHalfOpaque, 2.5f, 2.5f, 14.5f, 14.5f, 0, 0, 12.0f / 32, 12.0f / 24},
      Case{"translucent half", Tex::kHalfOpaque, 20.5f, 2.5f, 32.5f, 14.5f, 18.0f / 32, 0, 30.0f / 32, 12.0f / 24},
      Case{"opaque half again", Tex::kHalfOpaque, 40.5f, 2.5f, 52.5f, 14.5f, 2.0f / 32, 4.0f / 24, 14.0f / 32, 16.0f / 24},
      Case{"over the right edge", Tex::kHalfOpaque, 56.5f, 2.5f, 76.5f, 14.5f, 20.0f / 32, 0, 40.0f / 32, 12.0f / 24},
      Case{"half off the target", Tex::kHalfOpaque, 72.5f, 20.5f, 84.5f, 32.5f, 0, 0, 12.0f / 32, 12.0f / 24},
      Case{"both halves", Tex::kHalfOpaque, 10.5f, 30.5f, 30.5f, 50.5f, 6.0f / 32, 0, 26.0f / 32, 20.0f / 24},
  };
  // Each glyph's outline from two pages of one rectangle and colour (drawn in one pass),
  // the last glyph's second page in another colour; then the faces over them.
  std::vector<Case> text;
  const float cell = 16.0f / 64;
  auto glyph = [&](Tex page, int i, float y, uint32_t colour) {
    const float x = 2.5f + 12 * i;
    text.push_back(Case{"cell", page, x, y, x + 16, y + 16, (i % 4) * cell, (i / 4) * cell, (i % 4 + 1) * cell,
                        (i / 4 + 1) * cell, colour});
  };
  for (int i = 0; i < 6; ++i) {
    glyph(Tex::kCoverage, i, 38.5f, 0xFF302010);
    glyph(Tex::kOutline, i, 38.5f, i == 5 ? 0xFF102030 : 0xFF302010);
  }
  const uint32_t colours[] = {0xFF302010, 0xFF302010, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF302010, 0xC0FFFFFF};
  for (int i = 0; i < 6; ++i) glyph(Tex::kCoverage, i, 40.5f, colours[i]);
  ExpectTheGeneralPathsPixels(Frame(sprites, true), Frame(sprites, false), "sprites");
  const std::vector<uint32_t> general_text = Frame(text, false);
  ExpectTheGeneralPathsPixels(Frame(text, true), general_text, "a line of text");
  // Drawn a band of 5 rows at a time: each glyph's two outline quads meet in every band.
  gfxtest::Knobs().band_rows = 5;
  ExpectTheGeneralPathsPixels(Frame(text, true), general_text, "a line of text in bands");
}

}  // namespace
}  // namespace kirto::platform::testgfx
