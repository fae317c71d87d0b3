// The call stack: the frames that calls, interface-level calls and event hooks push, and
// the returns pop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kirto {

struct CallFrame {
  int32_t returnOffset = 0;  // code-space offset to go on at; never 0 for a real frame
  int32_t waitState = 0;     // the wait to restore (0 for plain calls)
  int32_t buttonSetWord = 0; // the active button set to restore (0 for plain calls)
  int32_t level = 0;         // the UiLevel at the push
};

// At most 255 frames: a push at depth 255 fails.
constexpr int32_t kMaxCallFrames = 255;
// The return offset of the marker frame that the backlog screen pushes above its real
// return frame.
constexpr int32_t kMarkerReturnOffset = -1;

// 1; also empties the variable snapshots.
int InitCallStack();
// Releases the stack and every variable snapshot.
void FreeCallStack();
// Every frame cleared, depth 0, every variable snapshot released.
void ResetCallStack();
// 1, or 0 at depth 255. A refused push is reported to the player once ("the script is
// nested too deep"), until the stack has room again.
int PushCallFrame(int32_t return_offset, int32_t wait_state, int32_t button_set_word, int32_t level);
// The newest frame's return offset, its other three values written out and the frame
// cleared; 0 and nothing written when the stack is empty.
int32_t PopCallFrame(int32_t* wait_state, int32_t* level, int32_t* button_set_word);
int32_t GetCallStackDepth();
// Frame i from the bottom (0-based); null outside the stack.
const CallFrame* GetCallFrame(int32_t index);

// The call-stack block of the save image: int32 n, then per frame from the bottom {return
// offset, wait state, button-set word}, little-endian. Only the frames below the first one
// above level 0 are kept.
constexpr size_t kCallStackRecordSize = 12;
// The block's size; it is written when target is given and capacity holds it.
size_t SaveCallStack(uint8_t* target, size_t capacity);
// Appends the block's frames at level 0 and returns the bytes it took; 0, with the stack
// left as it was, when the block is shorter than its count says or the frames would not
// fit in the stack (a load resets the stack first).
size_t LoadCallStack(const uint8_t* block, size_t length);

}  // namespace kirto
