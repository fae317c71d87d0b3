// Pixel conversion, uploads into every kind of texture, the back-buffer capture and its
// clipping, the present parity, and the shaders the keys draw with.
#include "graphics/render/textures.h"

#include <cstring>

#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_fixture.h"
#include "graphics/render/render_states.h"
#include "graphics/render/shaders.h"

namespace kirto::testrender {
namespace {

using namespace platform;

// Each case converts one pixel and compares its bytes, lowest first. For 0x80123456 in A1R5G5B5,
// alpha gives the top bit, and 0x12, 0x34 and 0x56 shifted right by 3 give 2, 6 and 10. Together
// that is 0x8000 + 0x0800 + 0x00C0 + 0x000A = 0x88CA, stored as CA 88.
TEST(ConvertPixels, EveryFormatFromBgraBytes) {
  struct Case {
    D3DFORMAT format;
    uint32_t argb;
    bool opaque;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {D3DFMT_R5G6B5, 0xFFFFFFFF, false, {0xFF, 0xFF}},
      {D3DFMT_A1R5G5B5, 0xFFFFFFFF, false, {0xFF, 0xFF}},
      {D3DFMT_A4R4G4B4, 0xFFFFFFFF, false, {0xFF, 0xFF}},
      {D3DFMT_A1R5G5B5, 0x00000000, false, {0x00, 0x00}},
      {D3DFMT_X1R5G5B5, 0x00FFFFFF, false, {0xFF, 0x7F}},  // no alpha: the top bit stays clear
      {D3DFMT_R5G6B5, 0xFF123456, false, {0xAA, 0x11}},     // low (0x34 & 0xFC) << 3 | 0x56 >> 3
      {D3DFMT_A1R5G5B5, 0x80123456, false, {0xCA, 0x88}},
      {D3DFMT_A4R4G4B4, 0x80123456, false, {0x35, 0x81}},
      {D3DFMT_X4R4G4B4, 0x80123456, false, {0x35, 0x81}},
      {D3DFMT_R8G8B8, 0x80123456, false, {0x56, 0x34, 0x12}},
      {D3DFMT_A8R8G8B8, 0x80123456, false, {0x56, 0x34, 0x12, 0x80}},
      {D3DFMT_X8R8G8B8, 0x80123456, true, {0x56, 0x34, 0x12, 0xFF}},
      {D3DFMT_D16, 0x80123456, false, {0xEE, 0xEE}},  // not a colour format: nothing written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " " << std::hex << c.argb);
    uint32_t source[2] = {0, c.argb};
    // The 0xEE filling shows which bytes were written: the depth format must leave it as it is.
    // The zero first pixel in the source does the same for the rectangle, since reading from the
    // wrong column would give zeros.
    std::vector<uint8_t> out(c.bytes.size(), 0xEE);
    // The second pixel of the source row to the start of the destination.
    ConvertPixelsToFormat(source, out.data(), Rect{1, 0, 2, 1}, POINT{0, 0}, 8, 8, c.format, c.opaque);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(ConvertPixels, RectangleAndPointWithStrides) {
  // 4 x 3 source; its 2 x 2 block at (1, 1) to (2, 1) of a 16-bit 5 x 3 destination.
  uint32_t source[12];
  for (uint32_t i = 0; i < 12; ++i) source[i] = 0xFF000000u | i;  // blue = index
  // Each destination row is 12 bytes: five 16-bit pixels and 2 bytes of padding. Three rows make
  // the 36 bytes, and a conversion that took the width for the stride would land in the wrong
  // place.
  std::vector<uint8_t> out(5 * 2 * 3 + 6, 0);
  ConvertPixelsToFormat(source, out.data(), Rect{1, 1, 3, 3}, POINT{2, 1}, 16, 12, D3DFMT_A4R4G4B4, false);
  auto at = [&](int x, int y) { return out[static_cast<size_t>(y) * 12 + x * 2] | out[static_cast<size_t>(y) * 12 + x * 2 + 1] << 8; };
  // Blue 5 and 6 on row 1, 9 and 10 on row 2, all as blue >> 4 = 0 with alpha 0xF.
  EXPECT_EQ(at(2, 1), 0xF000);
  EXPECT_EQ(at(3, 1), 0xF000);
  EXPECT_EQ(at(2, 2), 0xF000);
  EXPECT_EQ(at(4, 1), 0);
  EXPECT_EQ(at(1, 1), 0);
  EXPECT_EQ(at(2, 0), 0);
}

class TexturesTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_EQ(Start(), 1);
  }

  static std::vector<uint32_t> Pattern(int width, int height) {
    std::vector<uint32_t> p(static_cast<size_t>(width) * height);
    // The multiplier is odd, so within the 24 colour bits no two indexes below 2^24 share a value.
    // A pixel copied from the wrong place therefore cannot match by chance. Alpha is fixed at 255.
    for (size_t i = 0; i < p.size(); ++i) p[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFF);
    return p;
  }

  static std::vector<uint32_t> Pixels(IDirect3DTexture9* t) {
    IDirect3DSurface9* level = nullptr;
    t->GetSurfaceLevel(0, &level);
    std::vector<uint32_t> argb;
    gfxtest::ReadPixels(level, &argb, nullptr, nullptr);
    // GetSurfaceLevel adds a reference, which has to be given back or the texture would stay alive
    // after its own release.
    level->Release();
    return argb;
  }
};

TEST_F(TexturesTest, UploadsReachLockableAndRenderTargetTextures) {
  // The route depends on the texture. One in system memory is locked and written directly, while a
  // render target is filled by UpdateTexture from a staging texture: the shared scratch texture
  // when one has the same square size, otherwise a temporary one. The scratch name is looked up
  // while the table is built, which works because SetUp has already started the graphics.
  struct Case {
    const char* what;
    std::function<IDirect3DTexture9*()> make;
    int width, height;
    std::string staging;  // the UpdateTexture source expected, "" for a direct lock
  } cases[] = {
      {"system memory", [] { return CreateSquareTexture(64, 0); }, 64, 64, ""},
      {"square render target", [] { return CreateSquareTexture(64, 1); }, 64, 64,
       gfxtest::NameOf(GetScratchTexture(64))},
      {"render target of no scratch size", [] { return CreateSquareTexture(512, 1); }, 512, 512, "temporary"},
      {"non-square render target", [] { return CreateRenderTargetTexture(1024, 640); }, 1024, 640, "temporary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IDirect3DTexture9* t = c.make();
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> pixels = Pattern(40, 30);
    int result = 0;
    std::vector<std::string> calls = Calls([&] {
      // The 32 x 24 block at (5, 4) goes to (3, 2). Its first pixel is source index 4 * 40 + 5 =
      // 165 and, in a texture 64 wide, lands at 2 * 64 + 3 = 131.
      result = UploadPixelsToTexture(pixels.data(), t, Rect{5, 4, 37, 28}, POINT{3, 2}, 40 * 4);
    });
    EXPECT_EQ(result, 1);
    std::string update;
    for (const std::string& call : calls)
      if (call.rfind("UpdateTexture(", 0) == 0) update = call;
    if (c.staging.empty()) {
      EXPECT_EQ(update, "");
    } else if (c.staging == "temporary") {
      EXPECT_NE(update, "");
      // The source stands first: "@5" must not match inside "@55".
      EXPECT_EQ(update.find("(" + gfxtest::NameOf(GetScratchTexture(256)) + ","), std::string::npos);
    } else {
      EXPECT_EQ(update, "UpdateTexture(" + c.staging + ", " + gfxtest::NameOf(t) + ")");
    }
    std::vector<uint32_t> got = Pixels(t);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(got[static_cast<size_t>(y + 2) * c.width + x + 3], pixels[static_cast<size_t>(y + 4) * 40 + x + 5])
            << x << "," << y;
    t->Release();
  }
}

TEST_F(TexturesTest, UploadsThatDoNotFitAreRefused) {
  IDirect3DTexture9* t = CreateSquareTexture(16, 1);
  ASSERT_NE(t, nullptr);
  std::vector<uint32_t> pixels = Pattern(32, 32);
  // Each refused call breaks one limit of the 16 x 16 texture: a block 17 wide, a fitting block
  // moved one to the right, a negative row, no texture at all. The exact fit that follows must
  // succeed, so the check is not too strict by one.
  EXPECT_EQ(UploadPixelsToTexture(pixels.data(), t, Rect{0, 0, 17, 16}, POINT{0, 0}, 128), 0);
  EXPECT_EQ(UploadPixelsToTexture(pixels.data(), t, Rect{0, 0, 16, 16}, POINT{1, 0}, 128), 0);
  EXPECT_EQ(UploadPixelsToTexture(pixels.data(), t, Rect{0, 0, 16, 16}, POINT{0, -1}, 128), 0);
  EXPECT_EQ(UploadPixelsToTexture(pixels.data(), nullptr, Rect{0, 0, 16, 16}, POINT{0, 0}, 128), 0);
  EXPECT_EQ(UploadPixelsToTexture(pixels.data(), t, Rect{0, 0, 16, 16}, POINT{0, 0}, 128), 1);
  // The scratch texture is 256 wide, and 250 + 8 = 258 passes its edge.
  EXPECT_EQ(WriteScratchTexture(pixels.data(), 250, 0, 8, 8, 128), 0);
  t->Release();
}

TEST_F(TexturesTest, ScratchTextureWritesGoIntoATile) {
  IDirect3DTexture9* tile = CreateSquareTexture(256, 1);
  ASSERT_NE(tile, nullptr);
  std::vector<uint32_t> pixels = Pattern(8, 8);
  // The write reaches the scratch texture first; the tile gets it with the update call that
  // follows. Source pixel 63 is the block's last, (7, 7), and is expected at (107, 57).
  ASSERT_EQ(WriteScratchTexture(pixels.data(), 100, 50, 8, 8, 32), 1);
  UpdateFromScratchTexture(tile);
  std::vector<uint32_t> got = Pixels(tile);
  EXPECT_EQ(got[50 * 256 + 100], pixels[0]);
  EXPECT_EQ(got[57 * 256 + 107], pixels[63]);
  tile->Release();
}

TEST_F(TexturesTest, CaptureReadsTheBackBufferClippedToTheSurface) {
  IDirect3DDevice9* d = GetD3DDevice();
  D3DRECT left{0, 0, 512, 640}, right{512, 0, 1024, 640};
  d->Clear(1, &left, D3DCLEAR_TARGET, 0x00102030u, 1.0f, 0);
  d->Clear(1, &right, D3DCLEAR_TARGET, 0x00405060u, 1.0f, 0);
  // The reads below come from this copy of the back buffer, so it has to be taken after both
  // clears.
  CaptureBackBuffer();
  std::vector<uint32_t> out(64 * 16, 0x12345678u);
  // The block starts at x 480, so column 32 is x 512, where the right half begins: index 31 still
  // has the left colour and index 32 the right one.
  ASSERT_TRUE(ReadCapturePixels(out.data(), 480, 10, 64, 16, 64 * 4));
  EXPECT_EQ(out[0], 0xFF102030u) << "alpha reads 255";
  EXPECT_EQ(out[31], 0xFF102030u);
  EXPECT_EQ(out[32], 0xFF405060u);
  EXPECT_EQ(out[15 * 64 + 63], 0xFF405060u);

  // Beyond the right and bottom edges and before the left one: only the inside is read.
  std::fill(out.begin(), out.end(), 0x12345678u);
  // 1024 - 1000 = 24 columns and 640 - 630 = 10 rows lie inside. Pixels outside become opaque
  // black and do not keep the old filling.
  ASSERT_TRUE(ReadCapturePixels(out.data(), 1000, 630, 64, 16, 64 * 4));
  EXPECT_EQ(out[0], 0xFF405060u);
  EXPECT_EQ(out[23], 0xFF405060u);
  EXPECT_EQ(out[24], 0xFF000000u);
  EXPECT_EQ(out[9 * 64 + 10], 0xFF405060u);
  EXPECT_EQ(out[10 * 64], 0xFF000000u);
  std::fill(out.begin(), out.end(), 0x12345678u);
  // With a start of (-8, -4) the first pixel inside is column 8 of row 4.
  ASSERT_TRUE(ReadCapturePixels(out.data(), -8, -4, 64, 16, 64 * 4));
  EXPECT_EQ(out[3 * 64 + 7], 0xFF000000u);
  EXPECT_EQ(out[4 * 64 + 8], 0xFF102030u);
  std::fill(out.begin(), out.end(), 0x12345678u);
  // A block wholly outside is not a failure: the call succeeds and delivers all black.
  ASSERT_TRUE(ReadCapturePixels(out.data(), 2000, 0, 64, 16, 64 * 4));
  EXPECT_EQ(std::count(out.begin(), out.end(), 0xFF000000u), 64 * 16);
}

TEST_F(TexturesTest, PresentParity) {
  IDirect3DDevice9* d = GetD3DDevice();
  int presented = gfxtest::PresentedFrames(d);
  // The first frame was presented at start-up.
  ASSERT_EQ(PresentParity, 0);
  // With parity 1 PresentIfParityClear shows nothing. PresentDevice shows a frame and clears the
  // parity, the next conditional call shows one and sets it again, and PresentFrame shows one
  // although the parity is set. The counts therefore rise by 0, 1, 2 and 3 over the start.
  PresentParity = 1;  // as a device start leaves it
  PresentIfParityClear();
  EXPECT_EQ(gfxtest::PresentedFrames(d), presented);
  PresentDevice();
  EXPECT_EQ(PresentParity, 0);
  PresentIfParityClear();
  EXPECT_EQ(gfxtest::PresentedFrames(d), presented + 2);
  EXPECT_EQ(PresentParity, 1);
  PresentFrame(window_);
  EXPECT_EQ(gfxtest::PresentedFrames(d), presented + 3);
}

// A white texel through each key of a shader, drawn the way sprites are.
TEST_F(TexturesTest, ShadersDrawThroughTheirKeys) {
  IDirect3DTexture9* white = CreateSquareTexture(16, 0);
  ASSERT_NE(white, nullptr);
  std::vector<uint32_t> pixels(256, 0xFFFFFFFFu);
  ASSERT_EQ(UploadPixelsToTexture(pixels.data(), white, Rect{0, 0, 16, 16}, POINT{0, 0}, 64), 1);
  // The low byte of each key is the blend mode and the next one the shader. 0x0108 pairs the
  // premultiplied shader with mode 8, whose factors replace the target; the other keys use mode 0.
  struct Case {
    uint32_t key;
    uint32_t expected;
  } cases[] = {
      {0x0000, 0xFFFFFFFF},
      {0x0600, 0xFFFFFECC},  // sepia of white
      {0x0500, 0xFFFEFEFE},  // monochrome of white
      {0x0700, 0xFFFFFFFF},  // additive
      {0x0108, 0xFFFFFFFF},  // premultiplied, copied
  };
  IDirect3DDevice9* d = GetD3DDevice();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.key);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    d->BeginScene();
    SetBlendState(c.key);
    SetD3DTexture(white);
    QuadVertex q[4];
    // Direct3D 9 puts pixel centres at whole coordinates. Moving the quad by half a pixel makes it
    // cover pixels 0 to 15 exactly, with each texel on one pixel.
    const float xs[4] = {-0.5f, 15.5f, -0.5f, 15.5f}, ys[4] = {-0.5f, -0.5f, 15.5f, 15.5f};
    const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
      q[i].x = xs[i];
      q[i].y = ys[i];
      q[i].diffuse = 0xFFFFFFFFu;
      q[i].u = us[i];
      q[i].v = vs[i];
    }
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(QuadVertex));
    // The texture is unbound before the loop ends, so that the release after it really destroys
    // the texture and the cache keeps no stale pointer.
    SetD3DTexture(nullptr);
    d->EndScene();
    std::vector<uint32_t> frame = BackBuffer();
    // Blue, green and red are compared one by one at pixel (5, 5), well inside the quad. A
    // difference of 2 is allowed for shader rounding, and alpha is not compared.
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((frame[5 * 1024 + 5] >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF),
                  2)
          << std::hex << frame[5 * 1024 + 5];
  }
  white->Release();
}

