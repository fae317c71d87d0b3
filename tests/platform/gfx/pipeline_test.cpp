// The pixel pipeline's arithmetic: blend pairs on all four channels, the fixed-function
// stages, and the texture formats' conversions.
#include <cstring>

#include "platform/gfx/gfx_fixture.h"

namespace kirto::platform::testgfx {
namespace {

// Tests draw either to the back buffer, read with Pixel, or between BeginTarget and EndTarget to a
// texture with alpha, read with TargetPixel. One target can be open at a time, as target_ holds
// just one.
class PipelineTest : public GfxTest {
 protected:
  // A 16 x 16 render-target texture (A8R8G8B8, so alpha is blended and kept) filled with
  // dest and made the render target.
  IDirect3DSurface9* BeginTarget(uint32_t dest) {
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target_, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target_->GetSurfaceLevel(0, &level);
    device_->ColorFill(level, nullptr, dest);
    device_->SetRenderTarget(0, level);
    // The level reference passes to the caller, who hands it back to EndTarget for release.
    return level;
  }
  uint32_t TargetPixel(IDirect3DSurface9* level, int x, int y) {
    std::vector<uint32_t> px;
    int w, h;
    gfxtest::ReadPixels(level, &px, &w, &h);
    return px[y * w + x];
  }
  // The back buffer becomes the render target again before the texture's references are dropped,
  // so later draws and Pixel calls work on it.
  void EndTarget(IDirect3DSurface9* level) {
    IDirect3DSurface9* bb = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    device_->SetRenderTarget(0, bb);
    bb->Release();
    level->Release();
    target_->Release();
    target_ = nullptr;
  }
  IDirect3DTexture9* target_ = nullptr;
};

// Each result is src * sf + dest * df per channel, rounded and capped at 255. For "normal", red is
// 255 * 64 / 255 + 192 * 191 / 255 = 207.8, so 0xD0; for "trueadd", red is 255 + 192, capped to
// 0xFF. "screen" and "add" expect the same value because both formulas come to src + dest - src *
// dest.
TEST_F(PipelineTest, TheNineBlendPairsOnKnownInputs) {
  const uint32_t src = 0x40FF8010, dest = 0x80C06020;
  struct Case {
    const char* name;
    DWORD sf, df;
    uint32_t want;
  } cases[] = {
      {"normal", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x70D0681C},
      {"multi", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0x20C03002},
      {"screen", D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, 0xA0FFB02E},
      {"dodge", D3DBLEND_DESTCOLOR, D3DBLEND_ONE, 0xA0FF9022},
      {"invert", D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA, 0x80CF9826},
      {"add", D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, 0xA0FFB02E},
      {"sub", D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0x6000301E},
      {"trueadd", D3DBLEND_ONE, D3DBLEND_ONE, 0xC0FFE030},
      {"copy", D3DBLEND_ONE, D3DBLEND_ZERO, 0x40FF8010},
  };
  // Both settings must give identical pixels. The knob is set before the device is made, so a
  // whole pass runs under one setting.
  for (bool fast : {true, false}) {
    gfxtest::Knobs().fast_paths = fast;
    MakeDevice(16, 16);
    ApplyDefaultStates();
    // Selecting diffuse alone makes the quad's colour the exact blend source, with no texture
    // involved.
    SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (fast ? " fast" : " general"));
      IDirect3DSurface9* level = BeginTarget(dest);
      SetBlend(c.sf, c.df);
      // Pixel centres lie at 0 to 15, so this covers the whole target in one colour and any pixel
      // can be checked.
      DrawQuad(0, 0, 16, 16, src);
      EXPECT_EQ(TargetPixel(level, 7, 9), c.want);
      EndTarget(level);
      // On the back buffer, which has no alpha, the colour channels are the same (none of
      // the factors reads the destination's alpha) and alpha reads 255.
      device_->Clear(0, nullptr, D3DCLEAR_TARGET, dest, 1.0f, 0);
      DrawQuad(0, 0, 16, 16, src);
      EXPECT_EQ(Pixel(3, 3), (c.want & 0x00FFFFFFu) | 0xFF000000u);
    }
    ReleaseDevice();
  }
}

