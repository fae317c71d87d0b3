#include "script/call_stack.h"

#include <array>

#include "common/byte_io.h"
#include "common/error_codes.h"
#include "common/main_window.h"
#include "platform/window.h"
#include "script/operands.h"
#include "script/scenario.h"

namespace kirto {
namespace {

std::array<CallFrame, kMaxCallFrames + 1> frames;
int32_t depth = 0;
// Set once a refused push has been reported, so a scenario that keeps calling on a full
// stack, or a player who keeps clicking, gets one report and not one per attempt.
bool overflow_reported = false;

// Sent, not posted: a refused interface-level call ends the scenario, and the window would
// be gone before a posted report arrived.
void ReportOverflow() {
  if (overflow_reported) return;
  overflow_reported = true;
  if (MainWindow != nullptr) {
    platform::SendMessage(MainWindow, kWindowMessageErrorReport, kErrorScriptTooDeep, 0);
  }
}

}  // namespace

int InitCallStack() {
  ResetCallStack();
  return 1;
}

void FreeCallStack() { ResetCallStack(); }

void ResetCallStack() {
  frames.fill(CallFrame{});
  depth = 0;
  overflow_reported = false;
  ReleaseVariableSnapshots();
}

int PushCallFrame(int32_t return_offset, int32_t wait_state, int32_t button_set_word, int32_t level) {
  if (depth >= kMaxCallFrames) {
    ReportOverflow();
    return 0;
  }
  frames[static_cast<size_t>(depth)] = CallFrame{return_offset, wait_state, button_set_word, level};
  depth += 1;
  return 1;
}

int32_t PopCallFrame(int32_t* wait_state, int32_t* level, int32_t* button_set_word) {
  if (depth == 0) return 0;
  depth -= 1;
  overflow_reported = false;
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

size_t SaveCallStack(uint8_t* target, size_t capacity) {
  int32_t n = 0;
  while (n < depth && frames[static_cast<size_t>(n)].level == 0) ++n;
  size_t size = 4 + kCallStackRecordSize * static_cast<size_t>(n);
  if (target == nullptr || capacity < size) return size;
  StoreLe32(target, static_cast<uint32_t>(n));
  uint8_t* p = target + 4;
  for (int32_t i = 0; i < n; ++i, p += kCallStackRecordSize) {
    const CallFrame& f = frames[static_cast<size_t>(i)];
    StoreLe32(p, static_cast<uint32_t>(f.returnOffset));
    StoreLe32(p + 4, static_cast<uint32_t>(f.waitState));
    StoreLe32(p + 8, static_cast<uint32_t>(f.buttonSetWord));
  }
  return size;
}

size_t LoadCallStack(const uint8_t* block, size_t length) {
  ByteReader in(block, length);
  uint32_t n = in.U32();
  // Checked before anything is read or pushed: a count the stack cannot hold, or one the
  // block is too short for, is a damaged save.
  if (!in.ok() || n > static_cast<uint32_t>(kMaxCallFrames - depth)) return 0;
  size_t size = 4 + kCallStackRecordSize * n;
  if (!in.Has(size - 4)) return 0;
  // A frame returns into the scenario image (or is the backlog's marker): a save that
  // names any other place, the idle stream included, is damaged.
  for (uint32_t i = 0; i < n; ++i) {
    auto offset = static_cast<int32_t>(LoadLe32(block + 4 + kCallStackRecordSize * i));
    if (offset != kMarkerReturnOffset && CheckedCodeTarget(offset) == 0) return 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // A braced list reads its words in order.
    frames[static_cast<size_t>(depth)] = CallFrame{in.I32(), in.I32(), in.I32(), 0};
    depth += 1;
  }
  return size;
}

}  // namespace kirto
