// Rasterization rules of the software device: coverage, texel mapping, filtering and the
// fast paths' agreement with the general path.
#include <cmath>
#include <cstring>
#include <random>

#include "platform/gfx/gfx_fixture.h"
#include "platform/gfx/shader.h"

namespace kirto::platform::testgfx {
namespace {

// Alpha is 255, the value BlendOver writes into its results, so untouched pixels and blended ones
// can both be compared as whole 32-bit words. The three colour bytes differ from each other, so
// swapped channels show as well.
constexpr uint32_t kBackground = 0xFF102030;

// The generator is seeded on each call, so one seed gives the same texels every time, and a test
// can build a texture twice for two renders. Setting opaque only forces the alpha byte after the
// draw; the colour bytes stay those of the same seed without it.
std::vector<uint32_t> RandomPixels(int n, uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(static_cast<size_t>(n));
  for (auto& p : px) {
    p = rng();
    if (opaque) p |= 0xFF000000u;
  }
  return px;
}

// Source-alpha blend with rounding to nearest, on an opaque result whatever the alpha of d. For s
// = 0x80FF8040 over 0xFF102030 red is (255 * 128 + 16 * 127 + 127) / 255 = 136, and the whole
// result is 0xFF885038. Alpha 255 returns the source colour exactly and alpha 0 the destination
// colour, so opaque and clear texels need no case of their own.
uint32_t BlendOver(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24, out = 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) {
    uint32_t x = ((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a);
    out |= ((x + 127) / 255) << sh;
  }
  return out;
}

// Bilinear reference in doubles: texel space u x W - 0.5, clamp or wrap.
uint32_t ReferenceSample(const std::vector<uint32_t>& tex, int w, int h, double u, double v, bool wrap) {
  // The half texel puts texel centres on whole numbers: with w = 4, u = 0.125 gives px = 0, which
  // is texel 0 alone. The floor below matters for coordinates left of the texture: -1.5 must split
  // into texel -2 and fraction 0.5, where a plain cast would give -1 and a negative weight.
  double px = u * w - 0.5, py = v * h - 0.5;
  double fx0 = std::floor(px), fy0 = std::floor(py);
  double fx = px - fx0, fy = py - fy0;
  auto addr = [&](long i, int n) {
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again: i = -1 with n = 4 goes to -1, then 3, and stays 3.
    if (wrap) return static_cast<int>(((i % n) + n) % n);
    return static_cast<int>(std::clamp<long>(i, 0, n - 1));
  };
  long ix = static_cast<long>(fx0), iy = static_cast<long>(fy0);
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    auto t = [&](long x, long y) { return static_cast<double>((tex[addr(y, h) * w + addr(x, w)] >> sh) & 0xFF); };
    double top = t(ix, iy) * (1 - fx) + t(ix + 1, iy) * fx;
    double bot = t(ix, iy + 1) * (1 - fx) + t(ix + 1, iy + 1) * fx;
    // The four weights add up to 1, so the rounded sum stays within 0 to 255 and cannot carry into
    // the next channel when it is shifted into place.
    out |= static_cast<uint32_t>(std::lround(top * (1 - fy) + bot * fy)) << sh;
  }
  return out;
}

// Fixture for drawing on a small target and reading it back. Begin opens a scene and the tests
// read the back buffer while it is still open. Tests that loop over cases call Begin again for
// each one and release their texture first.
class RasterTest : public GfxTest {
 protected:
  // Draws eight strips, four places with two sets of sample offsets each, through a shader made
  // and released within the call. dx moves the quads on the screen in pixels, du moves the reads
  // in texels. On return textures and shader are unbound, but the vertex format is still kFvf4 and
  // stages 0 to 3 keep linear filtering and clamping, so a caller that goes on with ordinary quads
  // must set kFvf1 again.
  void DrawOutlines(IDirect3DTexture9* tex, int tw, int th, uint32_t colour, float dx = 0, float du = 0) {
    ID3DXBuffer* code = nullptr;
    // The index must name the shader that samples four stages, because the vertices built below
    // carry four coordinate sets and the same texture is bound to stages 0 to 3.
    const char* text = gfx::kKnownShaderTexts[1].text;
    ASSERT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps), D3D_OK);
    code->Release();
    device_->SetPixelShader(ps);
    device_->SetFVF(kFvf4);
    for (DWORD st = 0; st < 4; ++st) {
      device_->SetTexture(st, tex);
      SetFilter(D3DTEXF_LINEAR, static_cast<int>(st));
      SetAddress(D3DTADDRESS_CLAMP, static_cast<int>(st));
    }
    const float d = 1.11f, a = 1.67f;
    // Offsets in texels, divided by the texture size further down. The first set samples the four
    // diagonals at 1.11 * 1.414 = 1.57 texels, the second the four axes at 1.67, so together they
    // ring each glyph pixel at nearly one distance.
    const float offsets[2][4][2] = {{{-d, -d}, {d, -d}, {-d, d}, {d, d}}, {{a, 0}, {-a, 0}, {0, a}, {0, -a}}};
    // The whole texture, and a part of it (columns from 8, the last 12 rows) whose reads
    // stay inside its rows.
    struct Place {
      float x, y, scale;
      int u0, v0, w, h;
    } places[] = {{4, 30, 1, 0, 0, tw, th},
                  {50.3f, 33.6f, 1, 0, 0, tw, th},
                  {90, 60, 1.6875f, 0, 0, tw, th},
                  {100, 2, 1, 8, th - 12, 17, 12}};
    for (const Place& p : places) {
      for (const auto& set : offsets) {
        Quad4Vertex q[4];
        for (int c = 0; c < 4; ++c) {
          // Bit 0 of the corner index picks the right side and bit 1 the bottom, which gives the
          // order top-left, top-right, bottom-left, bottom-right that a two-triangle strip needs.
          float kx = c & 1 ? 1.0f : 0.0f, ky = c & 2 ? 1.0f : 0.0f;
          // Direct3D 9 has pixel centres at whole coordinates. Moving the corners back by half a
          // pixel makes pixel centres meet texel centres at scale 1; without it each sample would
          // be half a texel off.
          q[c] = Quad4Vertex{p.x + dx + kx * p.w * p.scale - 0.5f, p.y + ky * p.h * p.scale - 0.5f, 0, 1, colour, 0, {}};
          for (int t = 0; t < 4; ++t) {
            // For the fourth place with tw = 32 and offset -1.11, the left corner reads (8 - 1.11)
            // / 32 = 0.215 and the right one (8 + 17 - 1.11) / 32 = 0.747. The offset is the same
            // at all corners, so it shifts the reads without scaling them.
            q[c].uv[t][0] = (p.u0 + du + kx * p.w + set[t][0]) / tw;
            q[c].uv[t][1] = (p.v0 + ky * p.h + set[t][1]) / th;
          }
        }
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Quad4Vertex)), D3D_OK);
      }
    }
    // A bound texture or shader is referenced by the device. Unbinding both here leaves the
    // caller's reference to the texture as the one that counts, lets the shader go with the
    // Release below, and returns later draws to the texture stage states.
    for (DWORD st = 0; st < 4; ++st) device_->SetTexture(st, nullptr);
    device_->SetPixelShader(nullptr);
    ps->Release();
  }

  // Makes a new device, so no state or pixel carries over from an earlier case, then clears it and
  // opens a scene. Tests that set no blend of their own rely on the default states applied here:
  // they expect what BlendOver computes.
  void Begin(int w = 64, int h = 64) {
    MakeDevice(w, h);
    ApplyDefaultStates();
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
  }
};

