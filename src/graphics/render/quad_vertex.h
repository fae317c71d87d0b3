// The pre-transformed vertex of every 2D draw, its vertex formats, and the shared quad
// template the sprite code fills (four vertices make one quad, drawn as a triangle strip).
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/d3d9.h"

namespace kirto {

// Format 0x1C4: x and y in back-buffer pixels, z 0, rhw 1.0.
struct QuadVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  float rhw = 1.0f;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float u = 0;
  float v = 0;
};
static_assert(sizeof(QuadVertex) == 32);

// The same with two and with four texture-coordinate pairs.
struct QuadVertex2 {
  float x = 0, y = 0, z = 0, rhw = 1.0f;
  uint32_t diffuse = 0, specular = 0;
  float uv[2][2] = {};
};
static_assert(sizeof(QuadVertex2) == 40);
struct QuadVertex4 {
  float x = 0, y = 0, z = 0, rhw = 1.0f;
  uint32_t diffuse = 0, specular = 0;
  float uv[4][2] = {};
};
static_assert(sizeof(QuadVertex4) == 56);

constexpr platform::DWORD kQuadVertexFormat = 0x1C4;
constexpr platform::DWORD kQuadVertexFormat2 = 0x2C4;
constexpr platform::DWORD kQuadVertexFormat4 = 0x4C4;

constexpr int kQuadTemplateVertices = 1024;
extern std::array<QuadVertex, kQuadTemplateVertices> QuadTemplate;
extern std::array<uint16_t, kQuadTemplateVertices> QuadIndexList;
// The colour every frame is cleared to.
extern uint32_t FrameClearColour;

// Sets the fixed fields of the template (z 0, rhw 1.0, specular 0), the index list 0..1023
// and the clear colour (black); 1.
int InitQuadTemplate();

}  // namespace kirto
