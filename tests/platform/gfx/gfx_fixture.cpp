/*
 * Builds the headless device the graphics tests draw on and reads back what was drawn. A test
 * calls MakeDevice first, since textures, states and draws all go through device_.
 * ApplyDefaultStates then sets a known pipeline that SetBlend, SetStage0, SetFilter and SetAddress
 * vary. The quad helpers build vertex lists that end in DrawStrip, and BackBuffer and Pixel read
 * the result. Textures handed out belong to the test, which releases them before the device goes.
 */
#include "platform/gfx/gfx_fixture.h"

#include <cmath>
#include <cstring>

namespace kirto::platform::testgfx {

// Alpha counts like the colour channels: 0xFF102030 against 0xFE142030 gives 4, from red.
int MaxChannelDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int sh = 0; sh < 32; sh += 8) m = std::max(m, std::abs(ChannelOf(a, sh) - ChannelOf(b, sh)));
  return m;
}

void GfxTest::SetUp() { gfxtest::ResetKnobs(); }

// The device goes first, so it is torn down under the knobs the test ran with; the reset then
// keeps them from reaching the next test.
void GfxTest::TearDown() {
  ReleaseDevice();
  gfxtest::ResetKnobs();
}

// May be called again within a test, as any former device is released first. The size is stored
// only on success, and Pixel depends on it for its row length.
void GfxTest::MakeDevice(int width, int height, D3DFORMAT format) {
  ReleaseDevice();
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = static_cast<UINT>(width);
  pp.BackBufferHeight = static_cast<UINT>(height);
  pp.BackBufferFormat = format;
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &pp, &device_), D3D_OK);
  width_ = width;
  height_ = height;
}

// Expecting a count of 0 turns a device reference still held somewhere into a failure. Only stage
// 0 is unbound here, so a test that binds textures to other stages clears those itself. Nulling
// both pointers lets TearDown follow an explicit call.
void GfxTest::ReleaseDevice() {
  if (device_ != nullptr) {
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
  }
  if (d3d_ != nullptr) {
    d3d_->Release();
    d3d_ = nullptr;
  }
}

IDirect3DTexture9* GfxTest::MakeTexture(int width, int height, const std::vector<uint32_t>& pixels, D3DPOOL pool,
                                        DWORD usage, D3DFORMAT format) {
  EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * height);
  IDirect3DTexture9* staging = nullptr;
  // UpdateTexture copies from system memory to the default pool, so such a texture needs a staging
  // copy; the caller's usage goes to the final texture alone.
  D3DPOOL fill_pool = pool == D3DPOOL_DEFAULT ? D3DPOOL_SYSTEMMEM : pool;
  DWORD fill_usage = pool == D3DPOOL_DEFAULT ? 0 : usage;
  if (device_->CreateTexture(width, height, 1, fill_usage, format, fill_pool, &staging, nullptr) != D3D_OK) {
    ADD_FAILURE() << "texture creation";
    return nullptr;
  }
  D3DLOCKED_RECT lr;
  EXPECT_EQ(staging->LockRect(0, &lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(format, D3DFMT_A8R8G8B8) << "the helper fills 32-bit textures only";
  // Copied row by row because the pitch is the device's choice and may exceed width * 4.
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &pixels[static_cast<size_t>(y) * width], width * 4u);
  staging->UnlockRect(0);
  if (pool != D3DPOOL_DEFAULT) return staging;
  IDirect3DTexture9* tex = nullptr;
  EXPECT_EQ(device_->CreateTexture(width, height, 1, usage, format, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
  EXPECT_EQ(device_->UpdateTexture(staging, tex), D3D_OK);
  staging->Release();
  return tex;
}

IDirect3DTexture9* GfxTest::MakeSolidTexture(int width, int height, uint32_t colour, D3DPOOL pool) {
  return MakeTexture(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour), pool);
}

void GfxTest::ApplyDefaultStates() {
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_LIGHTING, 0);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  SetStage0(D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  // A test may have switched later stages on, and calling this again must undo that. Bound
  // textures stay as they are, and filter and address are set for sampler 0 only.
  for (int s = 1; s < 4; ++s) {
    device_->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  SetFilter(D3DTEXF_LINEAR);
  SetAddress(D3DTADDRESS_CLAMP);
  device_->SetPixelShader(nullptr);
  device_->SetFVF(kFvf1);
}

void GfxTest::SetBlend(DWORD src, DWORD dest) {
  device_->SetRenderState(D3DRS_SRCBLEND, src);
  device_->SetRenderState(D3DRS_DESTBLEND, dest);
}

void GfxTest::SetStage0(DWORD colorop, DWORD colorarg1, DWORD colorarg2, DWORD alphaop, DWORD alphaarg1,
                        DWORD alphaarg2) {
  device_->SetTextureStageState(0, D3DTSS_COLOROP, colorop);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, colorarg1);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, colorarg2);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaop);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaarg1);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, alphaarg2);
}

