#include "script/call_stack.h"

#include <array>

#include "script/operands.h"

namespace kirto {
namespace {

std::array<CallFrame, kMaxCallFrames + 1> frames;
int32_t depth = 0;

}  // namespace

int InitCallStack() {
  ResetCallStack();
  return 1;
}

void FreeCallStack() { ResetCallStack(); }

void ResetCallStack() {
  frames.fill(CallFrame{});
  depth = 0;
  ReleaseVariableSnapshots();
}

int PushCallFrame(int32_t return_offset, int32_t wait_state, int32_t button_set_word, int32_t level) {
  if (depth >= kMaxCallFrames) return 0;
  frames[static_cast<size_t>(depth)] = CallFrame{return_offset, wait_state, button_set_word, level};
  depth += 1;
  return 1;
}

int32_t PopCallFrame(int32_t* wait_state, int32_t* level, int32_t* button_set_word) {
  if (depth == 0) return 0;
  depth -= 1;
  CallFrame& frame = frames[static_cast<size_t>(depth)];
  if (wait_state) *wait_state = frame.waitState;
  if (level) *level = frame.level;
  if (button_set_word) *button_set_word = frame.buttonSetWord;
  int32_t offset = frame.returnOffset;
  frame = CallFrame{};
  return offset;
}

int32_t GetCallStackDepth() { return depth; }

const CallFrame* GetCallFrame(int32_t index) {
  if (index < 0 || index >= depth) return nullptr;
  return &frames[static_cast<size_t>(index)];
}

}  // namespace kirto