// With the sprite at a whole position and scale 1 each sample falls on a texel centre, so linear
// filtering must return the bare texel and the comparison can be exact. The whole target is
// checked, so a row or column too many is caught as well as one missing.
TEST_F(RasterTest, UnscaledSpriteAtIntegerPositionCoversItsRectangleWithItsTexels) {
  struct Case {
    const char* name;
    DWORD filter;
    D3DPOOL pool;
    bool opaque;
    int w, h;
  } cases[] = {
      {"linear managed opaque", D3DTEXF_LINEAR, D3DPOOL_MANAGED, true, 8, 6},
      {"point managed opaque", D3DTEXF_POINT, D3DPOOL_MANAGED, true, 7, 5},
      {"linear default-pool alpha", D3DTEXF_LINEAR, D3DPOOL_DEFAULT, false, 9, 4},
      {"linear wide alpha", D3DTEXF_LINEAR, D3DPOOL_MANAGED, false, 40, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Begin();
    SetFilter(c.filter);
    auto texels = RandomPixels(c.w * c.h, 7, c.opaque);
    IDirect3DTexture9* tex = MakeTexture(c.w, c.h, texels, c.pool);
    ASSERT_NE(tex, nullptr);
    device_->SetTexture(0, tex);
    const int px = 10, py = 7;
    DrawSprite(px, py, static_cast<float>(c.w), static_cast<float>(c.h));
    device_->SetTexture(0, nullptr);
    tex->Release();
    // The read comes after the texture is unbound and released, so the drawn pixels must not
    // depend on the texture still being there.
    auto bb = BackBuffer();
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        bool inside = x >= px && x < px + c.w && y >= py && y < py + c.h;
        uint32_t want = inside ? BlendOver(texels[(y - py) * c.w + (x - px)], kBackground) : kBackground;
        ASSERT_EQ(bb[y * width_ + x], want) << "at " << x << "," << y;
      }
    }
  }
}

