// The ps_1_1 assembler, the shader code the device takes, the evaluator and the fixed
// kernels of the seven shaders the player assembles.
#include <cmath>
#include <cstring>
#include <random>

#include "platform/gfx/gfx_fixture.h"
#include "platform/gfx/shader.h"

namespace kirto::platform::testgfx {
namespace {

using gfx::kKnownShaderTexts;
using gfx::ShaderKernel;

// Checks pixel shaders from their text to the pixels they draw. Assemble turns text into token
// code and then into a device shader, and Shade draws a small quad with it and reads one pixel
// back. Both use device_, so a test has to call MakeDevice first. Shade unbinds its shader and
// textures and restores the back buffer, which lets calls follow one another with different
// numbers of textures. The remaining tests compare the assembler's errors, the device's handling
// of damaged tokens, and the kernels against the general evaluator.
class ShaderTest : public GfxTest {
 protected:
  // The caller owns the returned reference and must release it. Failed assembly is reported as a
  // test failure and gives null. The token buffer can go once the shader has been created from it.
  IDirect3DPixelShader9* Assemble(const char* text) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0, &code, &errors);
    EXPECT_EQ(hr, D3D_OK) << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // Released only after the expectation above, whose failure message reads the text in this
    // buffer.
    if (errors != nullptr) errors->Release();
    if (FAILED(hr)) return nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps), D3D_OK);
    code->Release();
    return ps;
  }

  // Draws a 4 x 4 quad one to one at (0, 0) through the shader with these textures on
  // stages 0-3 (null: nothing bound) and returns pixel (1, 1) of an A8R8G8B8 target.
  uint32_t Shade(IDirect3DPixelShader9* ps, DWORD fvf, uint32_t diffuse, const std::vector<uint32_t>& texels) {
    IDirect3DTexture9* rt = nullptr;
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    device_->ColorFill(level, nullptr, 0);
    device_->SetRenderTarget(0, level);
    std::vector<IDirect3DTexture9*> textures;
    // Stages past the end of texels are not touched here; they are empty because the previous call
    // cleared what it had bound.
    for (size_t i = 0; i < texels.size(); ++i) {
      textures.push_back(MakeSolidTexture(4, 4, texels[i]));
      device_->SetTexture(static_cast<DWORD>(i), textures.back());
      SetFilter(D3DTEXF_LINEAR, static_cast<int>(i));
      SetAddress(D3DTADDRESS_CLAMP, static_cast<int>(i));
    }
    device_->SetPixelShader(ps);
    device_->SetFVF(fvf);
    // Factors of one for the source and zero for the target make the pixel read back the shader's
    // own output.
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    std::vector<Quad4Vertex> q(4);
    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels: pixel 1 samples at 1.5 / 4 = 0.375, the centre of texel 1.
    const float corners[4][2] = {{-0.5f, -0.5f}, {3.5f, -0.5f}, {-0.5f, 3.5f}, {3.5f, 3.5f}};
    for (int k = 0; k < 4; ++k) {
      // Bit 0 of k selects the right edge and bit 1 the bottom one, in step with the corners
      // table, which gives the order a triangle strip needs.
      q[k] = Quad4Vertex{corners[k][0], corners[k][1], 0, 1, diffuse, 0, {}};
      for (auto& uv : q[k].uv) {
        uv[0] = k & 1 ? 1.0f : 0.0f;
        uv[1] = k & 2 ? 1.0f : 0.0f;
      }
    }
    UINT stride = fvf == kFvf4 ? sizeof(Quad4Vertex) : (fvf == kFvf2 ? 40u : 32u);
    // Re-pack for the narrower formats.
    std::vector<uint8_t> bytes(4 * stride);
    // Works because the narrower formats are a leading part of Quad4Vertex and differ only in how
    // many 8-byte uv pairs follow: 32 bytes carry one and 40 carry two.
    for (int k = 0; k < 4; ++k) std::memcpy(&bytes[k * stride], &q[k], stride);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, bytes.data(), stride), D3D_OK);
    std::vector<uint32_t> px;
    int w, h;
    gfxtest::ReadPixels(level, &px, &w, &h);
    IDirect3DSurface9* bb = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    // The back buffer becomes the target again before the temporary one is released, so the device
    // does not go on holding it.
    device_->SetRenderTarget(0, bb);
    bb->Release();
    level->Release();
    rt->Release();
    device_->SetPixelShader(nullptr);
    for (size_t i = 0; i < textures.size(); ++i) {
      // Without this the next call with fewer textures would still sample these, and the cases
      // with an unbound sampler would fail.
      device_->SetTexture(static_cast<DWORD>(i), nullptr);
      textures[i]->Release();
    }
    // Row 1, column 1 of a target 4 pixels wide: 1 x 4 + 1 = 5.
    return px[5];
  }
};

