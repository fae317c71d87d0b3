/*
 * Turns a packed key into Direct3D 9 calls, sending the device just the groups of states whose
 * bits changed. SetBlendState XORs the new key with cached_key and takes the difference through
 * shader and vertex format, blend factors, texture stages and samplers, then stores the key. The
 * caches must mirror the device, so a new device needs a full reset first: the reset sets stage
 * arguments that later keys rely on without sending them. The bound texture has a cache of its
 * own, which neither keys nor the reset touch.
 */
#include "graphics/render/render_states.h"

#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/shaders.h"

namespace kirto {

using namespace platform;

namespace {

// Starts as the reset request, so a first key of 0 differs in every bit and all groups are sent.
uint32_t cached_key = kBlendKeyReset;
// No masked key can equal this value, so the first sampler call sets everything; the count below
// is read only once the options match.
uint32_t cached_sampler_options = 0xFFFFFFFF;
int32_t cached_sampler_count = -1;
IDirect3DBaseTexture9* cached_texture = nullptr;

struct BlendFactors {
  DWORD source;
  DWORD destination;
};

// Blend modes 0-8 and 17; the others keep the factors set before.
bool FactorsOfMode(uint32_t mode, BlendFactors* out) {
  // Indexed by mode. The result is source x first factor + frame x second: multiply with source
  // 0.5 over frame 0.8 gives 0 + 0.8 x 0.5 = 0.4.
  static constexpr BlendFactors kModes[9] = {
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},     // 0 normal
      {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},            // 1 multiply
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE},         // 2 screen
      {D3DBLEND_DESTCOLOR, D3DBLEND_ONE},            // 3 dodge
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA}, // 4 invert
      {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},          // 5 add
      {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},         // 6 subtract
      {D3DBLEND_ONE, D3DBLEND_ONE},                  // 7 true add
      {D3DBLEND_ONE, D3DBLEND_ZERO},                 // 8 copy
  };
  if (mode <= 8) {
    *out = kModes[mode];
    return true;
  }
  // The mode byte 0x11 of kBlendKeyRuleTransition: its shader has already mixed two textures, so
  // the result replaces the frame.
  if (mode == 17) {
    *out = kModes[8];
    return true;
  }
  // The output is left unset here, so a caller may read it only after true.
  return false;
}

void SetStage(IDirect3DDevice9* d, DWORD stage, DWORD colour_op, DWORD colour_arg1, DWORD colour_arg2, DWORD alpha_op,
              DWORD alpha_arg1, DWORD alpha_arg2) {
  d->SetTextureStageState(stage, D3DTSS_COLOROP, colour_op);
  d->SetTextureStageState(stage, D3DTSS_COLORARG1, colour_arg1);
  d->SetTextureStageState(stage, D3DTSS_COLORARG2, colour_arg2);
  d->SetTextureStageState(stage, D3DTSS_ALPHAOP, alpha_op);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alpha_arg1);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alpha_arg2);
}

// Changes the two operations alone; for stages 1 and 2 the arguments are those the full reset gave
// them.
void SetStageOps(IDirect3DDevice9* d, DWORD stage, DWORD op) {
  d->SetTextureStageState(stage, D3DTSS_COLOROP, op);
  d->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
}