TEST_F(PipelineTest, FixedFunctionStagesRoundAndPassOn) {
  MakeDevice(16, 16);
  ApplyDefaultStates();
  // Source times one plus destination times zero writes the stages' output unchanged, so the
  // pixels show the stage arithmetic alone.
  SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
  IDirect3DTexture9* grey = MakeSolidTexture(4, 4, 0x80808080);
  IDirect3DTexture9* red = MakeSolidTexture(4, 4, 0xFFFF0000);
  struct Case {
    const char* name;
    DWORD cop, ca1, ca2, aop, aa1, aa2;
    uint32_t diffuse;
    IDirect3DTexture9* stage1;  // with MODULATE(TEXTURE, CURRENT) on stage 1
    uint32_t want;
  } cases[] = {
      // 128 x 128 / 255 = 64.25, rounded to 64.
      {"modulate", D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       0x80808080, nullptr, 0x40404040},
      {"modulate by white", D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE,
       D3DTA_TEXTURE, 0xFFFFFFFF, nullptr, 0x80808080},
      {"texture colour, diffuse alpha", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_DIFFUSE, D3DTA_TEXTURE, 0x20FFFFFF, nullptr, 0x20808080},
      {"diffuse only", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
       D3DTA_TEXTURE, 0x11223344, nullptr, 0x11223344},
      {"disabled stage 0", D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_DIFFUSE,
       D3DTA_TEXTURE, 0x55667788, nullptr, 0x55667788},
      {"stage 1 textured", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, 0xFFFFFFFF, red, 0x80800000},
  };
  // Stage 1 is switched on in every case, and only the last gives it a texture: grey 0x80 times
  // red 0xFF, 0, 0 leaves 0x800000. Disabling stage 0 ends the chain there, so the diffuse colour
  // comes out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStage0(c.cop, c.ca1, c.ca2, c.aop, c.aa1, c.aa2);
    device_->SetTexture(0, grey);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    // The vertices carry one coordinate pair, so stage 1 has to share pair 0.
    device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // Stage 1 without a texture passes stage 0's result on.
    device_->SetTexture(1, c.stage1);
    DrawQuad(0, 0, 16, 16, c.diffuse);
    uint32_t got = Pixel(5, 5);
    // Only colour is compared, since the back buffer keeps no alpha; the alpha results are checked
    // on the target below.
    EXPECT_EQ(got & 0x00FFFFFFu, c.want & 0x00FFFFFFu);
  }
  // On an A8R8G8B8 target the alpha results show too.
  IDirect3DSurface9* level = BeginTarget(0);
  // The loop leaves stage 1 modulating by the red texture, which would tint the results here.
  device_->SetTexture(1, nullptr);
  // Colour and alpha take different sources, 0x80 from the texture and 0x20 from diffuse, so a
  // mix-up of the two would show.
  SetStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  DrawQuad(0, 0, 16, 16, 0x20FFFFFF);
  EXPECT_EQ(TargetPixel(level, 1, 1), 0x20808080u);
  SetStage0(D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  DrawQuad(0, 0, 16, 16, 0x80808080);
  EXPECT_EQ(TargetPixel(level, 1, 1), 0x40404040u);
  EndTarget(level);
  // Unbound before the release, so the device doesn't go on holding the texture.
  device_->SetTexture(0, nullptr);
  grey->Release();
  red->Release();
}

TEST_F(PipelineTest, GouraudColourQuadInterpolatesBetweenItsCorners) {
  MakeDevice(32, 32);
  ApplyDefaultStates();
  SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
  SetStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  // Red across from 0 to 255 over x = 0..255/8: pixel x samples at x, value 8x.
  const uint32_t corners[4] = {0xFF000000, 0xFFFF0000, 0xFF000000, 0xFFFF0000};
  // The width is 255 / 8, so red rises by 8 per pixel: 0 at x = 0, 80 at x = 10 and 248 at x = 31.
  DrawQuadColours(0, 0, 31.875f, 32, corners);
  // Row 10 crosses the strip's diagonal near x = 22, so the two triangles must also agree where
  // they meet.
  for (int x = 0; x < 32; ++x) EXPECT_EQ(ChannelOf(Pixel(x, 10), 16), std::min(255, 8 * x)) << x;
}

