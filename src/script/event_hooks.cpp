#include "script/event_hooks.h"

#include <array>

#include "script/call_stack.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"

namespace kirto {
namespace {

using HookSlots = std::array<int32_t, kHookSlotCount>;

// Levels above 4 have no table: their reads give "no hook" and their writes are dropped,
// so a scenario nesting deeper never reaches outside the block.
PerLevelRecord<HookSlots> hooks;

int32_t KeySlot(uint32_t vk) {
  switch (vk) {
    case 13: return kHookLeftOrEnter;
    case 27: return kHookEscape;
    case 32: return kHookSpace;
    case 33: return kHookPageUp;
    case 34: return kHookPageDown;
    case 35: return kHookEnd;
    case 36: return kHookHome;
    case 37: return kHookLeftArrow;
    case 38: return kHookUpArrow;
    case 39: return kHookRightArrow;
    case 40: return kHookDownArrow;
    default: return -1;
  }
}

}  // namespace

int InitEventHooks() {
  hooks.Clear();
  return 1;
}

void FreeEventHooks() { hooks.Clear(); }

int32_t EventHookSlot(uint32_t kind, uint32_t word, int32_t flag) {
  switch (kind) {
    case kHookEventKey:
      return KeySlot(word);
    case kHookEventLeftUp:
      return kHookLeftOrEnter;
    case kHookEventRightUp:
      return kHookRight;
    case kHookEventMiddleUp:
      return kHookMiddle;
    case kHookEventWheel: {
      if (flag == 0) return -1;
      // Truncating toward zero: a delta of 1 to 119 is not a whole notch away, so it counts
      // with the turns toward the player.
      int32_t delta = static_cast<int16_t>(word >> 16);
      return delta / 120 >= 1 ? kHookWheelAway : kHookWheelToward;
    }
    case kHookEventXUp:
      // Compared whole: a release with any mouse-key flag, or both buttons, selects none.
      if (word == 0x10000) return kHookXButton1;
      if (word == 0x20000) return kHookXButton2;
      return -1;
    default:
      return -1;
  }
}

int32_t GetEventHook(uint32_t kind, uint32_t word, int32_t flag) {
  return GetEventHookAt(UiLevel, EventHookSlot(kind, word, flag));
}

int32_t GetEventHookAt(int32_t level, int32_t slot) {
  if (slot < 0 || slot >= kHookSlotCount) return 0;
  return hooks.Get(level)[static_cast<size_t>(slot)];
}

void SetEventHookAt(int32_t level, int32_t slot, int32_t offset) {
  if (slot < 0 || slot >= kHookSlotCount || level < 0 || level >= kLevelCount) return;
  HookSlots table = hooks.Get(level);
  table[static_cast<size_t>(slot)] = offset;
  hooks.Set(level, table);
}

int CallHandler(int32_t offset) {
  // The program counter is already an offset from the image's start; while the interpreter
  // waits it names the instruction after the wait, where the return goes on.
  if (!PushCallFrame(static_cast<int32_t>(ProgramCounter), WaitState, ActiveButtonSetIndex, UiLevel)) return -1;
  ProgramCounter = CheckedCodeTarget(offset);
  WaitState = kWaitNone;
  return 1;
}

int CallEventHook(uint32_t kind, uint32_t word, int32_t flag) {
  int32_t hook = GetEventHook(kind, word, flag);
  if (hook == 0) return 0;
  return CallHandler(hook);
}

uint32_t EventHookCommand(Command& c) {
  SetEventHookAt(UiLevel, c.args[0], c.args[1]);
  return c.next;
}

}  // namespace kirto