// A rectangle owns its left and top edges but not its right and bottom ones: 3,4 to 20,9 covers
// columns 3 to 19 and rows 4 to 8. The other cases are a single pixel, two rectangles partly off
// the 64 x 64 target, and one of no width that must draw nothing.
TEST_F(RasterTest, ColourQuadsCoverHalfOpenRectanglesWithoutBlendingTheDiagonalTwice) {
  struct Case {
    int x0, y0, x1, y1;
  } cases[] = {{3, 4, 20, 9}, {0, 0, 1, 1}, {-5, 30, 12, 80}, {50, -3, 70, 2}, {10, 10, 10, 20}};
  // Half transparent on purpose: one blend over the background gives red 136, a second one gives
  // 196, so a pixel on the diagonal that both triangles draw is told apart from one drawn once.
  const uint32_t colour = 0x80FF8040;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1);
    Begin();
    SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    // No half-pixel shift here, unlike the textured quads: the corners lie right on pixel centres,
    // which puts the edge rule itself to the test.
    DrawQuad(static_cast<float>(c.x0), static_cast<float>(c.y0), static_cast<float>(c.x1), static_cast<float>(c.y1),
             colour);
    auto bb = BackBuffer();
    uint32_t once = BlendOver(colour, kBackground);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(bb[y * width_ + x], inside ? once : kBackground) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(RasterTest, QuadsSharingAnEdgeLeaveNoSeamAndNoOverlap) {
  // A rotated, scaled quad drawn whole, and again as two halves split along a line across
  // it: the halves together cover exactly the pixels of the whole, each once.
  const uint32_t colour = 0x80FFFFFF;
  auto whole_quad = RotatedQuad(8.3f, 11.7f, 41.0f, 29.0f, 30.0f, 28.0f, 0.37f, colour);
  // Moves position and texture coordinates along the edge and takes the rest from a. That is
  // enough here because both ends share one colour.
  auto mix = [](const QuadVertex& a, const QuadVertex& b, float t) {
    QuadVertex v = a;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.u = a.u + (b.u - a.u) * t;
    return v;
  };
  Begin();
  SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  DrawStrip(whole_quad);
  auto whole = BackBuffer();
  Begin();
  SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  // Both halves are given the same two midpoint vertices, so their common edge has identical
  // floats on either side. A gap or a double pixel along it can then come only from the coverage
  // rule, not from rounding in the inputs.
  QuadVertex top_mid = mix(whole_quad[0], whole_quad[1], 0.43f), bottom_mid = mix(whole_quad[2], whole_quad[3], 0.43f);
  DrawStrip({whole_quad[0], top_mid, whole_quad[2], bottom_mid});
  DrawStrip({top_mid, whole_quad[1], bottom_mid, whole_quad[3]});
  auto halves = BackBuffer();
  uint32_t once = BlendOver(colour, kBackground);
  int covered = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    // The colour is translucent, so a pixel of the whole quad drawn twice along its diagonal would
    // have a third value, neither background nor blended once.
    ASSERT_TRUE(whole[i] == once || whole[i] == kBackground);
    ASSERT_EQ(halves[i], whole[i]) << "pixel " << i % width_ << "," << i / width_;
    covered += whole[i] == once;
  }
  // Guards against both renders agreeing on nothing drawn. The area is 41 * 29 = 1189 pixels; a
  // turned outline gains or loses pixels along its edges, hence a slack of 70, half the perimeter.
  EXPECT_NEAR(covered, 41 * 29, 41 + 29);
}

TEST_F(RasterTest, WrapAndClampAddressingAtTheEdges) {
  const int tw = 4, th = 4;
  // Opaque texels pass through the default blend unchanged, so the target holds the sampled
  // colours themselves.
  auto texels = RandomPixels(tw * th, 3, true);
  struct Case {
    DWORD address;
    DWORD filter;
  } cases[] = {{D3DTADDRESS_CLAMP, D3DTEXF_POINT}, {D3DTADDRESS_WRAP, D3DTEXF_POINT},
               {D3DTADDRESS_CLAMP, D3DTEXF_LINEAR}, {D3DTADDRESS_WRAP, D3DTEXF_LINEAR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "address " << c.address << " filter " << c.filter);
    Begin();
    IDirect3DTexture9* tex = MakeTexture(tw, th, texels);
    device_->SetTexture(0, tex);
    SetFilter(c.filter);
    SetAddress(c.address);
    // 16 x 16 pixels over u, v from -0.5 to 1.5: 8 texels over 16 pixels, so a
    // magnification by 2 around the texture's edges.
    DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF, -0.5f, -0.5f, 1.5f, 1.5f);
    device_->SetTexture(0, nullptr);
    tex->Release();
    auto bb = BackBuffer();
    bool wrap = c.address == D3DTADDRESS_WRAP;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Pixel x = 0 has u = -0.4375, or -1.75 texels of 4: point sampling takes texel -2, which
        // wraps to 2 and clamps to 0. Steps are half a texel and begin a quarter off, so no sample
        // lands on a boundary between texels and the point comparison can demand equality.
        double u = -0.5 + (x + 0.5) / 8.0, v = -0.5 + (y + 0.5) / 8.0;
        uint32_t want;
        if (c.filter == D3DTEXF_POINT) {
          auto addr = [&](long i, int n) { return wrap ? static_cast<int>(((i % n) + n) % n) : std::clamp<int>(i, 0, n - 1); };
          want = texels[addr(static_cast<long>(std::floor(v * th)), th) * tw + addr(static_cast<long>(std::floor(u * tw)), tw)];
          ASSERT_EQ(bb[y * width_ + x], want) << x << "," << y;
        } else {
          want = ReferenceSample(texels, tw, th, u, v, wrap) | 0xFF000000u;
          // Linear filtering is held to the reference in doubles with one step of slack per
          // channel, for differences in how the weights are rounded.
          ASSERT_LE(MaxChannelDiff(bb[y * width_ + x], want), 1) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(RasterTest, BilinearAtSubPixelOffsetsStaysWithinTwoOfTheReference) {
  const int tw = 16, th = 12;
  auto texels = RandomPixels(tw * th, 11, true);
  const float offsets[][2] = {{0.25f, 0.5f}, {0.5f, 0.0f}, {0.1f, 0.9f}, {0.75f, 0.33f}};
  for (const auto& o : offsets) {
    SCOPED_TRACE(::testing::Message() << o[0] << "," << o[1]);
    Begin();
    IDirect3DTexture9* tex = MakeTexture(tw, th, texels);
    device_->SetTexture(0, tex);
    const float x0 = 20 + o[0], y0 = 9 + o[1];
    DrawSprite(x0, y0, tw, th);
    device_->SetTexture(0, nullptr);
    tex->Release();
    auto bb = BackBuffer();
    // The first row and column are left out because whether they are covered depends on the
    // offset. In the rest, x - x0 lies between texel centres: with an offset of 0.25 column 21
    // reads at 0.75, a quarter of texel 0 and three quarters of texel 1. Edge addressing thus
    // never affects the result.
    for (int y = 10; y < 9 + th; ++y) {
      for (int x = 21; x < 20 + tw; ++x) {
        double u = (x - x0 + 0.5) / tw, v = (y - y0 + 0.5) / th;
        ASSERT_LE(MaxChannelDiff(bb[y * width_ + x], ReferenceSample(texels, tw, th, u, v, false) | 0xFF000000u), 2)
            << x << "," << y;
      }
    }
  }
}

TEST_F(RasterTest, ScaledQuadOfASymmetricTextureIsSymmetric) {
  // A texture mirrored left to right and top to bottom, scaled 2.5 x 1.75 at a whole-pixel
  // position: the picture stays mirrored, within 2 per channel.
  const int tw = 8, th = 6;
  std::vector<uint32_t> texels(tw * th);
  auto base = RandomPixels(tw * th, 5, true);
  // Each texel is taken from the nearer half in both directions, so columns 0 and 7 are equal, as
  // are rows 0 and 5.
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) texels[y * tw + x] = base[std::min(y, th - 1 - y) * tw + std::min(x, tw - 1 - x)];
  Begin();
  IDirect3DTexture9* tex = MakeTexture(tw, th, texels);
  device_->SetTexture(0, tex);
  const int x0 = 6, y0 = 5, w = 20, h = 10;  // 8 x 2.5, 6 x 1.75 (rounded to whole pixels)
  DrawQuad(x0 - 0.5f, y0 - 0.5f, x0 + w - 0.5f, y0 + h - 0.5f, 0xFFFFFFFF);
  device_->SetTexture(0, nullptr);
  tex->Release();
  auto bb = BackBuffer();
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      uint32_t p = bb[y * width_ + x];
      // The mirror image of a column is 2 * x0 + w - 1 - x: column 6 pairs with 12 + 20 - 1 - 6 =
      // 25, the last one covered. Rows pair the same way, 5 with 14.
      ASSERT_LE(MaxChannelDiff(p, bb[y * width_ + (2 * x0 + w - 1 - x)]), 2) << x << "," << y;
      ASSERT_LE(MaxChannelDiff(p, bb[(2 * y0 + h - 1 - y) * width_ + x]), 2) << x << "," << y;
    }
  }
  // The row above and the column to the right must be untouched; a quad grown by a pixel on one
  // side could otherwise still look symmetric inside the checked area.
  EXPECT_EQ(bb[(y0 - 1) * width_ + x0], kBackground);
  EXPECT_EQ(bb[y0 * width_ + x0 + w], kBackground);
}

