// The device keeps a frame's draws into the back buffer back until the frame is shown or
// read: the pixels are those of drawing at once, whatever happens to the textures after a
// draw, and a frame that draws the same as the last one keeps its pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_fixture.h"

namespace kirto::platform::testgfx {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

class KeptFrameTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    MakeDevice(64, 32);
    ApplyDefaultStates();
  }
  void Fill(IDirect3DTexture9* t, uint32_t colour) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    auto* p = static_cast<uint32_t*>(lr.pBits);
    for (int i = 0; i < 8 * 8; ++i) p[i] = colour;
    t->UnlockRect(0);
  }
  void BeginFrame() { device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0); }
};

TEST_F(KeptFrameTest, DrawsSeeTexturesAsTheyWereWhenDrawn) {
  IDirect3DTexture9* a = MakeSolidTexture(8, 8, kRed);
  IDirect3DTexture9* b = MakeSolidTexture(8, 8, kBlue);
  BeginFrame();
  device_->SetTexture(0, a);
  DrawSprite(0, 0, 8, 8);
  Fill(a, kGreen);  // rewritten after its draw, before the frame is read
  DrawSprite(16, 0, 8, 8);
  device_->SetTexture(0, b);
  DrawSprite(32, 0, 8, 8);
  device_->SetTexture(0, nullptr);
  b->Release();  // gone before the frame is read
  EXPECT_EQ(Pixel(2, 2), kRed);
  EXPECT_EQ(Pixel(18, 2), kGreen);
  EXPECT_EQ(Pixel(34, 2), kBlue);
  EXPECT_EQ(Pixel(50, 2), 0xFF000000u);
  a->Release();
}

TEST_F(KeptFrameTest, TheSameDrawsKeepThePixelsAndNewTexelsShow) {
  IDirect3DTexture9* a = MakeSolidTexture(8, 8, kRed);
  auto frame = [&](float x) {
    BeginFrame();
    device_->SetTexture(0, a);
    DrawSprite(x, 0, 8, 8);
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  };
  frame(4);
  const std::vector<uint32_t> first = BackBuffer();
  frame(4);
  EXPECT_EQ(BackBuffer(), first);
  Fill(a, kGreen);  // the same draws of other texels
  frame(4);
  EXPECT_EQ(Pixel(6, 2), kGreen);
  frame(20);  // other vertices
  EXPECT_EQ(Pixel(6, 2), 0xFF000000u);
  EXPECT_EQ(Pixel(22, 2), kGreen);
  // A draw after the frame was read goes to the back buffer at once, and the frame after it
  // is drawn whole again.
  BeginFrame();
  device_->SetTexture(0, a);
  DrawSprite(20, 0, 8, 8);
  EXPECT_EQ(Pixel(22, 2), kGreen);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  uint32_t corners[4] = {kBlue, kBlue, kBlue, kBlue};
  SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  DrawQuadColours(-0.5f, -0.5f, 63.5f, 31.5f, corners);
  EXPECT_EQ(Pixel(22, 2), kBlue);
  ApplyDefaultStates();
  device_->SetTexture(0, nullptr);
  frame(20);
  EXPECT_EQ(Pixel(22, 2), kGreen);
  EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
  EXPECT_EQ(gfxtest::PresentedFrames(device_), 5);
  a->Release();
}

TEST_F(KeptFrameTest, CopiesOutOfTheBackBufferSeeTheFrame) {
  IDirect3DTexture9* a = MakeSolidTexture(8, 8, kRed);
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  IDirect3DTexture9* copy = nullptr;
  ASSERT_EQ(device_->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &copy, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(copy->GetSurfaceLevel(0, &level), D3D_OK);
  BeginFrame();
  device_->SetTexture(0, a);
  DrawSprite(0, 0, 8, 8);
  ASSERT_EQ(device_->StretchRect(bb, nullptr, level, nullptr, D3DTEXF_POINT), D3D_OK);
  std::vector<uint32_t> px;
  ASSERT_TRUE(gfxtest::ReadPixels(level, &px, nullptr, nullptr));
  EXPECT_EQ(px[2 * 64 + 2] | 0xFF000000u, kRed);
  device_->SetTexture(0, nullptr);
  level->Release();
  copy->Release();
  bb->Release();
  a->Release();
}

}  // namespace
}  // namespace kirto::platform::testgfx
