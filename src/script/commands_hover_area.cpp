// The hover-area commands (family 0x0107): areas are made at the current UiLevel, and the
// handler offsets are raw script offsets that the handler call checks when it jumps.
#include "script/commands.h"
#include "script/control_flow.h"
#include "ui/hover_area.h"

namespace kirto {
namespace {

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

uint32_t HoverAreaCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpDefineHoverArea: {
      HoverArea* area = DefineHoverArea(a[0], a[1], a[2], WrapAdd(a[1], a[3]), WrapAdd(a[2], a[4]), a[5], a[6], UiLevel);
      ResultRegister = area != nullptr ? a[0] : -1;
      break;
    }
    case kOpDeleteHoverArea: DeleteHoverArea(a[0]); break;
    case kOpMoveHoverArea: MoveHoverArea(a[0], a[1], a[2]); break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