// Both texture sizes are odd, so the centre of the turn, (24.5, 22.5), is also the centre of a
// pixel, and each turned texel centre falls on a pixel centre again. With one size odd and the
// other even, a quarter turn would land between pixels and blend neighbours.
TEST_F(RasterTest, QuarterTurnsMapTexelsOntoPixels) {
  const int tw = 9, th = 5;
  auto texels = RandomPixels(tw * th, 9, true);
  struct Case {
    float angle;
    int dx, dy;  // pixel of texel (tx, ty) = centre + rotation of the texel's offset
  } cases[] = {{1.5707963f, 0, 0}, {3.1415927f, 0, 0}, {-1.5707963f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Begin();
    IDirect3DTexture9* tex = MakeTexture(tw, th, texels);
    device_->SetTexture(0, tex);
    // The texture's top-left at (20, 20), turned about its centre at the pixel corner (24.5, 22.5).
    DrawStrip(RotatedQuad(20, 20, tw, th, 24.5f, 22.5f, c.angle));
    device_->SetTexture(0, nullptr);
    tex->Release();
    auto bb = BackBuffer();
    float s = std::sin(c.angle), co = std::cos(c.angle);
    for (int ty = 0; ty < th; ++ty) {
      for (int tx = 0; tx < tw; ++tx) {
        double dx = 20 + tx + 0.5 - 24.5, dy = 20 + ty + 0.5 - 22.5;
        // Works out where a texel goes. Texel (0, 0) is 4 left of and 2 above the centre; a turn
        // by a quarter gives x = 24.5 + 2 - 0.5 = 26 and y = 22.5 - 4 - 0.5 = 18. Rounding absorbs
        // the small error of sine and cosine at a float angle.
        int x = static_cast<int>(std::lround(24.5 + co * dx - s * dy - 0.5));
        int y = static_cast<int>(std::lround(22.5 + s * dx + co * dy - 0.5));
        ASSERT_LE(MaxChannelDiff(bb[y * width_ + x], texels[ty * tw + tx]), 2) << tx << "," << ty;
      }
    }
  }
}

TEST_F(RasterTest, LinesCoverTheirStartButNotTheirEnd) {
  Begin();
  SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  // Two separate lines, one along a row and one down a column. The last pixel is left out, so
  // lines joined end to start draw the shared pixel once: x from 3 to 11 fills 3 to 10. The loops
  // below run past both ends to see that nothing more is drawn.
  QuadVertex line[4] = {{3.0f, 5.0f, 0, 1, 0xFFFF0000, 0, 0, 0}, {11.0f, 5.0f, 0, 1, 0xFFFF0000, 0, 1, 0},
                        {20.0f, 2.0f, 0, 1, 0xFF00FF00, 0, 0, 0}, {20.0f, 9.0f, 0, 1, 0xFF00FF00, 0, 0, 1}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_LINELIST, 2, line, sizeof(QuadVertex)), D3D_OK);
  auto bb = BackBuffer();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(bb[5 * width_ + x], x >= 3 && x < 11 ? 0xFFFF0000u : kBackground) << x;
  for (int y = 0; y < 12; ++y) EXPECT_EQ(bb[y * width_ + 20], y >= 2 && y < 9 ? 0xFF00FF00u : kBackground) << y;
}