TEST_F(ShaderTest, TheSevenTextsAssembleIntoTheirKernels) {
  // Byte lengths in the order of kKnownShaderTexts. They are also what the assembler is given
  // below, so an edited text needs its entry here changed too.
  const size_t lengths[7] = {56, 174, 50, 136, 95, 288, 52};
  MakeDevice(8, 8);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::strlen(kKnownShaderTexts[i].text), lengths[i]);
    gfx::ShaderProgram program;
    std::string error;
    ASSERT_TRUE(gfx::AssembleShaderText(kKnownShaderTexts[i].text, lengths[i], &program, &error)) << error;
    EXPECT_EQ(program.kernel, kKnownShaderTexts[i].kernel);
    // Through the token code and the device the program keeps its kernel.
    auto tokens = gfx::EncodeProgram(program);
    // A fresh program that is given only the tokens, so its kernel has to be recognised from them
    // and cannot carry over from the text.
    gfx::ShaderProgram decoded;
    ASSERT_TRUE(gfx::DecodeProgram(tokens.data(), tokens.size(), &decoded));
    EXPECT_EQ(decoded.kernel, kKnownShaderTexts[i].kernel);
    IDirect3DPixelShader9* ps = Assemble(kKnownShaderTexts[i].text);
    ASSERT_NE(ps, nullptr);
    // The shader was never set on the device, so the caller's reference is the last one and the
    // count drops to zero.
    EXPECT_EQ(ps->Release(), 0u);
  }
  // The same program written differently is still recognised.
  gfx::ShaderProgram p;
  std::string error;
  // Differs in letter case, spacing, both comment styles and a spelled-out .rgba mask, yet it must
  // select the same kernel: recognition cannot depend on the bytes of the text.
  const char* other = "PS_1_1\n// additive\n  TEX t0\nadd_sat r0.rgba, t0, v0 ; sum\nmov r0.a, t0.a\n";
  ASSERT_TRUE(gfx::AssembleShaderText(other, std::strlen(other), &p, &error)) << error;
  EXPECT_EQ(p.kernel, ShaderKernel::kAdditive);
}

TEST_F(ShaderTest, TextsOutsideTheSubsetFailWithTheLineNamed) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"ps_2_0\nmov r0, v0\n", "line 1"},
      {"", "line 1"},
      {"ps_1_1\ntex t0\nfoo r0, t0\n", "line 3"},
      {"ps_1_1\nmov r0, t0\n", "line 2"},
      {"ps_1_1\ntex t0\nmov r0.xy, t0\n", "line 3"},
      {"ps_1_1\ntex t0\nmov r0, -t0\n", "line 3"},
      {"ps_1_1\ntex t0\nmov r0, t0_bx2\n", "line 3"},
      {"ps_1_1\ntex t0\nmov r1, t0\n", "line 3"},
      {"ps_1_1\ntex t0\nmul_x2 r0, t0, t0\n", "line 3"},
      {"ps_1_1\nmov r0, r1\n", "line 2"},
      {"ps_1_1\ntex t0\nmov r0, t0\ntex t1\n", "line 4"},
      {"ps_1_1\ndef c0, 1, 2\n", "line 2"},
      {"ps_1_1\ndef c0, 1, 2, x, 4\n", "line 2"},
      {"ps_1_1\ntex t4\n", "line 2"},
      {"ps_1_1\ntex t0\nmov r0, t0.gb\n", "line 3"},
      {"ps_1_1\ntex t0\nmad r0, t0, t0\n", "line 3"},
      {"ps_1_1\ntex t0\nmov r2, t0\n", "line 3"},
      {"ps_1_1\ntex t0\nmov r0, v1\n", "line 3"},
      {"ps_1_1\ntex t0\ntex t0\n", "line 3"},
      {"ps_1_1\ntex t0\nmov r0, t0\nmov r0, t0\nmov r0, t0\nmov r0, t0\nmov r0, t0\nmov r0, t0\nmov r0, t0\n"
       "mov r0, t0\nmov r0, t0\n",
       "line 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXAssembleShader(c.text, static_cast<UINT>(std::strlen(c.text)), nullptr, nullptr, 0, &code, &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    // Asserted rather than expected because the next lines read through the pointer.
    ASSERT_NE(errors, nullptr);
    std::string message(static_cast<const char*>(errors->GetBufferPointer()));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(message.rfind(c.line, 0), 0u) << message;
    errors->Release();
  }
}