// What the player's conversion writes into a texture of each format (low byte first).
std::vector<uint8_t> PlayerBytes(D3DFORMAT f, uint32_t argb) {
  // Narrow formats drop the low bits of each channel rather than rounding.
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (f) {
    case D3DFMT_R8G8B8:
      return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), static_cast<uint8_t>(a)};
    case D3DFMT_R5G6B5:
      // Green's six bits straddle the two bytes. For 0x804020 the low byte is 0x04, as green's low
      // bits are 0, and the high byte is 0x80 | 0x02, giving the word 0x8204.
      return {static_cast<uint8_t>(((g & 0xFC) << 3 | b >> 3) & 0xFF), static_cast<uint8_t>((r & 0xF8) | g >> 5)};
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      // Any alpha but 0 sets the top bit, so 0x01F80808 becomes 0xFC21. X1R5G5B5 gets that bit
      // too, though it draws opaque.
      return {static_cast<uint8_t>(((g & 0xF8) << 2 | b >> 3) & 0xFF),
              static_cast<uint8_t>((a != 0 ? 0x80 : 0) | (r & 0xF8) >> 1 | g >> 6)};
    default:  // A4R4G4B4, X4R4G4B4
      // The upper four bits of each channel are kept: 0x80C06030 becomes 0x8C63.
      return {static_cast<uint8_t>((g & 0xF0) | b >> 4), static_cast<uint8_t>((a & 0xF0) | r >> 4)};
  }
}

// Each case packs a colour, writes it through a lock, draws it one to one and locks again. Narrow
// channels widen to the full range: five bits holding 16 read 0x84, four bits holding 8 read 0x88.
// Formats without alpha read 0xFF whatever their spare bits hold.
TEST_F(PipelineTest, TextureFormatsConvertToTheColoursTheyHold) {
  struct Case {
    D3DFORMAT format;
    uint32_t written;
    uint16_t word;   // the 16-bit value, when the format has two bytes
    uint32_t seen;   // what a one-to-one copy draws
  } cases[] = {
      {D3DFMT_R5G6B5, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},
      {D3DFMT_A1R5G5B5, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},
      {D3DFMT_A4R4G4B4, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},
      {D3DFMT_A1R5G5B5, 0x00000000, 0x0000, 0x00000000},
      {D3DFMT_X1R5G5B5, 0x00000000, 0x0000, 0xFF000000},
      {D3DFMT_R5G6B5, 0xFF804020, 0x8204, 0xFF844121},
      {D3DFMT_A4R4G4B4, 0x80C06030, 0x8C63, 0x88CC6633},
      {D3DFMT_X4R4G4B4, 0x80C06030, 0x8C63, 0xFFCC6633},
      {D3DFMT_A1R5G5B5, 0x01F80808, 0xFC21, 0xFFFF0808},
      {D3DFMT_R8G8B8, 0x00123456, 0, 0xFF123456},
      {D3DFMT_X8R8G8B8, 0x00123456, 0, 0xFF123456},
      {D3DFMT_A8R8G8B8, 0x00123456, 0, 0x00123456},
  };
  MakeDevice(16, 16);
  ApplyDefaultStates();
  SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
  // Colour and alpha both come from the texture, and with the ONE, ZERO blend the target receives
  // the converted texel itself.
  SetStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " " << std::hex << c.written);
    auto bytes = PlayerBytes(c.format, c.written);
    if (bytes.size() == 2) {
      EXPECT_EQ(bytes[0] | bytes[1] << 8, c.word);
    }
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Rows must be packed without padding, for example 12 bytes for four R8G8B8 texels.
    EXPECT_EQ(lr.Pitch, 4 * static_cast<int>(bytes.size()));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * bytes.size(), bytes.data(), bytes.size());
    t->UnlockRect(0);
    // No case expects 0x5A5A5A5A, so a quad that draws nothing fails the check.
    IDirect3DSurface9* level = BeginTarget(0x5A5A5A5A);
    device_->SetTexture(0, t);
    // The half-pixel shift maps the 4 x 4 texels onto pixels 0 to 3, so (2, 2) shows one texel
    // unfiltered.
    DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    EXPECT_EQ(TargetPixel(level, 2, 2), c.seen);
    device_->SetTexture(0, nullptr);
    EndTarget(level);
    // A lock gives back the same bytes.
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint8_t> back(static_cast<uint8_t*>(lr.pBits), static_cast<uint8_t*>(lr.pBits) + bytes.size());
    t->UnlockRect(0);
    // The fourth byte of X8R8G8B8 holds no colour and may come back different. The 16-bit formats
    // are still compared whole, so their spare bits have to survive.
    if (c.format != D3DFMT_X8R8G8B8) {
      EXPECT_EQ(back, bytes);
    }
    t->Release();
  }
}

}  // namespace
}  // namespace kirto::platform::testgfx
