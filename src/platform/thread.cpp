/*
 * Emulates Windows-style threads, events, waits and per-thread message queues on the C++ standard
 * library, and wraps the single-instance lock in the same kind of handle. The queue map and the
 * signalled states are guarded by one mutex; a change that can end a wait is followed by a notify
 * on one shared condition, and each woken thread tests its own predicate again. A thread gets its
 * id and queue from CreateThread, or on its first use of a call that needs them. A handle is freed
 * by the CloseHandle that drops its last reference, and a running thread holds one reference
 * itself.
 */
#include "platform/thread.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_internal.h"
#include "platform/thread_internal.h"

namespace kirto::platform {

enum class HandleKind { Thread, Event, Mutex };

// One struct serves the three kinds: thread, thread_id and exit_code matter for Thread,
// manual_reset for Event and lock_fd for Mutex.
struct Handle {
  HandleKind kind;
  // Events and threads: signalled state (a thread is signalled once it has ended).
  bool signalled = false;
  bool manual_reset = true;
  // Written under sync_lock together with signalled, so a reader that finds the thread signalled
  // also finds its final code.
  DWORD exit_code = 0;
  std::thread thread;
  DWORD thread_id = 0;
  int lock_fd = -1;
  std::atomic<int> references{1};
};

namespace {

// One lock and one condition for every waitable thing: the player waits on few objects
// and rarely, so simplicity wins over contention. They are never destroyed: a thread still
// waiting when the process exits (a worker nobody stopped) must not hang the exit in the
// condition's destructor.
std::mutex& sync_lock = *new std::mutex;
std::condition_variable& sync_changed = *new std::condition_variable;

// An entry stays in the map after its thread ends; ended is what makes later posts fail.
struct ThreadQueue {
  std::deque<MSG> messages;
  bool ended = false;
};
using QueueMap = std::map<DWORD, std::shared_ptr<ThreadQueue>>;
QueueMap& queues = *new QueueMap;  // guarded by sync_lock
// Ids start at 1 because 0 in this_thread_id means that none has been assigned yet.
std::atomic<DWORD> next_thread_id{1};

thread_local DWORD this_thread_id = 0;
thread_local DWORD last_error = 0;

// The caller must hold sync_lock. A thread started by CreateThread finds the queue made for it
// there; another thread gets an id and a queue here.
std::shared_ptr<ThreadQueue> QueueOfThisThreadLocked() {
  if (this_thread_id == 0) this_thread_id = next_thread_id.fetch_add(1);
  auto& q = queues[this_thread_id];
  if (!q) q = std::make_shared<ThreadQueue>();
  return q;
}

bool IsSignalledLocked(Handle* h) { return h != nullptr && h->signalled; }

// Must run under the same hold of sync_lock as the test that saw the signal, or two waiters could
// both take one auto-reset event. Threads and manual-reset events stay signalled.
void ConsumeLocked(Handle* h) {
  if (h->kind == HandleKind::Event && !h->manual_reset) h->signalled = false;
}

bool Matches(const MSG& m, HWND window, UINT filter_min, UINT filter_max) {
  if (window != nullptr && m.hwnd != window) return false;
  if (filter_min == 0 && filter_max == 0) return true;
  return m.message >= filter_min && m.message <= filter_max;
}

// Waits until pred() holds or the timeout passes; returns pred()'s last value.
template <typename Pred>
bool WaitLocked(std::unique_lock<std::mutex>& lock, DWORD timeout, Pred pred) {
  // INFINITE needs its own branch: taken as a number, 0xFFFFFFFF ms would run out after about 49.7
  // days.
  if (timeout == INFINITE) {
    sync_changed.wait(lock, pred);
    return true;
  }
  return sync_changed.wait_for(lock, std::chrono::milliseconds(timeout), pred);
}

}  // namespace

namespace internal {

// Also fails for a thread that CreateThread did not start and that has not yet used its queue or
// asked for its id, since its queue does not exist until then.
bool PostToThread(DWORD thread_id, const MSG& msg) {
  {
    std::lock_guard<std::mutex> lock(sync_lock);
    auto it = queues.find(thread_id);
    if (it == queues.end() || it->second->ended) return false;
    it->second->messages.push_back(msg);
  }
  // All waiters share the condition, so waking just one could pick a thread that waits for
  // something else.
  sync_changed.notify_all();
  return true;
}

bool TakeThreadMessage(MSG* msg, HWND window, UINT filter_min, UINT filter_max, bool remove) {
  std::lock_guard<std::mutex> lock(sync_lock);
  auto q = QueueOfThisThreadLocked();
  for (auto it = q->messages.begin(); it != q->messages.end(); ++it) {
    if (!Matches(*it, window, filter_min, filter_max)) continue;
    *msg = *it;
    // Erasing invalidates the iterator, so the loop must be left at once.
    if (remove) q->messages.erase(it);
    return true;
  }
  return false;
}

bool HasThreadMessage() {
  std::lock_guard<std::mutex> lock(sync_lock);
  return !QueueOfThisThreadLocked()->messages.empty();
}

void DropMessagesFor(HWND window) {
  std::lock_guard<std::mutex> lock(sync_lock);
  for (auto& [id, q] : queues) {
    std::erase_if(q->messages, [window](const MSG& m) { return m.hwnd == window; });
  }
}

void NotifyWaiters() { sync_changed.notify_all(); }

// The message stays queued; the caller still has to take it.
void WaitForThreadMessage(DWORD timeout) {
  std::unique_lock<std::mutex> lock(sync_lock);
  auto q = QueueOfThisThreadLocked();
  WaitLocked(lock, timeout, [&] { return !q->messages.empty(); });
}

}  // namespace internal

DWORD GetCurrentThreadId() {
  if (this_thread_id == 0) {
    std::lock_guard<std::mutex> lock(sync_lock);
    QueueOfThisThreadLocked();
  }
  return this_thread_id;
}

HANDLE CreateThread(THREAD_START_ROUTINE routine, void* parameter, DWORD* thread_id) {
  auto* h = new Handle{HandleKind::Thread};
  h->references = 2;  // the caller's and the running thread's
  DWORD id = next_thread_id.fetch_add(1);
  h->thread_id = id;
  {
    // The queue exists before the thread runs, so a post made right after CreateThread returns is
    // kept even if the routine has not started.
    std::lock_guard<std::mutex> lock(sync_lock);
    queues[id] = std::make_shared<ThreadQueue>();
  }
  h->thread = std::thread([h, routine, parameter, id] {
    this_thread_id = id;
    DWORD code = routine(parameter);
    // SDL keeps per-thread state (its error text) for threads it did not create: a thread
    // that opened the audio device would leak it.
    SDL_TLSCleanup();
    {
      // Exit code, signal and end of the queue change under one hold of the lock: whoever sees the
      // thread signalled can no longer post to it.
      std::lock_guard<std::mutex> lock(sync_lock);
      h->exit_code = code;
      h->signalled = true;
      auto it = queues.find(id);
      if (it != queues.end()) {
        it->second->ended = true;
        it->second->messages.clear();
      }
    }
    sync_changed.notify_all();
    CloseHandle(h);
  });
  if (thread_id != nullptr) *thread_id = id;
  return h;
}

// While the thread runs the code reads 259, so a routine that itself returns 259 looks as if it
// were still running.
BOOL GetExitCodeThread(HANDLE thread, DWORD* code) {
  if (thread == nullptr || thread->kind != HandleKind::Thread) return FALSE;
  std::lock_guard<std::mutex> lock(sync_lock);
  *code = thread->signalled ? thread->exit_code : 259;  // STILL_ACTIVE
  return TRUE;
}

HANDLE CreateEvent(BOOL manual_reset, BOOL initial_state, const char*) {
  auto* h = new Handle{HandleKind::Event};
  h->manual_reset = manual_reset != 0;
  h->signalled = initial_state != 0;
  return h;
}

// Signals are not counted: two calls before a wait release one waiter of an auto-reset event, not
// two.
BOOL SetEvent(HANDLE event) {
  if (event == nullptr || event->kind != HandleKind::Event) return FALSE;
  {
    std::lock_guard<std::mutex> lock(sync_lock);
    event->signalled = true;
  }
  sync_changed.notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  if (event == nullptr || event->kind != HandleKind::Event) return FALSE;
  std::lock_guard<std::mutex> lock(sync_lock);
  event->signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout) { return WaitForMultipleObjects(1, &handle, FALSE, timeout); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout) {
  if (count == 0 || handles == nullptr) return WAIT_FAILED;
  // Mutex handles carry no signalled state here, so they cannot be waited on.
  for (DWORD i = 0; i < count; ++i) {
    if (handles[i] == nullptr || handles[i]->kind == HandleKind::Mutex) return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lock(sync_lock);
  DWORD found = WAIT_TIMEOUT;
  auto ready = [&] {
    // With wait_all nothing is consumed until all handles are signalled at the same moment; an
    // auto-reset event that is ready early stays available to other waiters.
    if (wait_all) {
      for (DWORD i = 0; i < count; ++i) {
        if (!IsSignalledLocked(handles[i])) return false;
      }
      found = WAIT_OBJECT_0;
      return true;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (IsSignalledLocked(handles[i])) {
        found = WAIT_OBJECT_0 + i;
        return true;
      }
    }
    return false;
  };
  if (!WaitLocked(lock, timeout, ready)) return WAIT_TIMEOUT;
  if (wait_all) {
    for (DWORD i = 0; i < count; ++i) ConsumeLocked(handles[i]);
  } else {
    // With two handles and only the second signalled, found is 1 and only that one is consumed.
    ConsumeLocked(handles[found - WAIT_OBJECT_0]);
  }
  return found;
}

// A signalled handle wins over a waiting message. With count 2, results 0 and 1 name handles and 2
// means a message, which is left in the queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, DWORD timeout) {
  std::unique_lock<std::mutex> lock(sync_lock);
  auto q = QueueOfThisThreadLocked();
  DWORD found = WAIT_TIMEOUT;
  auto ready = [&] {
    for (DWORD i = 0; i < count; ++i) {
      if (IsSignalledLocked(handles[i])) {
        found = WAIT_OBJECT_0 + i;
        return true;
      }
    }
    if (!q->messages.empty()) {
      found = WAIT_OBJECT_0 + count;
      return true;
    }
    return false;
  };
  if (!WaitLocked(lock, timeout, ready)) return WAIT_TIMEOUT;
  if (found < WAIT_OBJECT_0 + count) ConsumeLocked(handles[found - WAIT_OBJECT_0]);
  return found;
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  // fetch_sub returns the value before the subtraction, so 1 marks the last reference. The thread
  // is detached before the delete because destroying a joinable std::thread ends the process.
  if (handle->references.fetch_sub(1) != 1) return TRUE;
  // The last reference: nobody can wait for the thread any more, so let it finish alone.
  if (handle->kind == HandleKind::Thread && handle->thread.joinable()) handle->thread.detach();
  if (handle->kind == HandleKind::Mutex) internal::ReleaseInstanceLock(handle->lock_fd);
  delete handle;
  return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION*) {}

// The message has no window, so DispatchMessage ignores it; the receiving thread must handle it in
// its own loop.
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG m;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  return internal::PostToThread(thread_id, m) ? TRUE : FALSE;
}

BOOL PeekThreadMessage(MSG* msg, UINT filter_min, UINT filter_max, UINT remove) {
  if (msg == nullptr) return FALSE;
  return internal::TakeThreadMessage(msg, nullptr, filter_min, filter_max, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD error) { last_error = error; }

HANDLE CreateMutex(BOOL, const char* name) {
  bool already = false;
  int fd = internal::AcquireInstanceLock(name, &already);
  if (fd < 0) {
    SetLastError(5);  // ERROR_ACCESS_DENIED
    return nullptr;
  }
  auto* h = new Handle{HandleKind::Mutex};
  h->lock_fd = fd;
  // Success is stored too, so that an older error of this thread is not read as the result of this
  // call.
  SetLastError(already ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace kirto::platform
