#include "platform/gfx/frame_record.h"

#include <cstring>

namespace kirto::platform::gfx {

bool RecordedState::SameEffect(const RecordedState& o) const {
  return fvf == o.fvf && blend_enabled == o.blend_enabled && src_blend == o.src_blend && dest_blend == o.dest_blend &&
         shader_id == o.shader_id && stages == o.stages && fast_paths == o.fast_paths && wide_kernels == o.wide_kernels;
}

bool RecordedState::SameState(const RecordedState& o) const {
  if (!SameEffect(o) || shader != o.shader) return false;
  for (size_t i = 0; i < stages.size(); ++i)
    if (stages[i].texture != o.stages[i].texture) return false;
  return true;
}

bool RecordedOp::SameEffect(const RecordedOp& o) const {
  if (kind != o.kind) return false;
  if (kind == Kind::kClear) {
    return rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
           rect.bottom == o.rect.bottom && color == o.color;
  }
  return type == o.type && count == o.count && state == o.state && vertex_bytes == o.vertex_bytes;
}

uint32_t FrameRecord::AddState(const RecordedState& state) {
  for (size_t i = states.size(); i-- > 0;)
    if (states[i].SameState(state)) return static_cast<uint32_t>(i);
  states.push_back(state);
  return static_cast<uint32_t>(states.size() - 1);
}

bool FrameRecord::SamePicture(const FrameRecord& o) const {
  if (ops.size() != o.ops.size() || states.size() != o.states.size() || vertices.size() != o.vertices.size())
    return false;
  for (size_t i = 0; i < states.size(); ++i)
    if (!states[i].SameEffect(o.states[i])) return false;
  for (size_t i = 0; i < ops.size(); ++i)
    if (!ops[i].SameEffect(o.ops[i])) return false;
  // Each draw's vertices follow the last's, so equal ops lay theirs out alike.
  return vertices.empty() || std::memcmp(vertices.data(), o.vertices.data(), vertices.size()) == 0;
}

bool FrameRecord::Reads(const void* surface) const {
  for (const RecordedState& state : states) {
    if (state.shader == surface) return true;
    for (const RecordedStage& s : state.stages)
      if (s.texture == surface) return true;
  }
  return false;
}

}  // namespace kirto::platform::gfx
