/*
 * Rebuilds a slider's setup, items and shown flag from one block of saved bytes. The item count
 * comes first and fixes the length the block must have, so a wrong size is refused before the
 * output is touched. After that the fields carry no labels: they are told apart only by the order
 * in which they are read, which has to match the writer's.
 */
#include "ui/slider_state.h"

#include <cstring>

#include "common/byte_io.h"

namespace kirto {

namespace {

Rect ReadRect(ByteReader& r) {
  Rect rect;
  rect.left = r.I32();
  rect.top = r.I32();
  rect.right = r.I32();
  rect.bottom = r.I32();
  return rect;
}

// A name that fills its field has no end: refused rather than read past.
bool ReadName(ByteReader& r, char (&name)[kScrollBarNameSize]) {
  if (!r.Bytes(name, kScrollBarNameSize)) return false;
  return std::memchr(name, 0, kScrollBarNameSize) != nullptr;
}

}  // namespace

bool ReadScrollBarState(const uint8_t* data, size_t size, SavedScrollBarState* out) {
  if (out == nullptr) return false;
  ByteReader r(data, size);
  const uint64_t n = r.U32();
  if (!r.ok() || n > static_cast<uint64_t>(kScrollBarItemSlots)) return false;
  // Each item costs 4 bytes of slot plus 88 of data: two items need 2 x 92 + 196 = 380 bytes. The
  // count is already at most 253, so the product cannot overflow.
  if (size != n * (4 + kScrollBarItemBytes) + 4 + kScrollBarSetupBytes + 4) return false;

  ScrollBarSetup& s = out->setup;
  s.flags = r.U32();
  s.orientation = r.I32();
  if (!ReadName(r, s.barName)) return false;
  s.barRect = ReadRect(r);
  if (!ReadName(r, s.knobName)) return false;
  s.knobRect = ReadRect(r);
  for (int32_t* v : {&s.barX, &s.barY, &s.knobX, &s.knobY, &s.trackLength, &s.lineStep, &s.pageStep, &s.rangeEnd,
                     &s.rangeBase, &s.targetKind})
    *v = r.I32();
  s.targetId = r.U32();
  s.barGraphic = r.U32();
  s.knobGraphic = r.U32();
  s.barScreenRect = ReadRect(r);
  s.knobScreenRect = ReadRect(r);

  out->items.clear();
  out->items.reserve(static_cast<size_t>(n));
  int32_t previous = -1;
  for (uint64_t i = 0; i < n; ++i) {
    SavedScrollBarItem saved;
    saved.slot = r.I32();
    // Starting from -1, this one test refuses negative, repeated and descending slots: after slot
    // 4, another 4 or a 3 fails.
    if (saved.slot <= previous || saved.slot >= kScrollBarItemSlots) return false;
    previous = saved.slot;
    ScrollBarItem& item = saved.item;
    item.flags = r.U32();
    item.action = r.I32();
    if (!ReadName(r, item.graphicName)) return false;
    item.rect = ReadRect(r);
    item.x = r.I32();
    item.y = r.I32();
    item.graphic = r.U32();
    item.screenRect = ReadRect(r);
    item.state = r.I32();
    out->items.push_back(saved);
  }
  const uint32_t shown = r.U32();
  out->shown = shown != 0;
  return r.ok() && r.remaining() == 0;
}

}  // namespace kirto
