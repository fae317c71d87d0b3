// Threads, critical sections, events, waits and per-thread message queues.
#pragma once

#include <mutex>

#include "platform/types.h"

namespace kirto::platform {

using THREAD_START_ROUTINE = DWORD (*)(void* parameter);

// Starts a thread; its handle is signalled when the routine returns.
HANDLE CreateThread(THREAD_START_ROUTINE routine, void* parameter, DWORD* thread_id);
DWORD GetCurrentThreadId();
BOOL GetExitCodeThread(HANDLE thread, DWORD* code);

// Events: auto-reset wakes one waiter and clears itself; the name is ignored.
HANDLE CreateEvent(BOOL manual_reset, BOOL initial_state, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits with a timeout in ms (INFINITE for none); timeouts are real time even under the
// virtual clock. WAIT_OBJECT_0 + i names the lowest signalled handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeout);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout);
// As WaitForMultipleObjects (any), and WAIT_OBJECT_0 + count when a message is waiting in
// the calling thread's queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, DWORD timeout);
BOOL CloseHandle(HANDLE handle);

// Critical sections are recursive, as the player re-enters them.
struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Posts to another thread's queue; fails once that thread has ended (or never existed).
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
// The calling thread's first posted message in [min, max] (0, 0 for all), without pumping
// window input: for threads that own no window (the sound thread).
BOOL PeekThreadMessage(MSG* msg, UINT filter_min, UINT filter_max, UINT remove);

// The last error of the calling thread (ERROR_ALREADY_EXISTS after CreateMutex).
DWORD GetLastError();
void SetLastError(DWORD error);

// The single-instance mutex: an flock on a per-user lock file named after the mutex.
// GetLastError() is ERROR_ALREADY_EXISTS when another process holds it; null when the
// lock file cannot be created at all.
HANDLE CreateMutex(BOOL initial_owner, const char* name);

}  // namespace kirto::platform
