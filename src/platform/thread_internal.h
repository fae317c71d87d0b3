// Shared between the layer's modules: the per-thread message queues.
#pragma once

#include <deque>
#include <memory>

#include "platform/types.h"

namespace kirto::platform::internal {

// Posts to a thread's queue; false when the thread is unknown or has ended.
bool PostToThread(DWORD thread_id, const MSG& msg);
// Takes the first message of the calling thread's queue in [min, max] (0, 0 for all) and
// for the window (null for all); peek only when remove is false.
bool TakeThreadMessage(MSG* msg, HWND window, UINT filter_min, UINT filter_max, bool remove);
bool HasThreadMessage();
// Drops every queued message for the window, in all queues.
void DropMessagesFor(HWND window);
// Wakes threads blocked in a wait (a message arrived).
void NotifyWaiters();
// Blocks the calling thread until a message arrives in its queue or timeout ms pass.
void WaitForThreadMessage(DWORD timeout);

}  // namespace kirto::platform::internal
