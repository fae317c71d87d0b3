// The seven pixel shaders of the blend keys, assembled from their ps_1_1 texts at device
// start and after a reset, released before a reset and at shutdown.
#pragma once

#include <cstdint>

#include "platform/gfx/d3d9.h"

namespace kirto {

enum PixelShaderSlot : int {
  kShaderTwoTexture = 0,  // key byte 0x80: lerp by the vertex colour between textures 0 and 1
  kShaderFourTexture,     // 0x81: alpha of texture 0 plus textures 1-3 weighted by the vertex colour
  kShaderPremultiplied,   // 0x01, 0x03: colour times the (vertex x texture) alpha
  kShaderInverted,        // 0x02: 1 - (1 - texture) x alpha, white where transparent
  kShaderMonochrome,      // 0x05
  kShaderSepia,           // 0x06
  kShaderAdditive,        // 0x07: texture plus vertex colour, alpha of the texture
  kPixelShaderCount
};

// The shader of a key's shader byte (bits 8-15), or null for a byte without one. *slot
// (when given) gets the slot, or -1.
platform::IDirect3DPixelShader9* PixelShaderForKeyByte(uint32_t shader_byte, int* slot = nullptr);
platform::IDirect3DPixelShader9* PixelShaderInSlot(int slot);

// Assembles and creates the shaders in slot order; the first failure stops, leaving the
// remaining slots empty. True when all seven exist.
bool AssemblePixelShaders();
// Resets the render state first (so the device lets go of the shader bound), then
// releases all seven.
void ReleasePixelShaders();

// The shader texts and their lengths, as assembled.
const char* PixelShaderText(int slot);
uint32_t PixelShaderTextLength(int slot);

}  // namespace kirto
