// Updates from a system-memory texture copy what was locked since the last update, and the
// outline shader's alpha plane of the destination follows such a rectangle without being
// made again: the pixels drawn are those of a texture filled whole.
#include <cstring>

#include "platform/gfx/gfx_fixture.h"

namespace kirto::platform::testgfx {
namespace {

const char* const kFourTexture =
    "ps_1_1 \ntex t0 \ntex t1 \ntex t2 \ntex t3 \nmov r0.rgb, v0 \nmov r0.a,   t0 \nmad_sat r0.a,   t1, v0, r0 \n"
    "mad_sat r0.a,   t2, v0, r0 \nmad_sat r0.a,   t3, v0, r0 \nmul r0.a, r0, v0 \n";

class DirtyUpdateTest : public GfxTest {
 protected:
  static std::vector<uint32_t> Read(IDirect3DTexture9* t) { return gfxtest::ReadTextureLevel(t); }

  IDirect3DTexture9* DefaultTexture(int size) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    return t;
  }

  // The texture's outline as the glyph layer draws it: eight offset samples through the
  // four-texture shader, two strips over the whole target.
  std::vector<uint32_t> Outline(IDirect3DTexture9* t) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    device_->SetPixelShader(shader_);
    device_->SetFVF(kFvf4);
    for (DWORD st = 0; st < 4; ++st) {
      device_->SetTexture(st, t);
      SetFilter(D3DTEXF_LINEAR, static_cast<int>(st));
      SetAddress(D3DTADDRESS_CLAMP, static_cast<int>(st));
    }
    const float d = 1.1f, a = 1.6f;
    const float offsets[2][4][2] = {{{-d, -d}, {d, -d}, {-d, d}, {d, d}}, {{a, 0}, {-a, 0}, {0, a}, {0, -a}}};
    for (const auto& set : offsets) {
      Quad4Vertex q[4];
      for (int c = 0; c < 4; ++c) {
        float kx = c & 1 ? 1.0f : 0.0f, ky = c & 2 ? 1.0f : 0.0f;
        q[c] = Quad4Vertex{kx * 32 - 0.5f, ky * 32 - 0.5f, 0, 1, 0xFFFF8000, 0, {}};
        for (int s = 0; s < 4; ++s) {
          q[c].uv[s][0] = kx + set[s][0] / 32;
          q[c].uv[s][1] = ky + set[s][1] / 32;
        }
      }
      device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Quad4Vertex));
    }
    for (DWORD st = 0; st < 4; ++st) device_->SetTexture(st, nullptr);
    device_->SetPixelShader(nullptr);
    device_->SetFVF(kFvf1);
    return BackBuffer();
  }

  void MakeShader() {
    ID3DXBuffer* code = nullptr;
    ASSERT_EQ(D3DXAssembleShader(kFourTexture, static_cast<UINT>(std::strlen(kFourTexture)), nullptr, nullptr, 0, &code,
                                 nullptr),
              D3D_OK);
    ASSERT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader_), D3D_OK);
    code->Release();
  }

  IDirect3DPixelShader9* shader_ = nullptr;
};

TEST_F(DirtyUpdateTest, AnUpdateCopiesWhatWasLockedSinceTheLastOne) {
  MakeDevice(32, 32);
  IDirect3DTexture9* sys = MakeSolidTexture(16, 16, 0x80112233u, D3DPOOL_SYSTEMMEM);
  IDirect3DTexture9* a = DefaultTexture(16);
  IDirect3DTexture9* b = DefaultTexture(16);
  ASSERT_EQ(device_->UpdateTexture(sys, a), D3D_OK);
  EXPECT_EQ(Read(a)[0], 0x80112233u) << "a new texture is dirty whole";

  // The update took the region: a second one copies nothing.
  ASSERT_EQ(device_->UpdateTexture(sys, b), D3D_OK);
  EXPECT_EQ(Read(b)[0], 0u);

  // Two locked rectangles: their bounding rectangle goes across, the rest stays.
  WriteRect(sys, RECT{2, 3, 5, 6}, 0xFF00FF00u);
  WriteRect(sys, RECT{8, 8, 10, 9}, 0xFF0000FFu);
  ASSERT_EQ(device_->UpdateTexture(sys, b), D3D_OK);
  std::vector<uint32_t> got = Read(b);
  EXPECT_EQ(got[3 * 16 + 2], 0xFF00FF00u);
  EXPECT_EQ(got[8 * 16 + 9], 0xFF0000FFu);
  EXPECT_EQ(got[6 * 16 + 6], 0x80112233u) << "inside the bounding rectangle";
  EXPECT_EQ(got[1 * 16 + 1], 0u) << "outside it";
  EXPECT_EQ(got[15 * 16 + 15], 0u);
  for (IUnknown* u : std::initializer_list<IUnknown*>{sys, a, b}) u->Release();
}

TEST_F(DirtyUpdateTest, TheOutlineOfATextureUpdatedByRectanglesIsThatOfOneFilledWhole) {
  MakeDevice(32, 32);
  ApplyDefaultStates();
  MakeShader();
  std::vector<uint32_t> pixels(32 * 32, 0);
  for (int y = 4; y < 12; ++y)
    for (int x = 5; x < 9; ++x) pixels[static_cast<size_t>(y) * 32 + x] = 0xFFFFFFFFu;
  IDirect3DTexture9* sys = MakeTexture(32, 32, pixels, D3DPOOL_SYSTEMMEM);
  IDirect3DTexture9* page = DefaultTexture(32);
  ASSERT_EQ(device_->UpdateTexture(sys, page), D3D_OK);
  Outline(page);  // the alpha plane is made once, here

  // A few glyphs more, each its own rectangle, as an atlas page gets them frame by frame.
  const RECT cells[] = {{16, 4, 24, 12}, {4, 18, 10, 28}, {20, 20, 21, 31}};
  for (const RECT& r : cells) {
    WriteRect(sys, r, 0x7FFFFFFFu);
    ASSERT_EQ(device_->UpdateTexture(sys, page), D3D_OK);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) pixels[static_cast<size_t>(y) * 32 + x] = 0x7FFFFFFFu;
    std::vector<uint32_t> kept = Outline(page);
    IDirect3DTexture9* whole = MakeTexture(32, 32, pixels, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(kept, Outline(whole)) << "after the cell at " << r.left << "," << r.top;
    whole->Release();
  }
  for (IUnknown* u : std::initializer_list<IUnknown*>{sys, page, shader_}) u->Release();
}

}  // namespace
}  // namespace kirto::platform::testgfx