TEST_F(ShaderTest, CreatePixelShaderRefusesDamagedCode) {
  MakeDevice(8, 8);
  gfx::ShaderProgram program;
  std::string error;
  const char* text = kKnownShaderTexts[4].text;
  ASSERT_TRUE(gfx::AssembleShaderText(text, std::strlen(text), &program, &error));
  auto good = gfx::EncodeProgram(program);
  IDirect3DPixelShader9* ps = nullptr;
  // Takes the tokens by value and puts ps back to null, so every attempt starts clean and a shader
  // that was created does not leak.
  auto try_tokens = [&](std::vector<DWORD> t) {
    HRESULT hr = device_->CreatePixelShader(t.data(), &ps);
    if (ps != nullptr) ps->Release();
    ps = nullptr;
    return hr;
  };
  // The untouched code has to pass first; otherwise the refusals below could have some other cause
  // than the damage.
  EXPECT_EQ(try_tokens(good), D3D_OK);
  auto bad = good;
  bad[0] = 0xFFFF0200;  // another version
  EXPECT_EQ(try_tokens(bad), D3DERR_INVALIDCALL);
  bad = good;
  bad.back() = 0x00000001;  // no end token: runs into the length limit
  // CreatePixelShader gets a pointer and no length, so without an end token only a limit of its
  // own can stop it. The padding keeps that many readable tokens behind the pointer.
  bad.resize(2000, 0x00000001);
  EXPECT_EQ(try_tokens(bad), D3DERR_INVALIDCALL);
  bad = good;
  // The last token is the end token, so the one before it is the final operand of the last
  // instruction.
  bad[bad.size() - 2] |= 0x1F0u;  // a register index out of range
  EXPECT_EQ(try_tokens(bad), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->CreatePixelShader(nullptr, &ps), D3DERR_INVALIDCALL);
  gfxtest::Knobs().failing_creations = {2};  // counted since the knobs were reset
  // The same tokens succeeded above, so this failure comes from the knob and must be reported as
  // lack of memory, not as bad code.
  EXPECT_EQ(try_tokens(good), D3DERR_OUTOFVIDEOMEMORY);
}

// Clamps to 0..1, then rounds to the nearest byte with halves going up: 0.5 gives 127.5 and so
// 128.
uint8_t Round(double x) { return static_cast<uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); }
uint32_t Pack(double a, double r, double g, double b) {
  // Alpha is cast before the shift because 255 << 24 does not fit in a signed int. The other
  // channels fit.
  return static_cast<uint32_t>(Round(a)) << 24 | Round(r) << 16 | Round(g) << 8 | Round(b);
}
// The byte at the given shift as a fraction of 255; U(0x80FF8040, 24) is 128 / 255.
double U(uint32_t c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }

TEST_F(ShaderTest, EachShaderOnKnownTexels) {
  MakeDevice(8, 8);
  ApplyDefaultStates();
  IDirect3DPixelShader9* ps[7];
  // The indices follow kKnownShaderTexts, so reordering that table changes which shader each
  // expectation below tests.
  for (int i = 0; i < 7; ++i) ps[i] = Assemble(kKnownShaderTexts[i].text);

  // The values the two cases in the issue pin: sepia and monochrome of white.
  EXPECT_EQ(Shade(ps[5], kFvf1, 0xFFFFFFFF, {0xFFFFFFFF}), 0xFFFFFECCu);
  EXPECT_EQ(Shade(ps[4], kFvf1, 0xFFFFFFFF, {0xFFFFFFFF}), 0xFFFEFEFEu);
  // Monochrome keeps the texel's alpha and weighs the channels.
  EXPECT_EQ(Shade(ps[4], kFvf1, 0xFFFFFFFF, {0x80FF0000}), 0x804C4C4Cu);

  const uint32_t t = 0x80FF8040;
  double ta = U(t, 24), tr = U(t, 16), tg = U(t, 8), tb = U(t, 0);
  // Premultiplied: texture times (vertex x texture) alpha, alpha the same.
  uint32_t v = 0xC0FFFFFF;
  double a = U(v, 24) * ta;
  // The texture's alpha counts twice in the result's alpha. Here a = 192/255 x 128/255, about
  // 0.378, which gives alpha 48, red 96, green 48 and blue 24.
  EXPECT_EQ(Shade(ps[2], kFvf1, v, {t}), Pack(ta * a, tr * a, tg * a, tb * a));
  // Inverted: 1 - (1 - texture) x alpha, alpha = (vertex x texture) alpha.
  EXPECT_EQ(Shade(ps[3], kFvf1, v, {t}), Pack(a, 1 - (1 - tr) * a, 1 - (1 - tg) * a, 1 - (1 - tb) * a));
  // Additive: texture plus vertex colour, saturated; alpha of the texture.
  EXPECT_EQ(Shade(ps[6], kFvf1, 0xFF404040, {0x80808080}), 0x80C0C0C0u);
  // 192 + 128 = 320 saturates to 255, while alpha stays the texture's 0x20 although the vertex has
  // 0xFF.
  EXPECT_EQ(Shade(ps[6], kFvf1, 0xFFC0C0C0, {0x20808080}), 0x20FFFFFFu);
  // Two-texture: lerp by the vertex colour between texture 0 and texture 1.
  EXPECT_EQ(Shade(ps[0], kFvf2, 0x40404040, {0xFFFFFFFF, 0xFF000000}), 0xFF404040u);
  // Each channel has its own weight: red takes 192/255 of texture 0, blue the remaining 63/255 of
  // texture 1, and the vertex alpha of 255 selects texture 0's alpha, which is 0.
  EXPECT_EQ(Shade(ps[0], kFvf2, 0xFFC0C0C0, {0x00FF0000, 0xFF0000FF}), Pack(0, 192 / 255.0, 0, 63 / 255.0));
  // Four-texture: vertex colour, alpha = sat(a0 + (a1 + a2 + a3) x va) x va.
  v = 0x80FF2000;
  double va = U(v, 24);
  // The first alpha enters the sum unscaled; the other three are scaled by va, and the saturated
  // sum is scaled once more. With va = 128/255 the sum is about 0.361 and the result 0.181, which
  // is byte 46.
  double a4 = std::min(1.0, 64 / 255.0 + (32 + 16 + 8) / 255.0 * va) * va;
  EXPECT_EQ(Shade(ps[1], kFvf4, v, {0x40FFFFFF, 0x20FFFFFF, 0x10FFFFFF, 0x08FFFFFF}), Pack(a4, 1, 32 / 255.0, 0));
  // An unbound sampler reads (0, 0, 0, 1).
  EXPECT_EQ(Shade(ps[2], kFvf1, 0xFFFFFFFF, {}), 0xFF000000u);
  EXPECT_EQ(Shade(ps[4], kFvf1, 0xFFFFFFFF, {}), 0xFF000000u);
  for (auto* p : ps) p->Release();

  // A program without a kernel goes through the evaluator.
  IDirect3DPixelShader9* mod = Assemble("ps_1_1\ntex t0\nmul r0, t0, v0\n");
  // Green is 128 x 128 / 255 = 64.25, rounded to 0x40; red and alpha are 255 x 128 / 255 = 0x80.
  EXPECT_EQ(Shade(mod, kFvf1, 0x80808080, {0xFFFF8000}), 0x80804000u);
  mod->Release();
}

TEST_F(ShaderTest, KernelsGiveTheEvaluatorsPixels) {
  std::mt19937 rng(1234);
  const int n = 4096;
  std::vector<uint32_t> diffuse(n), tex[4], kernel(n), general(n);
  // One bit of x per byte (bits 0, 4, 8 and 12) decides whether that byte is replaced by an edge
  // value. For x = 0x15 bits 0 and 4 are set: the low byte 21 becomes kEdges[21 % 6] = 128, and
  // the next byte, 0, becomes kEdges[0] = 0.
  auto edge = [&](uint32_t x) {
    // Mix in the extremes, where saturation and rounding decide.
    static const uint8_t kEdges[] = {0, 1, 127, 128, 254, 255};
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t c = (x >> sh) & 0xFF;
      if ((x >> (sh / 2)) & 1) c = kEdges[c % 6];
      out |= c << sh;
    }
    return out;
  };
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < n; ++i) {
      diffuse[i] = edge(rng());
      for (auto& t : tex) {
        t.resize(n);
        t[i] = edge(rng());
      }
    }
    // Taken after the fill because the first resize allocates the storage these pointers refer to.
    const uint32_t* const stages[4] = {tex[0].data(), tex[1].data(), tex[2].data(), tex[3].data()};
    for (const auto& known : kKnownShaderTexts) {
      gfx::ShaderProgram p;
      std::string error;
      ASSERT_TRUE(gfx::AssembleShaderText(known.text, std::strlen(known.text), &p, &error));
      // Must return true: each known text has a fixed kernel, and without one the comparison below
      // would have nothing to check.
      ASSERT_TRUE(gfx::RunShaderKernel(p, n, diffuse.data(), stages, kernel.data()));
      gfx::RunShaderGeneral(p, n, diffuse.data(), stages, general.data());
      // Exact equality, with no tolerance for rounding. The message gives the kernel's number and
      // the pixel's index, which the fixed seed makes repeatable.
      for (int i = 0; i < n; ++i) ASSERT_EQ(kernel[i], general[i]) << static_cast<int>(known.kernel) << " at " << i;
    }
  }
}

}  // namespace
}  // namespace kirto::platform::testgfx