void ModulateStageAt(IDirect3DDevice9* d, DWORD stage) {
  SetStage(d, stage, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
}

void ModulateStage0(IDirect3DDevice9* d) { ModulateStageAt(d, 0); }

// Stage 1 is switched off only when the key before used a second texture.
void DisableStage1After(IDirect3DDevice9* d, int previous_count) {
  // A disabled stage ends the chain, so the stages after it need no call.
  if (previous_count > 1) SetStageOps(d, 1, D3DTOP_DISABLE);
}

// The device uses these operations only while no pixel shader is bound. Sets 7 to 15 leave the
// stages as they are.
void ApplyStageSet(IDirect3DDevice9* d, uint32_t set, int previous_count) {
  switch (set) {
    case 0:
    case 2:
      ModulateStage0(d);
      DisableStage1After(d, previous_count);
      break;
    case 1:
      // Only the operation and its first argument: the second keeps its reset value.
      d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
      d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
      DisableStage1After(d, previous_count);
      break;
    // Colour comes from the texture and alpha from the vertex, so the texture's own alpha has no
    // effect.
    case 3:
    case 6:
      d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
      DisableStage1After(d, previous_count);
      break;
    case 4:
      ModulateStage0(d);
      SetStageOps(d, 1, D3DTOP_MODULATE);
      if (previous_count > 2) SetStageOps(d, 2, D3DTOP_DISABLE);
      break;
    case 5:
      ModulateStage0(d);
      SetStageOps(d, 1, D3DTOP_MODULATE);
      SetStageOps(d, 2, D3DTOP_MODULATE);
      break;
    default:
      break;
  }
}

void SetSamplerFilters(IDirect3DDevice9* d, DWORD sampler, uint32_t options) {
  DWORD address = (options & kSamplerWrap) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
  d->SetSamplerState(sampler, D3DSAMP_MAGFILTER, (options & kSamplerMagPoint) ? D3DTEXF_POINT : D3DTEXF_LINEAR);
  d->SetSamplerState(sampler, D3DSAMP_MINFILTER, (options & kSamplerMinPoint) ? D3DTEXF_POINT : D3DTEXF_LINEAR);
  d->SetSamplerState(sampler, D3DSAMP_ADDRESSU, address);
  d->SetSamplerState(sampler, D3DSAMP_ADDRESSV, address);
}

// The sampler after the last one in use stops the chain of texture stages.
void EndSamplers(IDirect3DDevice9* d, int32_t n) {
  d->SetSamplerState(static_cast<DWORD>(n), D3DSAMP_MAGFILTER, D3DTEXF_NONE);
  d->SetSamplerState(static_cast<DWORD>(n), D3DSAMP_MINFILTER, D3DTEXF_NONE);
}

void SetSamplerStates(IDirect3DDevice9* d, uint32_t options, int32_t n) {
  if (options == cached_sampler_options) {
    if (n != cached_sampler_count) {
      // With equal options just the added samplers need filters: from 1 to 3 this sets samplers 1
      // and 2, then 3 is ended. Starting at the old count also revives the sampler that ended the
      // chain before. When the count shrinks the loop does nothing.
      for (int32_t s = cached_sampler_count; s < n; ++s) SetSamplerFilters(d, static_cast<DWORD>(s), options);
      EndSamplers(d, n);
    }
    cached_sampler_count = n;
    return;
  }
  for (int32_t s = 0; s < n; ++s) SetSamplerFilters(d, static_cast<DWORD>(s), options);
  EndSamplers(d, n);
  cached_sampler_count = n;
  cached_sampler_options = options;
}

void ResetAllStates(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_SPECULARENABLE, 0);
  d->SetRenderState(D3DRS_LIGHTING, 0);
  d->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, static_cast<DWORD>(LineAntialiasOption));
  d->SetRenderState(D3DRS_ZENABLE, 0);
  d->SetRenderState(D3DRS_STENCILENABLE, 0);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Stages 2 and 3 lie behind the disabled stage 1, but get their arguments now because later keys
  // switch operations only.
  for (DWORD stage : {0u, 2u, 3u}) ModulateStageAt(d, stage);
  SetStage(d, 1, D3DTOP_DISABLE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_DISABLE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  SetSamplerFilters(d, 0, 0);
  cached_sampler_options = 0;
  cached_sampler_count = 1;
  d->SetPixelShader(nullptr);
  d->SetFVF(kQuadVertexFormat);
  // Key 0 must describe what was just set: normal blending, no shader, stage set 0, one linear,
  // clamped texture. A change to a default above has to keep that match, or the next difference is
  // taken from the wrong base.
  cached_key = 0;
}

}  // namespace

void SetBlendState(uint32_t key) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  // Tested before the comparison with the cache, because cached_key starts out equal to
  // kBlendKeyReset and the first reset would otherwise be skipped.
  if (key == kBlendKeyReset) {
    ResetAllStates(d);
    return;
  }
  if (key == cached_key) return;
  // From key 0 to kBlendKeyRain (0x13010005) the mode, stage set and sampler bits differ, so the
  // shader is left alone. Bits 28-31 belong to no group.
  uint32_t changed = key ^ cached_key;

  if (changed & kBlendShaderMask) {
    // The old shader and its vertex format go first, so a new byte with no shader, or with a
    // one-texture one, ends up on the plain format.
    if (cached_key & kBlendShaderMask) {
      d->SetPixelShader(nullptr);
      d->SetFVF(kQuadVertexFormat);
    }
    uint32_t shader_byte = (key & kBlendShaderMask) >> kBlendShaderShift;
    int slot = -1;
    IDirect3DPixelShader9* shader = PixelShaderForKeyByte(shader_byte, &slot);
    // A shader that failed to assemble is null: the draw then runs on the stage states.
    if (slot >= 0) d->SetPixelShader(shader);
    // The format follows the slot, not the shader pointer, so it still matches the vertices when
    // the shader is null.
    if (slot == kShaderTwoTexture) d->SetFVF(kQuadVertexFormat2);
    if (slot == kShaderFourTexture) d->SetFVF(kQuadVertexFormat4);
  }

  BlendFactors factors;
  if ((changed & kBlendModeMask) && FactorsOfMode(key & kBlendModeMask, &factors)) {
    d->SetRenderState(D3DRS_SRCBLEND, factors.source);
    d->SetRenderState(D3DRS_DESTBLEND, factors.destination);
  }

  if (changed & kBlendStageSetMask) {
    // Must come from the old key, before it is overwritten below. Leaving 0x00148011 gives a field
    // of 1, so 2 textures, and stage 1 is switched off.
    int previous_count = static_cast<int>((cached_key & kBlendTextureCountMask) >> kBlendTextureCountShift) + 1;
    ApplyStageSet(d, (key & kBlendStageSetMask) >> kBlendStageSetShift, previous_count);
  }

  if (changed & (kBlendTextureCountMask | kBlendSamplerMask)) {
    SetSamplerStates(d, key & kBlendSamplerMask,
                     static_cast<int32_t>((key & kBlendTextureCountMask) >> kBlendTextureCountShift) + 1);
  }
  cached_key = key;
}

void SetD3DTexture(IDirect3DBaseTexture9* texture) {
  if (texture == cached_texture) return;
  IDirect3DDevice9* d = GetD3DDevice();
  // Returns before the cache is changed, so the same texture is still bound by a later call once
  // there is a device.
  if (d == nullptr) return;
  if (texture != nullptr && cached_texture != nullptr) d->SetTexture(0, nullptr);
  d->SetTexture(0, texture);
  cached_texture = texture;
}

// Gives kBlendKeyReset until a key or a reset has been applied.
uint32_t CachedBlendKey() { return cached_key; }

IDirect3DBaseTexture9* CachedD3DTexture() { return cached_texture; }

}  // namespace kirto
