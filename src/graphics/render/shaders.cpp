/*
 * Keeps the shader texts and the device objects made from them in two tables that share one slot
 * order. AssemblePixelShaders fills the empty slots, PixelShaderForKeyByte serves the render-state
 * code from them, and ReleasePixelShaders empties them again. A null slot means the shader does
 * not exist at the moment, which lookups pass on to the caller.
 */
#include "graphics/render/shaders.h"

#include <array>

#include "graphics/render/device.h"
#include "graphics/render/render_states.h"

namespace kirto {

using namespace platform;

namespace {

// Every line ends with one blank before its line feed.
constexpr char kTwoTexture[] = "ps_1_1 \ntex t0 \ntex t1 \nmov r1, t1 \nlrp r0, v0, t0, r1 \n";
// With vertex alpha 0.5 and all texture alphas 0.4, the sum runs 0.4, 0.6, 0.8, 1.0, and the last
// line halves it to 0.5. The colour is the vertex's alone.
constexpr char kFourTexture[] =
    "ps_1_1 \ntex t0 \ntex t1 \ntex t2 \ntex t3 \nmov r0.rgb, v0 \nmov r0.a,   t0 \nmad_sat r0.a,   t1, v0, r0 \n"
    "mad_sat r0.a,   t2, v0, r0 \nmad_sat r0.a,   t3, v0, r0 \nmul r0.a, r0, v0 \n";
// Only the alpha of r1 is used, so the vertex's red, green and blue have no effect.
constexpr char kPremultiplied[] = "ps_1_1 \ntex t0 \nmul r1, v0, t0 \nmul r0, t0, r1.a \n";
// Texture 0.8 at combined alpha 0.5 gives 1 - 0.2 x 0.5 = 0.9.
constexpr char kInverted[] =
    "ps_1_1 \ndef c0, 1.00f, 1.00f, 1.00f, 1.00f \ntex t0 \nsub r0, c0, t0 \nmul r1, v0, t0 \nmul r0, r0, r1.a \n"
    "mov r0.a, r1 \nsub r0.rgb, c0, r0 \n";
constexpr char kMonochrome[] =
    "ps_1_1 \ndef c0, 0.299f, 0.584f, 0.114f, 1.00f \ntex t0 \ndp3_sat r0.rgb, c0, t0 \nmov r0.a, t0.a \n";
// The grey value is shifted by two fixed tints that raise red and lower blue; the alphas of c1 and
// c2 are the factors for c3 and c4.
constexpr char kSepia[] =
    "ps_1_1 \ndef c0, 0.299f, 0.587f, 0.114f, 0.000f \ndef c1, 0.000f, 0.000f, 0.000f, -0.200f \n"
    "def c2, 0.000f, 0.000f, 0.000f, 0.100f \ndef c3, 0.000f, -0.344f, 1.722f, 0.000f \n"
    "def c4, 1.402f, -0.714f, 0.000f, 0.000f \ntex t0 \ndp3_sat r0.rgba, c0, t0 \nmad r0, c1.a, c3, r0 \n"
    "mad r0, c2.a, c4, r0 \n";
constexpr char kAdditive[] = "ps_1_1 \ntex t0 \nadd_sat r0, t0, v0 \nmov r0.a,   t0 \n";

struct ShaderText {
  const char* text;
  uint32_t length;
};
// The order must follow PixelShaderSlot, since the slot is the index. Lengths leave out the
// closing zero.
constexpr std::array<ShaderText, kPixelShaderCount> kTexts = {{
    {kTwoTexture, sizeof(kTwoTexture) - 1},
    {kFourTexture, sizeof(kFourTexture) - 1},
    {kPremultiplied, sizeof(kPremultiplied) - 1},
    {kInverted, sizeof(kInverted) - 1},
    {kMonochrome, sizeof(kMonochrome) - 1},
    {kSepia, sizeof(kSepia) - 1},
    {kAdditive, sizeof(kAdditive) - 1},
}};
// Pins each length, so an edit that adds or drops even one blank stops the build.
static_assert(sizeof(kTwoTexture) - 1 == 56 && sizeof(kFourTexture) - 1 == 174 && sizeof(kPremultiplied) - 1 == 50 &&
              sizeof(kInverted) - 1 == 136 && sizeof(kMonochrome) - 1 == 95 && sizeof(kSepia) - 1 == 288 &&
              sizeof(kAdditive) - 1 == 52);

std::array<IDirect3DPixelShader9*, kPixelShaderCount> shaders{};

}  // namespace

IDirect3DPixelShader9* PixelShaderForKeyByte(uint32_t shader_byte, int* slot) {
  int s = -1;
  switch (shader_byte) {
    case 0x01:
    case 0x03:
      s = kShaderPremultiplied;
      break;
    case 0x02:
      s = kShaderInverted;
      break;
    case 0x05:
      s = kShaderMonochrome;
      break;
    case 0x06:
      s = kShaderSepia;
      break;
    case 0x07:
      s = kShaderAdditive;
      break;
    case 0x80:
      s = kShaderTwoTexture;
      break;
    case 0x81:
      s = kShaderFourTexture;
      break;
    default:
      break;
  }
  // The slot is reported even when its shader is null, because the caller picks the vertex format
  // by it.
  if (slot != nullptr) *slot = s;
  return s >= 0 ? shaders[static_cast<size_t>(s)] : nullptr;
}

IDirect3DPixelShader9* PixelShaderInSlot(int slot) {
  return slot >= 0 && slot < kPixelShaderCount ? shaders[static_cast<size_t>(slot)] : nullptr;
}

bool AssemblePixelShaders() {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return false;
  for (int i = 0; i < kPixelShaderCount; ++i) {
    // Filled slots are kept, so a call after a failure carries on with the empty ones and leaks
    // nothing.
    if (shaders[static_cast<size_t>(i)] != nullptr) continue;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShader(kTexts[static_cast<size_t>(i)].text, kTexts[static_cast<size_t>(i)].length,
                                    nullptr, nullptr, 0, &code, &errors);
    if (errors != nullptr) errors->Release();
    if (FAILED(hr) || code == nullptr) {
      if (code != nullptr) code->Release();
      return false;
    }
    IDirect3DPixelShader9* shader = nullptr;
    hr = d->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader);
    // The byte code is needed only to create the shader, so it is released whether or not that
    // worked.
    code->Release();
    if (FAILED(hr) || shader == nullptr) return false;
    shaders[static_cast<size_t>(i)] = shader;
  }
  return true;
}

void ReleasePixelShaders() {
  // This also puts the cached key back to 0, so the next key with a shader binds the newly created
  // object instead of being taken as already applied.
  if (GetD3DDevice() != nullptr) SetBlendState(kBlendKeyReset);
  for (IDirect3DPixelShader9*& shader : shaders) {
    if (shader != nullptr) shader->Release();
    shader = nullptr;
  }
}

const char* PixelShaderText(int slot) {
  return slot >= 0 && slot < kPixelShaderCount ? kTexts[static_cast<size_t>(slot)].text : nullptr;
}

uint32_t PixelShaderTextLength(int slot) {
  return slot >= 0 && slot < kPixelShaderCount ? kTexts[static_cast<size_t>(slot)].length : 0;
}

}  // namespace kirto