TEST_F(TexturesTest, ShaderTextsAreTheirLengths) {
  const uint32_t lengths[kPixelShaderCount] = {56, 174, 50, 136, 95, 288, 52};
  for (int slot = 0; slot < kPixelShaderCount; ++slot) {
    // Both the stated length and the distance to the terminating zero must match, so a text cannot
    // contain an early zero. Any edit to a shader that changes its length needs this table changed
    // too.
    EXPECT_EQ(PixelShaderTextLength(slot), lengths[slot]);
    EXPECT_EQ(std::strlen(PixelShaderText(slot)), lengths[slot]);
  }
}

// Built on RenderTest and not on TexturesTest, because the start-up itself has to be recorded and
// then repeated with a fault.
TEST_F(RenderTest, AShaderThatFailsLeavesTheRestEmptyAndDrawsOnTheStages) {
  // Find the creation number of the third shader (the premultiplied one) in a start-up.
  std::vector<std::string> calls = Calls([&] { ASSERT_EQ(Start(), 1); });
  ShutdownGraphics();
  platform::DestroyWindow(window_);
  // Cleared because the next start-up makes its own window; if that failed early, TearDown would
  // otherwise destroy the old one a second time.
  window_ = nullptr;
  // The fault counter runs over textures and surfaces as well as shaders, so the number is found
  // from a recorded run and is not simply 3.
  int third_shader = CreationNumberOf(calls, "CreatePixelShader", 3);
  ASSERT_GT(third_shader, 0);
  gfxtest::ResetKnobs();
  gfxtest::Knobs().failing_creations = {third_shader};
  ASSERT_EQ(Start(), 1) << "a shader failure is not a start-up failure";
  EXPECT_NE(PixelShaderInSlot(kShaderTwoTexture), nullptr);
  EXPECT_NE(PixelShaderInSlot(kShaderFourTexture), nullptr);
  // Shader creation stops at the failure: the two made before it stay usable, and every slot from
  // the failed one on is empty.
  for (int slot = kShaderPremultiplied; slot < kPixelShaderCount; ++slot) EXPECT_EQ(PixelShaderInSlot(slot), nullptr);
  // Sepia now has no shader to bind. The key is still accepted, and the one call made sets the
  // shader to null, so drawing falls back on the texture stages.
  EXPECT_EQ(Calls([] { SetBlendState(0x0600); }), std::vector<std::string>{"SetPixelShader(null)"});
}

}  // namespace
}  // namespace kirto::testrender
