// Control-flow and system commands (family 0x0100): jumps, calls and returns, waits, the
// quit command, the string buffer, random numbers, time stamps and the user words.
#include <cstring>

#include "common/frame_clock.h"
#include "common/geometry.h"
#include "common/main_window.h"
#include "graphics/scene/object_delete.h"
#include "platform/window.h"
#include "script/call_stack.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "script/waits.h"

namespace kirto {
namespace {

constexpr int32_t kCompareStringSelector = 0x1000D;
constexpr int32_t kLevelLayerBand = 40;

// Where a popped frame leads. The backlog's marker frame has no position: the interpreter
// stays on the returning instruction, held there by the wait the frame restored, until the
// screen's closing moves it on. A hook called while the idle stream ran returns into it;
// the frames a save brings were checked against the scenario image when it was loaded.
uint32_t ReturnPosition(int32_t offset, const Command& c) {
  if (offset == 0) return c.next;
  if (offset == kMarkerReturnOffset) return c.pc;
  return CheckedReturnTarget(offset);
}

// A plain call: the frame returns to the next instruction with no wait to restore. A full
// stack skips the call.
uint32_t CallTo(Command& c, int64_t target_offset) {
  uint32_t target = CheckedCodeTarget(target_offset);
  if (target == 0) return 0;
  if (!PushCallFrame(static_cast<int32_t>(c.next), 0, 0, UiLevel)) return c.next;
  return target;
}

// The frame's wait, level and button set become current.
int32_t PopInto(int32_t& level) {
  int32_t wait = 0, button_set = 0;
  int32_t offset = PopCallFrame(&wait, &level, &button_set);
  WaitState = wait;
  ActiveButtonSetIndex = button_set;
  return offset;
}

}  // namespace

uint32_t QuitCommand(Command& c) {
  WaitState = kWaitQuit;
  return c.next;
}

uint32_t WaitForHandlerCommand(Command& c) {
  WaitState = kWaitForHandler;
  return c.next;
}

uint32_t JumpCommand(Command& c) { return CheckedCodeTarget(c.Raw(0)); }

uint32_t CallCommand(Command& c) { return CallTo(c, c.Raw(0)); }

uint32_t ReturnCommand(Command& c) {
  if (GetCallStackDepth() == 0) return c.next;
  int32_t level = 0;
  int32_t offset = PopInto(level);
  // The controls drop their focus here when the level changes, once they exist.
  UiLevel = level;
  return ReturnPosition(offset, c);
}

uint32_t TimedWaitCommand(Command& c) {
  LevelWaitStart.Set(UiLevel, GetFrameTime());
  LevelWaitLength.Set(UiLevel, c.Raw(0));
  WaitState = kWaitTimed;
  return c.next;
}

uint32_t ClickWaitCommand(Command& c) {
  LevelWaitStart.Set(UiLevel, GetFrameTime());
  LevelWaitLength.Set(UiLevel, c.Raw(0));
  if (HasClickWaitIcon()) SetClickWaitIcon(1);
  WaitState = kWaitClick;
  return c.next;
}

uint32_t JumpIfZeroCommand(Command& c) { return c.args[0] == 0 ? CheckedCodeTarget(c.Raw(1)) : c.next; }

uint32_t TimeStampCommand(Command& c) {
  LevelTimeStamp.Set(UiLevel, GetClockElapsed());
  return c.next;
}

uint32_t NoOperationCommand(Command& c) { return c.next; }

uint32_t TimerWaitCommand(Command& c) {
  LevelWaitLength.Set(UiLevel, c.Raw(0));
  WaitState = kWaitTimer;
  return c.next;
}

uint32_t SetResultCommand(Command& c) {
  ResultRegister = c.args[0];
  return c.next;
}

uint32_t SetSystemVariableCommand(Command& c) {
  int32_t index = c.args[0];
  if (index < 0 || index >= kVariableCount) return 0;
  (*GetVariableTable(2))[static_cast<size_t>(index)] = c.args[1];
  return c.next;
}

uint32_t SetStringBufferCommand(Command& c) {
  std::memset(StringBuffer, 0, sizeof(StringBuffer));
  if (const char* text = GetPoolText(c.args[0])) {
    // At most 255 bytes, so the buffer always stays terminated.
    std::strncpy(StringBuffer, text, kStringBufferSize - 1);
  }
  return c.next;
}

uint32_t SetUserWords123Command(Command& c) {
  UserWords[0] = c.args[0];
  UserWords[1] = c.args[1];
  UserWords[2] = c.args[2];
  return c.next;
}

uint32_t ReturnFromLevelCommand(Command& c) {
  int32_t current = UiLevel;
  for (;;) {
    if (GetCallStackDepth() == 0) return c.next;
    int32_t level = 0;
    int32_t offset = PopInto(level);
    if (level != current) {
      UiLevel = level;
      return ReturnPosition(offset, c);
    }
  }
}

uint32_t ReturnTimesCommand(Command& c) {
  uint32_t position = c.next;
  for (int32_t i = 0; i < c.args[0] && GetCallStackDepth() > 0; ++i) {
    int32_t level = 0;
    int32_t offset = PopInto(level);
    UiLevel = level;
    position = ReturnPosition(offset, c);
  }
  return position;
}

uint32_t ClearLevelCommand(Command& c) {
  // Each level owns the band of 40 layers from level x 40; clearing a level clears every
  // band from its own up. The button sets of those levels go with them once they exist.
  if (UiLevel > 0) DeleteObjectsFromLayer(UiLevel * kLevelLayerBand);
  return c.next;
}

uint32_t LevelCallCommand(Command& c) {
  uint32_t target = CheckedCodeTarget(c.args[0]);
  if (target == 0) return 0;
  // Only levels 0 to 4 have wait, time-stamp and hook records: a level above them would
  // have waits that never end and hooks that never fire, so the call fails as a full
  // stack does.
  if (UiLevel >= kLevelCount - 1) return 0;
  // Unlike a plain call, a full stack fails the command.
  if (!PushCallFrame(static_cast<int32_t>(c.next), WaitState, ActiveButtonSetIndex, UiLevel)) return 0;
  UiLevel += 1;
  WaitState = kWaitNone;
  return target;
}

uint32_t ResetCommand(Command& c) {
  ResetCallStack();
  UiLevel = 0;
  WaitState = kWaitNone;
  return c.next;
}

uint32_t SetUserWord4Command(Command& c) {
  UserWords[3] = c.args[0];
  return c.next;
}

uint32_t SetUserWords567Command(Command& c) {
  UserWords[4] = c.args[0];
  UserWords[5] = c.args[1];
  UserWords[6] = c.args[2];
  return c.next;
}

uint32_t RandomCommand(Command& c) {
  ResultRegister = static_cast<int32_t>(RandomBelow(c.Raw(0)));
  return c.next;
}

uint32_t ScriptClickCommand(Command& c) {
  if (static_cast<uint32_t>(GetFrameTime()) >= static_cast<uint32_t>(ClickDeadline) && MainWindow != nullptr) {
    platform::PostMessage(MainWindow, platform::WM_LBUTTONUP, 0, -1);
  }
  return c.next;
}

uint32_t SetClickDeadlineCommand(Command& c) {
  ClickDeadline = static_cast<int32_t>(static_cast<uint32_t>(GetFrameTime()) + c.Raw(0));
  return c.next;
}

// The controls' focus comes with its subsystem; until then this command only reads its
// operands.
uint32_t ResetFocusCommand(Command& c) { return c.next; }

uint32_t GetUserWordCommand(Command& c) {
  // The seven words follow each other in the command byte, user word 1 first.
  uint32_t index = (c.opcode - kOpGetUserWord1) >> 8;
  if (index < kUserWordCount) ResultRegister = UserWords[index];
  return c.next;
}

uint32_t StringLengthCommand(Command& c) {
  ResultRegister = static_cast<int32_t>(strnlen(StringBuffer, kStringBufferSize));
  return c.next;
}

uint32_t ElapsedCommand(Command& c) {
  int64_t level = static_cast<int64_t>(UiLevel) + c.args[0];
  int32_t stamp = level >= 0 && level < kLevelCount ? LevelTimeStamp.Get(static_cast<int32_t>(level)) : 0;
  ResultRegister = static_cast<int32_t>(static_cast<uint32_t>(GetClockElapsed()) - static_cast<uint32_t>(stamp));
  return c.next;
}

uint32_t CompareStringCommand(Command& c) {
  if (c.args[0] != kCompareStringSelector) return c.next;
  const char* text = GetPoolText(c.args[1]);
  int order = std::strncmp(StringBuffer, text != nullptr ? text : "", kStringBufferSize);
  ResultRegister = order < 0 ? -1 : (order > 0 ? 1 : 0);
  return c.next;
}

uint32_t RelativeJumpCommand(Command& c) {
  int64_t words = c.args[0];
  int64_t target = static_cast<int64_t>(c.pc) + 8 + 4 * words;
  // The idle stream's jump back is the one jump that stays inside it.
  if (c.pc >= GetCodeSpace().idleStart) return CheckedIdleTarget(target);
  return CheckedCodeTarget(target);
}

uint32_t StepOneWordCommand(Command& c) { return c.next; }

uint32_t CallOrJumpCommand(Command& c) {
  if (c.args[1] != 0) return CallTo(c, c.args[2]);
  return CheckedCodeTarget(c.args[2]);
}

uint32_t CallTargetCommand(Command& c) { return CallTo(c, c.args[1]); }

}  // namespace kirto