void GfxTest::SetFilter(DWORD filter, int sampler) {
  device_->SetSamplerState(sampler, D3DSAMP_MAGFILTER, filter);
  device_->SetSamplerState(sampler, D3DSAMP_MINFILTER, filter);
}

void GfxTest::SetAddress(DWORD mode, int sampler) {
  device_->SetSamplerState(sampler, D3DSAMP_ADDRESSU, mode);
  device_->SetSamplerState(sampler, D3DSAMP_ADDRESSV, mode);
}

void GfxTest::DrawQuad(float x0, float y0, float x1, float y1, uint32_t colour, float u0, float v0, float u1,
                       float v1) {
  // With z 0 and rhw 1 the corners are screen positions. The strip's triangles are TL, TR, BL and
  // TR, BL, BR, sharing the diagonal from TR to BL.
  std::vector<QuadVertex> q = {
      {x0, y0, 0, 1, colour, 0, u0, v0},
      {x1, y0, 0, 1, colour, 0, u1, v0},
      {x0, y1, 0, 1, colour, 0, u0, v1},
      {x1, y1, 0, 1, colour, 0, u1, v1},
  };
  DrawStrip(q);
}

void GfxTest::DrawQuadColours(float x0, float y0, float x1, float y1, const uint32_t c[4]) {
  std::vector<QuadVertex> q = {
      {x0, y0, 0, 1, c[0], 0, 0, 0},
      {x1, y0, 0, 1, c[1], 0, 1, 0},
      {x0, y1, 0, 1, c[2], 0, 0, 1},
      {x1, y1, 0, 1, c[3], 0, 1, 1},
  };
  DrawStrip(q);
}

void GfxTest::DrawSprite(float x, float y, float width, float height, uint32_t colour) {
  // Direct3D 9 has pixel centres at whole coordinates, so the half-pixel shift puts texel centres
  // on them. At x = 4 and width 8 the quad starts at 3.5, and pixel 4 samples u = 0.5 / 8, the
  // middle of texel 0.
  DrawQuad(x - 0.5f, y - 0.5f, x + width - 0.5f, y + height - 0.5f, colour);
}

void GfxTest::DrawStrip(const std::vector<QuadVertex>& v) {
  // A strip of n vertices has n - 2 triangles; fewer than 3 would give none or wrap the unsigned
  // count.
  ASSERT_GE(v.size(), 3u);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(v.size() - 2), v.data(), sizeof(QuadVertex)),
            D3D_OK);
}

std::vector<uint32_t> GfxTest::BackBuffer() {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  EXPECT_TRUE(gfxtest::ReadBackBuffer(device_, &px, &w, &h));
  return px;
}

// Each call reads the whole back buffer, so many pixels are cheaper from one BackBuffer call.
uint32_t GfxTest::Pixel(int x, int y) { return BackBuffer()[static_cast<size_t>(y) * width_ + x]; }

std::vector<QuadVertex> RotatedQuad(float x, float y, float w, float h, float cx, float cy, float angle,
                                    uint32_t colour) {
  const float corners[4][4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, h, 1, 1}};
  std::vector<QuadVertex> q;
  float c = std::cos(angle), s = std::sin(angle);
  for (const auto& k : corners) {
    float dx = x + k[0] - cx, dy = y + k[1] - cy;
    // Since y grows downwards, a positive angle turns clockwise on screen: at a quarter turn the
    // offset (10, 0) becomes (0, 10). The half pixel comes off after the turn, so it isn't
    // rotated, and angle 0 gives DrawSprite's corners.
    q.push_back({cx + c * dx - s * dy - 0.5f, cy + s * dx + c * dy - 0.5f, 0, 1, colour, 0, k[2], k[3]});
  }
  return q;
}

}  // namespace kirto::platform::testgfx
