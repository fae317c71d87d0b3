#include "script/frame_overlay_save.h"

#include <bit>

#include "common/byte_io.h"
#include "script/scenario.h"

namespace kirto {

void SetFrameOverlayGraphicsByIndex(const int32_t index[kFrameOverlayObjects]) {
  int32_t checked[kFrameOverlayObjects] = {};
  const char* names[kFrameOverlayObjects] = {};
  for (int i = 0; i < kFrameOverlayObjects; ++i) {
    // A damaged scenario or save may name any index; one outside the table names nothing.
    const char* name = GetFileNameEntry(index[i]);
    if (name == nullptr) continue;
    checked[i] = index[i];
    names[i] = name;
  }
  SetFrameOverlayGraphics(checked, names);
}

int32_t SaveFrameOverlayState(uint8_t* out, size_t capacity) {
  if (out == nullptr || capacity < static_cast<size_t>(kFrameOverlayStateSize)) return 0;
  ByteWriter w(out, static_cast<size_t>(kFrameOverlayStateSize));
  if (!IsFrameOverlayActive()) {
    w.Zeros(kFrameOverlayStateSize);
    return kFrameOverlayStateSize;
  }
  const FrameOverlayState& s = GetFrameOverlayState();
  w.U32(static_cast<uint32_t>(s.shown) & 0xFF);
  // The object and motion references mean nothing in another run (nor fit in four bytes
  // here): they are written as 0 and never read back.
  for (int i = 0; i < kFrameOverlayObjects; ++i) w.U32(0);
  w.U32(std::bit_cast<uint32_t>(s.height0));
  w.U32(std::bit_cast<uint32_t>(s.height1));
  w.I32(s.mode);
  for (int32_t index : s.fileIndex) w.I32(index);
  w.U32(0);
  return kFrameOverlayStateSize;
}

int32_t RestoreFrameOverlayState(const uint8_t* in, size_t size) {
  if (in == nullptr || size < static_cast<size_t>(kFrameOverlayStateSize)) return 0;
  ByteReader r(in, static_cast<size_t>(kFrameOverlayStateSize));
  const int32_t shown = static_cast<int32_t>(r.U32() & 0xFF);
  r.Skip(4 * kFrameOverlayObjects + 8);  // references and heights: the graphics give them again
  const int32_t mode = r.I32();
  int32_t index[kFrameOverlayObjects];
  for (int32_t& i : index) i = r.I32();
  ClearFrameOverlay();
  if (index[0] != 0) {
    SetFrameOverlayGraphicsByIndex(index);
    if (IsFrameOverlayActive()) {
      SetFrameOverlayMode(mode);
      ShowFrameOverlay(shown);
    }
  }
  return kFrameOverlayStateSize;
}

}  // namespace kirto
