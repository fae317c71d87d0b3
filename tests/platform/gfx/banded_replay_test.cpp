// A kept frame is drawn band by band of rows: every pixel must come out byte for byte as
// when each draw is drawn whole, whatever the band height and wherever a draw crosses a
// band's edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx_fixture.h"
#include "platform/gfx/shader.h"

namespace kirto::platform::testgfx {
namespace {

constexpr int kWidth = 96, kHeight = 80;

// Opaque and translucent texels with colour everywhere.
std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t a = (x + y) % 5 == 0 ? 0x80 : 0xFF;
      px[static_cast<size_t>(y * w + x)] = a << 24 | (x * 37 & 255) << 16 | (y * 53 & 255) << 8 | ((x ^ y) * 11 & 255);
    }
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

class BandedReplayTest : public GfxTest {
 protected:
  IDirect3DPixelShader9* Shader(int index) {
    ID3DXBuffer* code = nullptr;
    const char* text = gfx::kKnownShaderTexts[index].text;
    EXPECT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps), D3D_OK);
    code->Release();
    return ps;
  }

  // One frame of overlapping draws of many kinds, read with bands of this many rows.
  std::vector<uint32_t> Frame(int band_rows, bool fast) {
    gfxtest::Knobs().band_rows = band_rows;
    gfxtest::Knobs().fast_paths = fast;
    MakeDevice(kWidth, kHeight);
    ApplyDefaultStates();
    IDirect3DTexture9* picture = MakeTexture(32, 24, Picture(32, 24));
    IDirect3DTexture9* opaque = MakeSolidTexture(kWidth, kHeight, 0xFF405060);
    IDirect3DTexture9* glyphs = MakeTexture(64, 64, Coverage(64, 64));
    IDirect3DTexture9* outlines = MakeTexture(64, 64, Coverage(64, 64));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    device_->BeginScene();
    // A background over most of the frame, then sprites at whole and fractional positions.
    device_->SetTexture(0, opaque);
    DrawSprite(0, 3, kWidth, kHeight - 6);
    device_->SetTexture(0, picture);
    DrawSprite(5, 5, 32, 24);
    DrawSprite(30.5f, 14.25f, 32, 24, 0xC0FF8040);
    // Glyph quads overlapping by 4 pixels, outline pages and face page in turn, across the
    // band edges.
    for (int i = 0; i < 6; ++i) {
      const float x = 2.0f + 12.0f * static_cast<float>(i), y = 28.0f + static_cast<float>(i % 3);
      const float u = static_cast<float>(i % 4) * 0.25f;
      device_->SetTexture(0, outlines);
      DrawQuad(x - 0.5f, y - 0.5f, x + 15.5f, y + 15.5f, 0xFF302010, u, 0, u + 0.25f, 0.25f);
      device_->SetTexture(0, glyphs);
      DrawQuad(x - 0.5f, y - 0.5f, x + 15.5f, y + 15.5f, 0xE0FFFFFF, u, 0.25f, u + 0.25f, 0.5f);
    }
    // Scaled, minified and rotated quads.
    device_->SetTexture(0, picture);
    DrawStrip(RotatedQuad(50, 2, 32 * 1.7f, 24 * 1.3f, 50, 2, 0));
    DrawStrip(RotatedQuad(8, 50, 32 * 0.6f, 24 * 0.45f, 8, 50, 0));
    DrawStrip(RotatedQuad(60, 40, 30, 22, 75, 51, 0.6f, 0xD0FFFFFF));
    // Other blends.
    SetBlend(D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE);
    DrawSprite(40, 44, 32, 24);
    SetBlend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
    DrawSprite(20, 56, 32, 24, 0xFFFF8080);
    SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
    SetFilter(D3DTEXF_POINT);
    SetAddress(D3DTADDRESS_WRAP);
    DrawQuad(64, 54, 94, 78, 0x80FFFFFF, 0.75f, 0.75f, 1.6f, 1.4f);
    SetFilter(D3DTEXF_LINEAR);
    SetAddress(D3DTADDRESS_CLAMP);
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // The four-texture outline shader.
    IDirect3DPixelShader9* outline = Shader(1);
    device_->SetPixelShader(outline);
    device_->SetFVF(kFvf4);
    for (DWORD st = 0; st < 4; ++st) {
      device_->SetTexture(st, glyphs);
      SetFilter(D3DTEXF_LINEAR, static_cast<int>(st));
      SetAddress(D3DTADDRESS_CLAMP, static_cast<int>(st));
    }
    Quad4Vertex q[4];
    for (int c = 0; c < 4; ++c) {
      float kx = c & 1 ? 1.0f : 0.0f, ky = c & 2 ? 1.0f : 0.0f;
      q[c] = Quad4Vertex{70 + kx * 20 - 0.5f, 20 + ky * 20 - 0.5f, 0, 1, 0xFF000080, 0, {}};
      for (int t = 0; t < 4; ++t) {
        q[c].uv[t][0] = kx * 0.3f + (t & 1 ? 1.1f : -1.1f) / 64;
        q[c].uv[t][1] = ky * 0.3f + (t & 2 ? 1.1f : -1.1f) / 64;
      }
    }
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Quad4Vertex));
    for (DWORD st = 1; st < 4; ++st) device_->SetTexture(st, nullptr);
    device_->SetPixelShader(nullptr);
    device_->SetFVF(kFvf1);
    // A clear of a rectangle between draws, then colour quads with gradients and lines.
    D3DRECT rect{44, 30, 60, 46};
    device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    device_->SetTexture(0, nullptr);
    SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    const uint32_t corners[4] = {0x80FF0000u, 0xC000FF00u, 0x400000FFu, 0xFFFFFFFFu};
    DrawQuadColours(10, 12, 50, 70, corners);
    QuadVertex lines[6] = {{1, 1, 0, 1, 0xFFFF0000u, 0, 0, 0},     {90, 75, 0, 1, 0xFF00FFFFu, 0, 0, 0},
                           {80, 2, 0, 1, 0xFFFFFF00u, 0, 0, 0},    {70.5f, 79, 0, 1, 0xFFFFFF00u, 0, 0, 0},
                           {2, 40.25f, 0, 1, 0xFF8080FFu, 0, 0, 0}, {95, 41.75f, 0, 1, 0xFF8080FFu, 0, 0, 0}};
    device_->DrawPrimitiveUP(D3DPT_LINELIST, 3, lines, sizeof(QuadVertex));
    device_->EndScene();
    std::vector<uint32_t> pixels = BackBuffer();
    device_->SetTexture(0, nullptr);
    outline->Release();
    for (IDirect3DTexture9* t : {picture, opaque, glyphs, outlines}) t->Release();
    ReleaseDevice();
    return pixels;
  }
};

TEST_F(BandedReplayTest, BandsGiveThePixelsOfWholeDraws) {
  for (bool fast : {true, false}) {
    const std::vector<uint32_t> whole = Frame(1 << 20, fast);
    for (int band : {1, 3, 7, 16, 0}) {
      const std::vector<uint32_t> banded = Frame(band, fast);
      ASSERT_EQ(banded.size(), whole.size());
      size_t differ = 0, first = 0;
      for (size_t i = 0; i < whole.size(); ++i) {
        if (banded[i] != whole[i] && differ++ == 0) first = i;
      }
      EXPECT_EQ(differ, 0u) << "bands of " << band << " rows, fast paths " << fast << ": first at (" << first % kWidth
                            << ", " << first / kWidth << ")";
    }
  }
  // The frame is not all background: the draws above it show.
  const std::vector<uint32_t> frame = Frame(0, true);
  EXPECT_NE(frame[static_cast<size_t>(30 * kWidth + 10)], 0xFF405060u);
}

}  // namespace
}  // namespace kirto::platform::testgfx
