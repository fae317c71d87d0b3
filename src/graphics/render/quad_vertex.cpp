/*
 * Presets the vertex fields that are the same for screen-space quads and an index list that counts
 * straight up, leaving positions, colours and texture coordinates untouched.
 */
#include "graphics/render/quad_vertex.h"

namespace kirto {

std::array<QuadVertex, kQuadTemplateVertices> QuadTemplate{};
std::array<uint16_t, kQuadTemplateVertices> QuadIndexList{};
uint32_t FrameClearColour = 0;

int InitQuadTemplate() {
  for (int i = 0; i < kQuadTemplateVertices; ++i) {
    QuadTemplate[i].z = 0;
    QuadTemplate[i].rhw = 1.0f;
    QuadTemplate[i].specular = 0;
    QuadIndexList[i] = static_cast<uint16_t>(i);
  }
  FrameClearColour = 0;
  return 1;
}

}  // namespace kirto
