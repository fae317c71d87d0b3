// The scenario's event hooks: one table of script offsets per interface level, the lookup
// of the hook an input selects, and the handler call that runs a hook or any other piece
// of script from outside the instruction stream.
#pragma once

#include <cstdint>

namespace kirto {

// Slots of a level's table (12 and 13 are never selected).
constexpr int32_t kHookSlotCount = 19;
constexpr int32_t kHookLeftOrEnter = 0;
constexpr int32_t kHookRight = 1;
constexpr int32_t kHookMiddle = 2;
constexpr int32_t kHookLeftArrow = 3;
constexpr int32_t kHookRightArrow = 4;
constexpr int32_t kHookUpArrow = 5;
constexpr int32_t kHookDownArrow = 6;
constexpr int32_t kHookEscape = 7;
constexpr int32_t kHookWheelAway = 8;
constexpr int32_t kHookWheelToward = 9;
constexpr int32_t kHookXButton1 = 10;
constexpr int32_t kHookXButton2 = 11;
constexpr int32_t kHookSpace = 14;
constexpr int32_t kHookPageUp = 15;
constexpr int32_t kHookPageDown = 16;
constexpr int32_t kHookHome = 17;
constexpr int32_t kHookEnd = 18;

// The event kinds of GetEventHook are the message numbers of the events.
constexpr uint32_t kHookEventKey = 0x101;
constexpr uint32_t kHookEventLeftUp = 0x202;
constexpr uint32_t kHookEventRightUp = 0x205;
constexpr uint32_t kHookEventMiddleUp = 0x208;
constexpr uint32_t kHookEventWheel = 0x20A;
constexpr uint32_t kHookEventXUp = 0x20C;

// 1; every hook of every level removed.
int InitEventHooks();
void FreeEventHooks();

// The slot an event selects, -1 for none. For a key the word is the virtual key; for the
// wheel, the message's first parameter (only when flag is not 0); for an X button, the
// message's first parameter compared whole.
int32_t EventHookSlot(uint32_t kind, uint32_t word, int32_t flag);
// The hook offset at the current UiLevel for that event; 0 when there is none.
int32_t GetEventHook(uint32_t kind, uint32_t word, int32_t flag);

// A level's slot; a level outside 0-4 or a slot outside 0-18 reads 0 and writes nothing.
int32_t GetEventHookAt(int32_t level, int32_t slot);
void SetEventHookAt(int32_t level, int32_t slot, int32_t offset);

// The handler call: pushes a frame {program counter, WaitState, ActiveButtonSetIndex,
// UiLevel} and jumps to the offset with no wait, so the run loop runs the handler on the
// same pass and its return resumes what it interrupted. 1 when it jumped; -1 when the
// stack was full (nothing changed). An offset that names no instruction ends the scenario,
// as a bad jump does.
int CallHandler(int32_t offset);
// A hook call: the handler call with the hook the event selects at the current level.
// 0 when there is no hook, else as CallHandler.
int CallEventHook(uint32_t kind, uint32_t word, int32_t flag = 0);

}  // namespace kirto
