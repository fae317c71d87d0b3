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

// One quad of one colour over the back-buffer rectangle from (left, top) to (right, bottom),
// in strip order (top-left, top-right, bottom-left, bottom-right), its texture coordinates
// from (u0, v0) to (u1, v1).
inline void SetQuadRect(QuadVertex (&q)[4], float left, float top, float right, float bottom, float u0, float v0,
                        float u1, float v1, uint32_t colour) {
  const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) q[i] = QuadVertex{xs[i], ys[i], 0, 1.0f, colour, 0, us[i], vs[i]};
}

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
