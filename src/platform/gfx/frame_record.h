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

// What a draw is drawn with: every state its pixels depend on.
struct RecordedState {
  DWORD fvf = 0;
  bool blend_enabled = false;
  DWORD src_blend = 0;
  DWORD dest_blend = 0;
  const ShaderProgram* shader = nullptr;
  uint64_t shader_id = 0;
  std::array<RecordedStage, kStages> stages{};
  bool fast_paths = true;
  bool wide_kernels = true;

  // Everything the pixels depend on; the pointers only say where to read at the replay.
  bool SameEffect(const RecordedState& o) const;
  // The same states read from the same resources: the draws of a frame made in them share
  // one setup at the replay.
  bool SameState(const RecordedState& o) const;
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
  uint32_t state = 0;        // into FrameRecord::states
  size_t vertex_offset = 0;  // into FrameRecord::vertices, VertexSize(fvf) bytes a vertex
  size_t vertex_bytes = 0;

  // The same op, its state by its number in the frame.
  bool SameEffect(const RecordedOp& o) const;
};

struct FrameRecord {
  std::vector<RecordedOp> ops;
  // The states the frame's draws are made in, each once, in the order of their first draw.
  std::vector<RecordedState> states;
  std::vector<uint8_t> vertices;  // the draws' vertices one after another, in their order

  void Clear() {
    ops.clear();
    states.clear();
    vertices.clear();
  }
  bool Empty() const { return ops.empty(); }
  // The number of a state in states, added there if it is new: a line of glyphs alternates
  // between its outline pages and its face page, so the newest are looked at first.
  uint32_t AddState(const RecordedState& state);
  // The same draws of the same texels, in the same order.
  bool SamePicture(const FrameRecord& o) const;
  // The rows of a target `height` rows high where this frame's pixels may differ from those
  // of `last`, drawn before it: [*y0, *y1), empty when nowhere. Draws are compared in
  // turn, and each that differs counts with the rows it touches in both frames; false
  // (anywhere) when the frames' clears differ or a draw lies far off.
  bool ChangedRows(const FrameRecord& last, int height, int* y0, int* y1) const;
  // True when a recorded draw reads the resource (a texture level or a shader program).
  bool Reads(const void* surface) const;
  // Vertices of a draw of `count` primitives.
  static UINT VertexCount(D3DPRIMITIVETYPE type, UINT count) { return type == D3DPT_TRIANGLESTRIP ? count + 2 : count * 2; }
};

}  // namespace kirto::platform::gfx
