// The slider commands (family 0x0104). Slider indexes run 0 to 15; a command on a slider
// that does not exist does nothing.
#include <cstring>

#include "script/commands.h"
#include "script/control_flow.h"
#include "script/scenario.h"
#include "ui/slider.h"

namespace kirto {

namespace {

// Turns script operands into slider setups, items and actions. SliderCommand handles deletion and
// the two setups first, since these work by slot number; the rest need an existing slider and pass
// through one lookup. Both setups fill a ScrollBarSetup, resolve the target, and only then create
// the bar, whose hook writes to script variables through SetVariable.
constexpr uint32_t kFlagsWordWheel = 0x100;
constexpr uint32_t kFlagsWordKept = 0x200;
constexpr uint32_t kActionDefinitionBit = 0x1000000;

// Accepts only operand types 1 to 3; others, and operands that resolve to no place, are ignored
// without a report.
void SetVariable(uint32_t operand, int32_t value) {
  const uint32_t type = OperandType(operand);
  if (type < 1 || type > 3) return;
  if (int32_t* place = ResolveOperandPlace(operand)) *place = value;
}

// The hooks are installed before each creation, so a bar never exists without a way to write its
// variable. The bar belongs to the UI level current at that moment.
CScrollBar* Made(int32_t slot) {
  ScrollBarHooks h;
  h.setVariable = SetVariable;
  SetScrollBarHooks(h);
  return CreateScrollBar(slot, UiLevel);
}

// Copies at most one byte less than the buffer holds, and the zero fill supplies the terminator. A
// missing file entry leaves the name empty.
void CopyName(char (&to)[kScrollBarNameSize], int32_t file_index) {
  std::memset(to, 0, sizeof to);
  const char* name = GetFileNameEntry(file_index);
  if (name != nullptr) std::memcpy(to, name, strnlen(name, kScrollBarNameSize - 1));
}

// The target id arrives raw; only a variable target keeps it so, the rest decode it.
bool TargetId(uint32_t raw, int32_t kind, uint32_t* id) {
  // A variable target must stay an undecoded operand, the form SetVariable takes; decoding it
  // would give the variable's value in place of its location.
  if (kind == kScrollTargetVariable) {
    *id = raw;
    return true;
  }
  int32_t v = 0;
  if (DecodeOperand(raw, v) == 0) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

uint32_t SetUp(const Command& c) {
  const int32_t* a = c.args;
  ScrollBarSetup s;
  s.targetKind = a[4];
  s.orientation = a[3];
  // Resolved before the bar is made, so a bad operand returns 0 with the slot's present slider
  // untouched.
  if (!TargetId(c.Raw(5), s.targetKind, &s.targetId)) return 0;
  CopyName(s.barName, a[1]);
  CopyName(s.knobName, a[2]);
  // Slots outside the range are skipped before Made is called, and the script simply goes on.
  if (CScrollBar* bar = a[0] >= 0 && a[0] < kSliderSlotCount ? Made(a[0]) : nullptr) bar->SetupBar(s);
  return c.next;
}

uint32_t SetUpPlaced(const Command& c) {
  const int32_t* a = c.args;
  ScrollBarSetup s;
  // One word packs the target kind in its low byte and two options above it: 0x103 means kind 3
  // with the wheel taken, 0x203 kind 3 with the kept flag.
  const uint32_t word = static_cast<uint32_t>(a[21]);
  s.flags = kScrollBarBarPlaced | kScrollBarKnobPlaced | kScrollBarRangeGiven | kScrollBarStepsGiven;
  if ((word & kFlagsWordWheel) != 0) s.flags |= kScrollBarTakesWheel;
  if ((word & kFlagsWordKept) != 0) s.flags |= kScrollBarKept;
  s.targetKind = static_cast<int32_t>(word & 0xFF);
  if (!TargetId(c.Raw(22), s.targetKind, &s.targetId)) return 0;
  CopyName(s.barName, a[1]);
  CopyName(s.knobName, a[2]);
  s.barX = a[3];
  s.barY = a[4];
  s.barRect = Rect{a[5], a[6], a[7], a[8]};
  s.knobX = a[9];
  s.knobY = a[10];
  s.knobRect = Rect{a[11], a[12], a[13], a[14]};
  s.trackLength = a[15];
  s.rangeBase = a[16];
  s.rangeEnd = a[17];
  s.lineStep = a[18];
  s.pageStep = a[19];
  s.orientation = a[20];
  if (CScrollBar* bar = a[0] >= 0 && a[0] < kSliderSlotCount ? Made(a[0]) : nullptr) bar->SetupBar(s);
  return c.next;
}

}  // namespace

uint32_t SliderCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpDeleteSlider: DeleteScrollBar(a[0]); return c.next;
    case kOpSetUpSlider: return SetUp(c);
    case kOpSetUpPlacedSlider: return SetUpPlaced(c);
    default: break;
  }
  CScrollBar* bar = GetScrollBar(a[0]);
  // Commands on an empty slot end here, so the queries below leave ResultRegister as it was.
  if (bar == nullptr) return c.next;
  switch (c.opcode) {
    case kOpAddSliderItem: {
      ScrollBarItem item;
      CopyName(item.graphicName, a[1]);
      item.action = a[2];
      bar->AddItem(item);
      break;
    }
    case kOpAddSliderItemAt: {
      ScrollBarItem item;
      item.flags = kScrollItemPlaced;
      CopyName(item.graphicName, a[1]);
      item.x = a[2];
      item.y = a[3];
      item.rect = Rect{a[4], a[5], a[6], a[7]};
      uint32_t action = static_cast<uint32_t>(a[8]);
      // The marker bit moves into the item's flags and is cleared from the action: 0x1000005
      // becomes a definition item with action 5.
      if ((action & kActionDefinitionBit) != 0) {
        item.flags |= kScrollItemDefinition;
        action &= ~kActionDefinitionBit;
      }
      item.action = static_cast<int32_t>(action);
      bar->AddItem(item);
      break;
    }
    case kOpShowSlider: bar->Show(1); break;
    case kOpHideSlider: bar->Hide(); break;
    case kOpSetSliderValue: bar->SetValue(a[1]); break;
    case kOpIsSliderShown: ResultRegister = bar->IsShown() ? 1 : 0; break;
    case kOpMoveSliderBy:
      bar->MoveBy(a[1], a[2]);
      // Reports whether the bar has been set up, not whether it moved.
      ResultRegister = bar->HasSetup() ? 1 : 0;
      break;
    case kOpSetSliderClipRect: {
      // The instruction is five words long, so it holds no bottom edge: the bottom the clip
      // already has stays (reading a fifth operand would take the next instruction's word).
      bar->SetClipRect(Rect{a[1], a[2], a[3], bar->GetClipRect().bottom});
      break;
    }
    default: break;
  }
  return c.next;
}

}  // namespace kirto
