#include "platform/gfx/frame_record.h"

#include <cstring>

namespace kirto::platform::gfx {

bool RecordedOp::SameEffect(const RecordedOp& o) const {
  if (kind != o.kind) return false;
  if (kind == Kind::kClear) {
    return rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
           rect.bottom == o.rect.bottom && color == o.color;
  }
  return type == o.type && count == o.count && fvf == o.fvf && blend_enabled == o.blend_enabled &&
         src_blend == o.src_blend && dest_blend == o.dest_blend && shader_id == o.shader_id && stages == o.stages &&
         fast_paths == o.fast_paths && wide_kernels == o.wide_kernels && vertex_bytes == o.vertex_bytes;
}

bool RecordedOp::SameState(const RecordedOp& o) const {
  if (kind != Kind::kDraw || o.kind != Kind::kDraw) return false;
  if (fvf != o.fvf || blend_enabled != o.blend_enabled || src_blend != o.src_blend || dest_blend != o.dest_blend ||
      shader != o.shader || shader_id != o.shader_id || fast_paths != o.fast_paths || wide_kernels != o.wide_kernels)
    return false;
  for (size_t i = 0; i < stages.size(); ++i)
    if (!(stages[i] == o.stages[i]) || stages[i].texture != o.stages[i].texture) return false;
  return true;
}

bool FrameRecord::SamePicture(const FrameRecord& o) const {
  if (ops.size() != o.ops.size() || vertices.size() != o.vertices.size()) return false;
  for (size_t i = 0; i < ops.size(); ++i) {
    const RecordedOp& a = ops[i];
    const RecordedOp& b = o.ops[i];
    if (!a.SameEffect(b)) return false;
    if (a.kind == RecordedOp::Kind::kDraw && a.vertex_bytes != 0 &&
        std::memcmp(&vertices[a.vertex_offset], &o.vertices[b.vertex_offset], a.vertex_bytes) != 0)
      return false;
  }
  return true;
}

bool FrameRecord::Reads(const void* surface) const {
  for (const RecordedOp& op : ops) {
    if (op.kind != RecordedOp::Kind::kDraw) continue;
    if (op.shader == surface) return true;
    for (const RecordedStage& s : op.stages)
      if (s.texture == surface) return true;
  }
  return false;
}

}  // namespace kirto::platform::gfx