// A bad vertex must cost only the triangles that use it. Of the four strip vertices just the first
// has the bad x, so the second triangle, made of the other three, must still be drawn.
TEST_F(RasterTest, NonFiniteAndHugeTrianglesAreDropped) {
  Begin();
  SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  const float nan = std::nanf(""), inf = INFINITY;
  // Besides NaN and the infinities there are two finite values far beyond any target. With -3e7
  // the first triangle would cover pixel (1, 1) if it were drawn, since that pixel is left of the
  // line joining its two good corners.
  const float bad[] = {nan, inf, -inf, 1e9f, -3e7f};
  for (float b : bad) {
    // The first triangle has the bad vertex; the second of the strip does not.
    std::vector<QuadVertex> q = {{b, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                 {10, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                 {0, 10, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                 {10, 10, 0, 1, 0xFFFFFFFF, 0, 0, 0}};
    DrawStrip(q);
  }
  auto bb = BackBuffer();
  EXPECT_EQ(bb[9 * width_ + 9], 0xFFFFFFFFu);  // inside the good triangle
  EXPECT_EQ(bb[1 * width_ + 1], kBackground);  // inside the dropped one only
}

// Renders one long scene with the fast paths off, then with them on in both kernel widths, and
// requires equal pixels without tolerance. The draws overlap in one target, so blending also has
// varied destination colours to work on.
TEST_F(RasterTest, FastPathsGiveTheSamePixelsAsTheGeneralPath) {
  const int tw = 32, th = 24;
  auto alpha_texels = RandomPixels(tw * th, 21, false);
  // Runs of fully transparent and fully opaque texels, as sprites have.
  for (int i = 0; i < tw * th; ++i) {
    // Only the alpha byte is cleared and the colours stay, so blends that ignore source alpha
    // still have something to show. The second rule is applied last and wins where they meet:
    // texel 5 is first made clear and then opaque.
    if ((i / 7) % 3 == 0) alpha_texels[i] &= 0x00FFFFFF;
    if ((i / 5) % 4 == 1) alpha_texels[i] |= 0xFF000000;
  }
  struct Draw {
    const char* name;
    DWORD src, dest;
    DWORD filter, address;
    float x, y, sx, sy, angle;
    uint32_t colour;
    bool modulate;
  } draws[] = {
      {"copy", D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 3, 2, 1, 1, 0, 0xFFFFFFFF, true},
      {"alpha 1:1", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 30, 5, 1, 1, 0, 0xFFFFFFFF, true},
      {"alpha faded", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 10, 40, 1, 1, 0, 0xCCFFFFFF, true},
      {"tinted", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 50, 30, 1, 1, 0, 0xFF80C040, true},
      {"select texture", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 12, 60, 1, 1, 0, 0x40FFFFFF, false},
      {"sub-pixel", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 41.3f, 17.6f, 1, 1, 0, 0xFFFFFFFF, true},
      {"sub-pixel wrap", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 70.5f, 3.25f, 1, 1, 0, 0xFFFFFFFF, true},
      {"point sub-pixel", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP, 80.7f, 50.2f, 1, 1, 0, 0xFFFFFFFF, true},
      {"scaled", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 5, 70, 1.7f, 1.3f, 0, 0xFFFFFFFF, true},
      {"minified", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 90, 70, 0.6f, 0.45f, 0, 0xFFFFFFFF, true},
      {"rotated", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 60, 60, 1.2f, 1.2f, 0.5f, 0xE0FFFFFF, true},
      {"multi", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 20, 20, 1, 1, 0, 0xFFFFFFFF, true},
      {"screen", D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 25, 25, 1, 1, 0, 0xFFFFFFFF, true},
      {"dodge", D3DBLEND_DESTCOLOR, D3DBLEND_ONE, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 28, 22, 1, 1, 0, 0xFFFFFFFF, true},
      {"invert", D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 33, 27, 1, 1, 0, 0xFFFFFFFF, true},
      {"add", D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 36, 31, 1, 1, 0, 0xFFFFFFFF, true},
      {"sub", D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 39, 35, 1, 1, 0, 0xFFFFFFFF, true},
      {"trueadd", D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 44, 39, 1, 1, 0, 0xFFFFFFFF, true},
  };
  // The knob is set before the device is made, and everything the scene uses is created and
  // released inside, so two calls differ only in their arguments and in the knobs.
  auto render = [&](bool fast, D3DFORMAT target_format) {
    gfxtest::Knobs().fast_paths = fast;
    MakeDevice(128, 96, target_format);
    ApplyDefaultStates();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    device_->BeginScene();
    IDirect3DTexture9* tex = MakeTexture(tw, th, alpha_texels);
    device_->SetTexture(0, tex);
    for (const Draw& d : draws) {
      SetBlend(d.src, d.dest);
      SetFilter(d.filter);
      SetAddress(d.address);
      if (d.modulate) {
        SetStage0(D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      } else {
        // Here colour comes from the texture alone and alpha from the vertex alone. With the
        // colour 0x40FFFFFF the sprite is drawn at a quarter strength, its own alpha ignored.
        SetStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      }
      DrawStrip(RotatedQuad(d.x, d.y, tw * d.sx, th * d.sy, d.x + 8, d.y + 6, d.angle, d.colour));
    }
    // An opaque texture: stored without blending where that gives the same pixels.
    IDirect3DTexture9* opaque = MakeTexture(tw, th, RandomPixels(tw * th, 4, true));
    device_->SetTexture(0, opaque);
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    SetStage0(D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    SetAddress(D3DTADDRESS_CLAMP);
    const float opaque_places[3][3] = {{70, 40, 1}, {95.4f, 10.8f, 1}, {60, 70, 1.6875f}};
    for (const auto& o : opaque_places) DrawStrip(RotatedQuad(o[0], o[1], tw * o[2], th * o[2], 0, 0, 0));
    device_->SetTexture(0, nullptr);
    opaque->Release();
    // Glyph outlines through the four-texture shader: one texture on four stages, four
    // offset coordinate sets, one to one and scaled, running over the texture's right edge.
    DrawOutlines(tex, tw, th, 0xC0FF4020);
    DrawOutlines(tex, tw, th, 0xFF2040FF);  // an opaque outline colour: the sums in bytes
    // DrawOutlines leaves the four-coordinate vertex format set, and the quads that follow have
    // one coordinate set.
    device_->SetFVF(kFvf1);
    // Gradient colour quads, through the rectangle path and through two triangles.
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device_->SetTexture(0, nullptr);
    // flat gives corners the same colour in pairs, so it changes in one direction only. The four
    // corners of skew fit no single plane, as the alphas 0x80, 0x20, 0xC0 and 0x10 show, so the
    // two triangles have different gradients.
    const uint32_t flat[4] = {0x80FF0000, 0x80FF0000, 0x8000FF00, 0x8000FF00};
    const uint32_t skew[4] = {0x80FF0000, 0x2000FF00, 0xC00000FF, 0x10FFFFFF};
    DrawQuadColours(2, 80, 60, 94, flat);
    DrawQuadColours(64, 80, 126, 94, skew);
    device_->SetTexture(0, nullptr);
    // A tile of a picture smaller than its texture: opaque where the picture lies, clear
    // past it. Quads reading the picture alone (whole, and a part from inside), faded,
    // and one reading a column past its edge.
    std::vector<uint32_t> tile = RandomPixels(tw * th, 5, true);
    for (int i = 0; i < tw * th; ++i)
      if (i % tw >= 20 || i / tw >= 16) tile[static_cast<size_t>(i)] = 0;
    IDirect3DTexture9* part = MakeTexture(tw, th, tile);
    device_->SetTexture(0, part);
    SetStage0(D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    SetFilter(D3DTEXF_LINEAR);
    SetAddress(D3DTADDRESS_CLAMP);
    // Draws a rectangle of texels one to one: u0, v0, w and h are in texels, x and y in pixels.
    auto tile_quad = [&](float x, float y, int u0, int v0, int w, int h, uint32_t colour) {
      DrawQuad(x - 0.5f, y - 0.5f, x + w - 0.5f, y + h - 0.5f, colour, static_cast<float>(u0) / tw,
               static_cast<float>(v0) / th, static_cast<float>(u0 + w) / tw, static_cast<float>(v0 + h) / th);
    };
    // The first three quads stay within the 20 x 16 opaque part. The fourth is 21 wide and so
    // reads column 20, which is clear: treating that quad as opaque would store black where the
    // background must remain.
    tile_quad(2, 0, 0, 0, 20, 16, 0xFFFFFFFF);
    tile_quad(30, 84, 3, 5, 12, 9, 0xFFFFFFFF);
    tile_quad(50, 78, 0, 0, 20, 16, 0xC0FFFFFF);
    tile_quad(100, 78, 0, 0, 21, 16, 0xFFFFFFFF);
    // Scaled as at full screen: its rows read only opaque texels but for those at the
    // picture's right and bottom edges, where the filter reaches past it.
    DrawQuad(75.5f, 35.5f, 75.5f + 20 * 1.6875f, 35.5f + 16 * 1.6875f, 0xFFFFFFFF, 0, 0, 20.0f / tw, 16.0f / th);
    device_->SetTexture(0, nullptr);
    part->Release();
    tex->Release();
    auto bb = BackBuffer();
    ReleaseDevice();
    return bb;
  };
  // The general render is made once per format and serves as the reference for both kernel widths.
  // The 16-bit format adds the loss of colour bits on storing, which must also come out the same.
  for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}) {
    auto general = render(false, f);
    // The fast paths with the 256-bit row kernels (where the processor runs them) and with
    // the 128-bit ones.
    for (bool wide : {true, false}) {
      gfxtest::Knobs().wide_kernels = wide;
      auto fast = render(true, f);
      ASSERT_EQ(general.size(), fast.size());
      for (size_t i = 0; i < general.size(); ++i)
        ASSERT_EQ(fast[i], general[i]) << "format " << f << (wide ? " wide" : " narrow") << " pixel " << i % 128 << ","
                                       << i / 128;
    }
    gfxtest::Knobs().wide_kernels = true;
  }
}

// Glyph outlines through the four-texture shader keep their source from frame to frame
// while they are drawn the same way: each frame of a run of changes (new texels, another
// colour, moved by a fraction of a pixel), drawn with the kept sources, in bands of rows
// and in part, must have the pixels of the same frame made afresh.
TEST_F(RasterTest, GlyphOutlinesKeptFromFrameToFrameGiveThePixelsOfOnesMadeAfresh) {
  const int tw = 37, th = 29;
  auto texels = RandomPixels(tw * th, 9, false);
  for (int i = 0; i < tw * th; ++i)
    if ((i / 5) % 3 == 0) texels[i] &= 0x00FFFFFF;
  // Each entry changes at most one thing from the one before, and repeats sit between the changes,
  // so a kept source is both reused and made out of date by each kind of change: texels, colour,
  // screen position and texture position.
  struct Frame {
    uint32_t colour;
    float dx, du;  // moved on the screen, in the texture
    bool rewrite;
  } frames[] = {{0xFF2040FF, 0, 0, false},     {0xFF2040FF, 0, 0, false},     {0xFF2040FF, 0, 0, true},
                {0xC0FF4020, 0, 0, false},     {0xC0FF4020, 0, 0, false},     {0xC0FF4020, 3.25f, 0, false},
                {0xC0FF4020, 3.25f, 0, false}, {0xC0FF4020, 3.25f, 1, false}};
  // The reference run has keeping, bands and partial frames off; the other has all three on, with
  // bands of 7 rows. Frames are compared one by one, so a stale source shows in the frame where it
  // was first used wrongly.
  auto run = [&](bool kept) {
    gfxtest::Knobs().kept_outlines = kept;
    gfxtest::Knobs().band_rows = kept ? 7 : -1;
    gfxtest::Knobs().partial_frames = kept;
    MakeDevice(160, 96);
    ApplyDefaultStates();
    IDirect3DTexture9* tex = MakeTexture(tw, th, texels);
    IDirect3DTexture9* background = MakeTexture(tw, th, RandomPixels(tw * th, 3, true));
    std::vector<std::vector<uint32_t>> out;
    for (const Frame& f : frames) {
      // The texture keeps these white texels for all later frames, in both runs alike. A source
      // kept from the frame before no longer matches the texture at this point.
      if (f.rewrite) WriteRect(tex, RECT{3, 4, 20, 9}, 0xFFFFFFFF);
      device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
      device_->BeginScene();
      device_->SetFVF(kFvf1);
      device_->SetTexture(0, background);
      DrawQuad(-0.5f, -0.5f, 159.5f, 95.5f, 0xFFFFFFFF);
      device_->SetTexture(0, nullptr);
      DrawOutlines(tex, tw, th, f.colour, f.dx, f.du);
      device_->EndScene();
      // Present ends a frame, which is what keeping from frame to frame needs. The pixels are read
      // after it, so the back buffer must still hold them then.
      EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
      out.push_back(BackBuffer());
    }
    tex->Release();
    background->Release();
    ReleaseDevice();
    return out;
  };
  const auto afresh = run(false);
  const auto kept = run(true);
  for (size_t f = 0; f < afresh.size(); ++f) {
    // Differences are counted instead of stopping at the first, so a failure tells how much of
    // which frame is wrong and the remaining frames are still checked.
    size_t differ = 0;
    for (size_t i = 0; i < afresh[f].size(); ++i) differ += afresh[f][i] != kept[f][i] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "frame " << f;
  }
}

// Quads of every kind at random: placed anywhere (partly off the target), at whole and
// sub-pixel positions, unscaled, scaled, mirrored and turned; texture coordinates running
// off the texture with either addressing; point and linear filtering; faded, tinted and
// shaded colours; every blend pair; and glyph outlines through the four-texture shader.
// The fast paths with either kernel width must give the general path's pixels exactly.
TEST_F(RasterTest, RandomQuadsGiveTheGeneralPathsPixels) {
  const int tw = 37, th = 29;  // odd sizes: no row is a whole number of groups
  auto texels = RandomPixels(tw * th, 5, false);
  for (int i = 0; i < tw * th; ++i) {
    if ((i / 6) % 4 == 0) texels[i] &= 0x00FFFFFF;
    if ((i / 5) % 3 == 1) texels[i] |= 0xFF000000;
  }
  // The ordinary alpha pair is listed twice, so a third of the quads use it.
  const DWORD pairs[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_ZERO},
                            {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},        {D3DBLEND_ONE, D3DBLEND_ONE},
                            {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE},     {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}};
  auto render = [&](bool fast, bool wide, D3DFORMAT format) -> std::vector<uint32_t> {
    gfxtest::Knobs().fast_paths = fast;
    gfxtest::Knobs().wide_kernels = wide;
    MakeDevice(160, 96, format);
    ApplyDefaultStates();
    IDirect3DTexture9* tex = MakeTexture(tw, th, texels);
    IDirect3DTexture9* opaque = MakeTexture(tw, th, RandomPixels(tw * th, 6, true));
    ID3DXBuffer* code = nullptr;
    const char* text = gfx::kKnownShaderTexts[1].text;
    D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0, &code, nullptr);
    IDirect3DPixelShader9* outline = nullptr;
    device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &outline);
    code->Release();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    // Seeded inside render, so each call replays the same quads. That holds only while the number
    // and order of rng calls do not depend on fast, wide or format; a draw made under such a
    // condition would shift all the quads after it.
    std::mt19937 rng(17);
    auto real = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() % 10000) / 10000.0f; };
    for (int q = 0; q < 240; ++q) {
      bool whole = rng() % 2 == 0;
      // Left edges run from -30 to 149 and top edges from -20 to 89 on a 160 x 96 target, so quads
      // are cut off at all four sides.
      float x = whole ? static_cast<float>(static_cast<int>(rng() % 180) - 30) : real(-30, 150);
      float y = whole ? static_cast<float>(static_cast<int>(rng() % 110) - 20) : real(-20, 90);
      // Three of the eight scales are 1, to give the one-to-one paths enough work, and -1 stands
      // for a mirrored quad. The vertical scale copies the horizontal one in a third of the cases
      // and is otherwise chosen on its own.
      const float scales[] = {1, 1, 1, 1.6875f, 0.6f, 2.3f, -1, 1.3f};
      float sx = scales[rng() % 8], sy = rng() % 3 == 0 ? sx : scales[rng() % 8];
      float angle = rng() % 6 == 0 ? real(-1.0f, 1.0f) : 0.0f;
      float u0 = rng() % 3 == 0 ? 0.0f : real(-0.4f, 0.6f), v0 = rng() % 3 == 0 ? 0.0f : real(-0.4f, 0.6f);
      // Snaps the start to a whole texel in half of the cases: 0.3 * 37 = 11.1 becomes 11 / 37.
      // Together with a whole position and scale 1 this makes samples meet texel centres.
      if (rng() % 2 == 0) u0 = std::round(u0 * tw) / tw, v0 = std::round(v0 * th) / th;  // whole texels
      float du = real(0.2f, 1.2f), dv = real(0.2f, 1.2f);
      if (sx == 1 && sy == 1 && rng() % 2 == 0) du = real(4, 36) / tw, dv = real(4, 28) / th;
      // The size on the screen follows from the texels read: half of 37 texels at scale 1.6875 is
      // about 31.2 pixels. The absolute value keeps sizes positive, and mirroring is left to the
      // texture coordinates below.
      float w = std::fabs(sx) * du * tw, h = std::fabs(sy) * dv * th;
      for (int st = 0; st < 4; ++st) {
        // Each stage gets its own filter and addressing, so an outline quad may mix point and
        // linear or wrap and clamp among its four samples.
        SetFilter(rng() % 4 == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR, st);
        SetAddress(rng() % 3 == 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP, st);
      }
      const DWORD* pair = pairs[rng() % 6];
      SetBlend(pair[0], pair[1]);
      const uint32_t colours[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xCCFFFFFF, 0xFF80C040, 0x40FFFFFF, 0xFF302010};
      uint32_t colour = colours[rng() % 6];
      bool shaded = rng() % 8 == 0;
      // Corners in strip order, turned about the quad's centre.
      float cx = x + w / 2, cy = y + h / 2, c = std::cos(angle), s = std::sin(angle);
      float px[4], py[4], ku[4], kv[4];
      for (int k = 0; k < 4; ++k) {
        // The corner's offset from the centre is turned first and the half-pixel shift comes
        // after, so the shift itself is not rotated.
        float ox = (k & 1 ? w : 0) - w / 2, oy = (k & 2 ? h : 0) - h / 2;
        px[k] = cx + c * ox - s * oy - 0.5f;
        py[k] = cy + s * ox + c * oy - 0.5f;
        // A negative scale swaps the coordinates of the left and right corners, or of top and
        // bottom in the next line. The positions keep their order, so a mirrored quad has the same
        // winding as a plain one.
        ku[k] = sx < 0 ? (k & 1 ? u0 : u0 + du) : (k & 1 ? u0 + du : u0);
        kv[k] = sy < 0 ? (k & 2 ? v0 : v0 + dv) : (k & 2 ? v0 + dv : v0);
      }
      if (rng() % 5 == 0) {
        // A glyph outline: the four samples offset by a fraction of a texel or more.
        device_->SetPixelShader(outline);
        device_->SetFVF(kFvf4);
        for (int st = 0; st < 4; ++st) device_->SetTexture(st, tex);
        float off[4][2];
        for (auto& o : off) o[0] = real(-1.8f, 1.8f) / tw, o[1] = real(-1.8f, 1.8f) / th;
        Quad4Vertex v[4];
        for (int k = 0; k < 4; ++k) {
          v[k] = Quad4Vertex{px[k], py[k], 0, 1, colour, 0, {}};
          for (int t = 0; t < 4; ++t) v[k].uv[t][0] = ku[k] + off[t][0], v[k].uv[t][1] = kv[k] + off[t][1];
        }
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Quad4Vertex)), D3D_OK);
        for (int st = 0; st < 4; ++st) device_->SetTexture(st, nullptr);
        // The ordinary quads after this one need the texture stage states and one coordinate set
        // again; a shader or format left behind would change how they are drawn.
        device_->SetPixelShader(nullptr);
        device_->SetFVF(kFvf1);
        continue;
      }
      device_->SetTexture(0, rng() % 4 == 0 ? opaque : tex);
      SetStage0(D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      std::vector<QuadVertex> v(4);
      for (int k = 0; k < 4; ++k) {
        // Each corner of a shaded quad gets a random colour, with the top bit of alpha forced so
        // that it is at least half opaque and a difference stays visible.
        uint32_t corner = shaded ? static_cast<uint32_t>(rng()) | 0x80000000u : colour;
        v[k] = QuadVertex{px[k], py[k], 0, 1, corner, 0, ku[k], kv[k]};
      }
      DrawStrip(v);
    }
    device_->SetTexture(0, nullptr);
    tex->Release();
    opaque->Release();
    outline->Release();
    auto bb = BackBuffer();
    ReleaseDevice();
    return bb;
  };
  for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}) {
    // Needed on each pass: the loop below leaves the band size at 7, and the reference for the
    // second format must be drawn without bands like the first.
    gfxtest::Knobs().band_rows = -1;
    auto general = render(false, false, f);
    // Also drawn a band of 7 rows at a time, every quad over a band in turn.
    for (int band : {-1, 7}) {
      // Two band settings by two kernel widths make four fast renders for each format, all held
      // against the one general render.
      gfxtest::Knobs().band_rows = band;
      for (bool wide : {true, false}) {
        auto fast = render(true, wide, f);
        ASSERT_EQ(fast.size(), general.size());
        for (size_t i = 0; i < general.size(); ++i)
          ASSERT_EQ(fast[i], general[i]) << "format " << f << (wide ? " wide" : " narrow") << " bands " << band
                                         << " pixel " << i % 160 << "," << i / 160;
      }
    }
  }
  // Knobs outlast the devices made in render, so the ones changed here are set again once the
  // loops are done.
  gfxtest::Knobs().fast_paths = true;
  gfxtest::Knobs().wide_kernels = true;
  gfxtest::Knobs().band_rows = 0;
}

}  // namespace
}  // namespace kirto::platform::testgfx
