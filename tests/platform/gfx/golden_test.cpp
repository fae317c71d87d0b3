// One composed picture against its golden image, so that any change to what the device
// draws shows: sprites unscaled, sub-pixel, scaled and turned, colour quads with gradients,
// lines, glyph outlines through the four-texture shader, the sepia filter, the blend modes.
// KIRTO_UPDATE_GOLDENS=1 writes the image anew (look at it before committing it).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gfx_fixture.h"
#include "platform/gfx/png.h"
#include "platform/gfx/shader.h"

namespace kirto::platform::testgfx {
namespace {

// A picture with smooth gradients, hard edges and a soft round alpha edge.
std::vector<uint32_t> Picture(int w, int h) {
  // Both sides must be at least 2, because the gradients divide by w - 1 and h - 1.
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
      // The distance from the centre is scaled to reach 1 at the middle of each side, so the
      // corners lie beyond it and are transparent.
      double r = std::sqrt(dx * dx + dy * dy) * 2;
      // Alpha falls from 255 at 0.8 to 0 at 1.0; at 0.9 it is 127.
      uint32_t a = r < 0.8 ? 255 : (r < 1.0 ? static_cast<uint32_t>((1.0 - r) * 5 * 255) : 0);
      uint32_t red = static_cast<uint32_t>(255 * x / (w - 1)), green = static_cast<uint32_t>(255 * y / (h - 1));
      // A checkerboard of 4 x 4 squares: x = 8, y = 4 gives 2 + 1, which is odd, so blue is 255.
      uint32_t blue = ((x / 4 + y / 4) & 1) ? 255 : 40;
      px[y * w + x] = a << 24 | red << 16 | green << 8 | blue;
    }
  }
  return px;
}

