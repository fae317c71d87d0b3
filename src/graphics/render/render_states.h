// How every draw combines its pixels with the frame: the packed BlendKey applied to the
// device (blend factors, pixel shader, texture stages, samplers), touching only the groups
// of states that differ from the key applied last, and the one-entry texture binding
// cache. Main thread only; no other code may change these device states behind the caches
// without following up with a full reset or a known key.
#pragma once

#include <cstdint>

#include "platform/gfx/d3d9.h"

namespace kirto {

// BlendKey fields, from the low bit.
constexpr uint32_t kBlendModeMask = 0x000000FF;
constexpr uint32_t kBlendShaderMask = 0x0000FF00;
constexpr int kBlendShaderShift = 8;
constexpr uint32_t kBlendStageSetMask = 0x000F0000;
constexpr int kBlendStageSetShift = 16;
constexpr uint32_t kBlendTextureCountMask = 0x00F00000;  // texture count - 1
constexpr int kBlendTextureCountShift = 20;
constexpr uint32_t kBlendSamplerMask = 0x0F000000;
constexpr uint32_t kSamplerMagPoint = 0x01000000;
constexpr uint32_t kSamplerMinPoint = 0x02000000;
constexpr uint32_t kSamplerWrap = 0x04000000;

// Not a key: the request to reset every state.
constexpr uint32_t kBlendKeyReset = 0xFFFFFFFF;
// The fixed keys of the draws that do not come from an object.
constexpr uint32_t kBlendKeySprite = 0;
constexpr uint32_t kBlendKeyLetterbox = 0x13010000;
constexpr uint32_t kBlendKeyRain = 0x13010005;
constexpr uint32_t kBlendKeyGlyph = 0x00020000;
constexpr uint32_t kBlendKeyTransition = 0x00030000;
constexpr uint32_t kBlendKeyRuleTransition = 0x00148011;

// Applies a key (kBlendKeyReset: every state to the program's defaults and the caches to
// key 0). Nothing without a device.
void SetBlendState(uint32_t key);
// Binds a texture (or null) to stage 0 unless it is bound already; between two textures
// stage 0 is unbound first.
void SetD3DTexture(platform::IDirect3DBaseTexture9* texture);

// The caches, for the graphics code's own checks and for tests.
uint32_t CachedBlendKey();
platform::IDirect3DBaseTexture9* CachedD3DTexture();

}  // namespace kirto
