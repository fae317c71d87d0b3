/*
 * Compares recorded frames, to find whether two give the same picture and, if not, which rows may
 * differ. Draws refer to their state by number and to their vertices by offset, so an op has
 * meaning only together with the record that holds it. Contents decide whether pixels match, while
 * resource addresses matter for sharing a state within a frame and for finding out what a frame
 * reads.
 */
#include "platform/gfx/frame_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kirto::platform::gfx {

namespace {

// The rows a draw's primitives may touch, [*y0, *y1), a row wider each way than the rows
// whose centres its vertices span; false where a position is not finite or lies far off.
bool DrawRows(const FrameRecord& f, const RecordedOp& op, int height, int* y0, int* y1) {
  const UINT stride = VertexSize(f.states[op.state].fvf);
  const size_t n = FrameRecord::VertexCount(op.type, op.count);
  // The y read below ends at byte 8 of a vertex, and the recorded bytes must cover all n vertices.
  if (stride < 8 || op.vertex_bytes < n * stride) return false;
  float lo = 0, hi = 0;
  for (size_t v = 0; v < n; ++v) {
    float y = 0;
    std::memcpy(&y, f.vertices.data() + op.vertex_offset + v * stride + 4, sizeof y);  // after x
    // Written as a negation so that NaN, which fails every comparison, is turned away too. The
    // limit also keeps the casts to int below in range.
    if (!(y > -1e6f && y < 1e6f)) return false;
    // The first vertex sets both bounds, so the starting zeros don't count. Bounds of 10.5 and
    // 20.25 give the rows [9, 23) if the target is high enough.
    lo = v == 0 ? y : std::min(lo, y);
    hi = v == 0 ? y : std::max(hi, y);
  }
  *y0 = std::clamp(static_cast<int>(std::floor(lo)) - 1, 0, height);
  *y1 = std::clamp(static_cast<int>(std::ceil(hi)) + 2, 0, height);
  return true;
}

}  // namespace

bool RecordedState::SameEffect(const RecordedState& o) const {
  return fvf == o.fvf && blend_enabled == o.blend_enabled && src_blend == o.src_blend && dest_blend == o.dest_blend &&
         shader_id == o.shader_id && stages == o.stages && fast_paths == o.fast_paths && wide_kernels == o.wide_kernels;
}

bool RecordedState::SameState(const RecordedState& o) const {
  // The stages' own comparison goes by serial and skips the texture pointer, so the pointers are
  // checked here.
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
  // State numbers are comparable only once both frames' state lists are known to match, as
  // SamePicture makes sure first.
  return type == o.type && count == o.count && state == o.state && vertex_bytes == o.vertex_bytes;
}

uint32_t FrameRecord::AddState(const RecordedState& state) {
  // The test comes before the decrement, so an empty list is skipped and index 0 is still looked
  // at.
  for (size_t i = states.size(); i-- > 0;)
    if (states[i].SameState(state)) return static_cast<uint32_t>(i);
  states.push_back(state);
  return static_cast<uint32_t>(states.size() - 1);
}

bool FrameRecord::SamePicture(const FrameRecord& o) const {
  // Equal sizes keep the loops and the memcmp below within the other record.
  if (ops.size() != o.ops.size() || states.size() != o.states.size() || vertices.size() != o.vertices.size())
    return false;
  for (size_t i = 0; i < states.size(); ++i)
    if (!states[i].SameEffect(o.states[i])) return false;
  for (size_t i = 0; i < ops.size(); ++i)
    if (!ops[i].SameEffect(o.ops[i])) return false;
  // Each draw's vertices follow the last's, so equal ops lay theirs out alike.
  return vertices.empty() || std::memcmp(vertices.data(), o.vertices.data(), vertices.size()) == 0;
}

bool FrameRecord::ChangedRows(const FrameRecord& last, int height, int* y0, int* y1) const {
  if (ops.size() != last.ops.size()) return false;
  // Starts as an empty range that the first differing draw replaces; with none, the result is
  // [height, height).
  int lo = height, hi = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    const RecordedOp& a = ops[i];
    const RecordedOp& b = last.ops[i];
    if (a.kind != b.kind) return false;
    if (a.kind == RecordedOp::Kind::kClear) {
      if (!a.SameEffect(b)) return false;
      continue;
    }
    // States are compared by content, since the same state may have another number in the other
    // frame. The byte counts must match before memcmp reads that many from both.
    if (a.type == b.type && a.count == b.count && a.vertex_bytes == b.vertex_bytes &&
        states[a.state].SameEffect(last.states[b.state]) &&
        std::memcmp(vertices.data() + a.vertex_offset, last.vertices.data() + b.vertex_offset, a.vertex_bytes) == 0)
      continue;
    int r0 = 0, r1 = 0, s0 = 0, s1 = 0;
    // The old rows count as well, because the draw's former pixels have to go: a move from [9, 23)
    // to [30, 44) gives [9, 44), gap included.
    if (!DrawRows(*this, a, height, &r0, &r1) || !DrawRows(last, b, height, &s0, &s1)) return false;
    lo = std::min({lo, r0, s0});
    hi = std::max({hi, r1, s1});
  }
  *y0 = lo;
  *y1 = std::max(lo, hi);
  return true;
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
