// The player's start-up render probe, step by step as it makes its calls, on this device:
// a 16 x 16 grey ramp drawn straight to the back buffer and through render-target textures
// of 1024 x 1024 and 1024 x 640 must come back (nearly) unchanged.
#include <cstring>

#include "platform/gfx/gfx_fixture.h"

namespace kirto::platform::testgfx {
namespace {

class ProbeTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    MakeDevice(1024, 640);
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(1024, 640, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &capture_, nullptr),
              D3D_OK);
    // The reset of every state, then blend key 0.
    ApplyDefaultStates();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    for (int i = 0; i < 256; ++i) ramp_.push_back(0xFF000000u | static_cast<uint32_t>(i) * 0x010101u);
    // The 16 x 16 test texture is a render target: default pool, filled through a
    // system-memory scratch texture of its size.
    test_texture_ = MakeTexture(16, 16, ramp_, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    ASSERT_NE(test_texture_, nullptr);
  }
  void TearDown() override {
    if (test_texture_ != nullptr) test_texture_->Release();
    if (capture_ != nullptr) capture_->Release();
    GfxTest::TearDown();
  }

  void ProbeDraw(IDirect3DTexture9* texture, float u1, float v1) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->SetTexture(0, texture);
    device_->SetFVF(kFvf1);
    DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF, 0, 0, u1, v1);
    device_->SetTexture(0, nullptr);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
  }

  int ProbeCheck() {
    IDirect3DSurface9* bb = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    EXPECT_EQ(device_->GetRenderTargetData(bb, capture_), D3D_OK);
    bb->Release();
    D3DLOCKED_RECT lr;
    EXPECT_EQ(capture_->LockRect(&lr, nullptr, 0), D3D_OK);
    std::vector<uint32_t> got(256);
    for (int y = 0; y < 16; ++y) std::memcpy(&got[y * 16], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, 64);
    capture_->UnlockRect();
    int agree = 0;
    for (int i = 0; i < 255; ++i) agree += ((got[i] ^ ramp_[i]) & 0x00FCFEFC) == 0;
    return agree;
  }

  // Draws the test texture into a render-target texture and that to the back buffer.
  int ThroughRenderTarget(UINT w, UINT h, float u1, float v1, HRESULT* created) {
    IDirect3DSurface9* bb = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    IDirect3DTexture9* rt = nullptr;
    *created = device_->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr);
    if (FAILED(*created)) {
      bb->Release();
      return 0;
    }
    IDirect3DSurface9* level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    device_->ColorFill(level, nullptr, 0);
    device_->SetRenderTarget(0, level);
    level->Release();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ProbeDraw(test_texture_, 1, 1);
    device_->SetRenderTarget(0, bb);
    bb->Release();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ProbeDraw(rt, u1, v1);
    EXPECT_EQ(rt->Release(), 0u);
    return ProbeCheck();
  }

  IDirect3DSurface9* capture_ = nullptr;
  IDirect3DTexture9* test_texture_ = nullptr;
  std::vector<uint32_t> ramp_;
};

TEST_F(ProbeTest, EveryProbeStepGivesTheRampBack) {
  ProbeDraw(test_texture_, 1, 1);
  EXPECT_EQ(ProbeCheck(), 255);
  HRESULT created;
  EXPECT_EQ(ThroughRenderTarget(1024, 1024, 0.015625f, 0.015625f, &created), 255);
  EXPECT_EQ(created, D3D_OK);
  EXPECT_EQ(ThroughRenderTarget(1024, 640, 0.015625f, 0.025f, &created), 255);
  EXPECT_EQ(created, D3D_OK);
}

TEST_F(ProbeTest, PowerOfTwoCapsLeaveOnlyTheSquareRenderTarget) {
  gfxtest::Knobs().caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
  HRESULT created;
  EXPECT_EQ(ThroughRenderTarget(1024, 1024, 0.015625f, 0.015625f, &created), 255);
  ThroughRenderTarget(1024, 640, 0.015625f, 0.025f, &created);
  EXPECT_EQ(created, D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace kirto::platform::testgfx
