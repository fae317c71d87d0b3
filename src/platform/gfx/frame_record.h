// The draws of one frame into the back buffer, kept back until the frame is shown or read:
// a frame made of the same draws of the same texture contents as the last one rasterized
// gives the same pixels, so it is neither rasterized nor shown again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/pipeline.h"

namespace kirto::platform::gfx {

struct RecordedStage {
  std::array<DWORD, 7> stage{};    // as StageStates
  std::array<DWORD, 4> sampler{};  // as SamplerStates
  Surface* texture = nullptr;      // the level bound, for the replay
  uint64_t serial = 0;             // its write serial: equal serials, equal texels

  // Compared word by word, without branches: the replay and the still-screen check compare
  // every stage of every draw, and the arrays' own comparison calls memcmp for each.
  bool operator==(const RecordedStage& o) const {
    DWORD diff = 0;
    for (size_t i = 0; i < stage.size(); ++i) diff |= stage[i] ^ o.stage[i];
    for (size_t i = 0; i < sampler.size(); ++i) diff |= sampler[i] ^ o.sampler[i];
    return diff == 0 && serial == o.serial;
  }
};

struct RecordedOp {
  enum class Kind : uint8_t { kClear, kDraw };
  Kind kind = Kind::kClear;
  // A clear: the rectangle (clipped to the back buffer) and the colour.
  RECT rect{};
  D3DCOLOR color = 0;
  // A draw.
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP;
  UINT count = 0;
  DWORD fvf = 0;
  bool blend_enabled = false;
  DWORD src_blend = 0;
  DWORD dest_blend = 0;
  const ShaderProgram* shader = nullptr;
  uint64_t shader_id = 0;
  std::array<RecordedStage, kStages> stages{};
  bool fast_paths = true;
  bool wide_kernels = true;
  size_t vertex_offset = 0;  // into FrameRecord::vertices, VertexSize(fvf) bytes a vertex
  size_t vertex_bytes = 0;

  // Everything the pixels depend on; the pointers only say where to read at the replay.
  bool SameEffect(const RecordedOp& o) const;
  // Two draws of one frame that read the same resources through the same states, so that
  // the replay may rasterize them with one setup (their vertices may differ).
  bool SameState(const RecordedOp& o) const;
};

struct FrameRecord {
  std::vector<RecordedOp> ops;
  std::vector<uint8_t> vertices;

  void Clear() {
    ops.clear();
    vertices.clear();
  }
  bool Empty() const { return ops.empty(); }
  // The same draws of the same texels, in the same order.
  bool SamePicture(const FrameRecord& o) const;
  // True when a recorded draw reads the resource (a texture level or a shader program).
  bool Reads(const void* surface) const;
  // Vertices of a draw of `count` primitives.
  static UINT VertexCount(D3DPRIMITIVETYPE type, UINT count) { return type == D3DPT_TRIANGLESTRIP ? count + 2 : count * 2; }
};

}  // namespace kirto::platform::gfx