class GoldenTest : public GfxTest {
 protected:
  // Goes from text to byte code to shader. The code buffer can go once the shader exists; the
  // shader itself is the caller's to release.
  IDirect3DPixelShader9* Shader(int index) {
    ID3DXBuffer* code = nullptr;
    const char* text = gfx::kKnownShaderTexts[index].text;
    EXPECT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps), D3D_OK);
    code->Release();
    return ps;
  }

  // The order of steps is part of the picture: later draws blend over earlier ones, and the sepia
  // step copies what is there by then. Moving a step can change the golden image.
  void Compose() {
    MakeDevice(160, 120);
    ApplyDefaultStates();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
    device_->BeginScene();
    const int tw = 32, th = 24;
    IDirect3DTexture9* tex = MakeTexture(tw, th, Picture(tw, th));
    device_->SetTexture(0, tex);
    DrawSprite(4, 4, tw, th);
    // The fractional position makes linear filtering mix neighbouring texels.
    DrawSprite(40.5f, 4.25f, tw, th);
    DrawStrip(RotatedQuad(76, 2, tw * 1.5f, th * 1.5f, 76, 2, 0));
    // (136, 20) is the sprite's own centre, 120 + 32 / 2 and 8 + 24 / 2, so it turns in place.
    DrawStrip(RotatedQuad(120, 8, tw, th, 136, 20, 0.6f, 0xC0FFFFFF));
    SetBlend(D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE);
    // Overlaps the first sprite's lower rows, so the blend meets both picture and background.
    DrawSprite(10, 20, tw, th);
    SetBlend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
    DrawSprite(4, 50, tw, th, 0xFFFF8080);
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // A quarter of the picture magnified four times with point sampling and wrapping.
    SetFilter(D3DTEXF_POINT);
    SetAddress(D3DTADDRESS_WRAP);
    // The coordinates span 16 x 12 texels over 32 x 32 pixels and pass 1.0 halfway, where wrapping
    // starts again at texel 0.
    DrawQuad(40, 40, 72, 72, 0xFFFFFFFF, 0.75f, 0.75f, 1.25f, 1.25f);
    SetFilter(D3DTEXF_LINEAR);
    SetAddress(D3DTADDRESS_CLAMP);
    // Glyph outline and face.
    IDirect3DPixelShader9* outline = Shader(1);
    device_->SetPixelShader(outline);
    device_->SetFVF(kFvf4);
    // The four stages sample one texture, each through its own sampler, and the default states
    // covered only sampler 0.
    for (DWORD st = 0; st < 4; ++st) {
      device_->SetTexture(st, tex);
      SetFilter(D3DTEXF_LINEAR, static_cast<int>(st));
      SetAddress(D3DTADDRESS_CLAMP, static_cast<int>(st));
    }
    const float d = 1.11f, a = 1.67f;
    // Offsets in texels, divided by the texture size below. The diagonal ones are about 1.57 long
    // and the straight ones 1.67, so the two passes sample a rough ring of eight points.
    const float offsets[2][4][2] = {{{-d, -d}, {d, -d}, {-d, d}, {d, d}}, {{a, 0}, {-a, 0}, {0, a}, {0, -a}}};
    for (const auto& set : offsets) {
      Quad4Vertex q[4];
      for (int c = 0; c < 4; ++c) {
        // Bit 0 of c means right and bit 1 bottom, which yields the strip order TL, TR, BL, BR.
        float kx = c & 1 ? 1.0f : 0.0f, ky = c & 2 ? 1.0f : 0.0f;
        q[c] = Quad4Vertex{80 + kx * tw - 0.5f, 50 + ky * th - 0.5f, 0, 1, 0xFF000080, 0, {}};
        for (int t = 0; t < 4; ++t) {
          q[c].uv[t][0] = kx + set[t][0] / tw;
          q[c].uv[t][1] = ky + set[t][1] / th;
        }
      }
      device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Quad4Vertex));
    }
    // ReleaseDevice unbinds stage 0 only, so the others are cleared here. Stage 0 keeps the
    // picture for the face drawn next.
    for (DWORD st = 1; st < 4; ++st) device_->SetTexture(st, nullptr);
    device_->SetPixelShader(nullptr);
    // Must be back before DrawSprite, whose vertices carry a single coordinate pair.
    device_->SetFVF(kFvf1);
    DrawSprite(80, 50, tw, th);
    // The sepia filter over a rectangle of what is there, copied into a render target.
    IDirect3DTexture9* rt = nullptr;
    device_->CreateTexture(48, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr);
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* bb = nullptr;
    rt->GetSurfaceLevel(0, &level);
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    RECT from{0, 0, 48, 32};
    // Source and target are both 48 x 32, so this copies pixel for pixel.
    device_->StretchRect(bb, &from, level, nullptr, D3DTEXF_NONE);
    IDirect3DPixelShader9* sepia = Shader(5);
    device_->SetPixelShader(sepia);
    device_->SetTexture(0, rt);
    DrawSprite(110, 84, 48, 32);
    device_->SetPixelShader(nullptr);
    // Colour quads with gradients and a line list.
    device_->SetTexture(0, nullptr);
    SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    // The differing alphas let the background show through unevenly, so alpha interpolation is
    // covered too.
    const uint32_t corners[4] = {0xFFFF0000, 0x8000FF00, 0xC00000FF, 0x20FFFFFF};
    DrawQuadColours(4, 80, 60, 116, corners);
    QuadVertex line[4] = {{62, 80, 0, 1, 0xFFFFFF00, 0, 0, 0}, {104, 118, 0, 1, 0xFF00FFFF, 0, 0, 0},
                          {62, 118, 0, 1, 0xFFFF00FF, 0, 0, 0}, {108, 100, 0, 1, 0xFFFFFFFF, 0, 0, 0}};
    device_->DrawPrimitiveUP(D3DPT_LINELIST, 2, line, sizeof(QuadVertex));
    device_->EndScene();
    // The surfaces, shaders and textures made here must go before TearDown, which expects the
    // device's count to reach 0.
    level->Release();
    bb->Release();
    rt->Release();
    sepia->Release();
    outline->Release();
    tex->Release();
  }
};

TEST_F(GoldenTest, ComposedPictureMatchesItsGoldenImage) {
  Compose();
  auto got = BackBuffer();
  std::string path = std::string(KIRTO_SOURCE_DIR) + "/tests/golden/gfx_composite.png";
  const char* update = std::getenv("KIRTO_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(WritePng(path, got.data(), width_, height_));
    // Skipping keeps a run that only wrote the image from counting as a passed comparison.
    GTEST_SKIP() << "wrote " << path;
  }
  std::vector<uint32_t> want;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(path, &want, &w, &h)) << path;
  // Equal sizes are required before the loop, which indexes both images with one i.
  ASSERT_EQ(w, width_);
  ASSERT_EQ(h, height_);
  int differing = 0, worst = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    int diff = MaxChannelDiff(got[i], want[i]);
    differing += diff != 0;
    worst = std::max(worst, diff);
  }
  // The match must be exact; the worst difference only tells how far off a failure is.
  EXPECT_EQ(differing, 0) << "worst channel difference " << worst;
}

}  // namespace
}  // namespace kirto::platform::testgfx
