/*
 * Tells the time from one of two sources: the steady clock, or a counter that moves when Sleep or
 * AdvanceVirtualClock adds to it. One atomic flag picks the source on each call to timeGetTime and
 * Sleep, so threads can read and move the time without a lock. GetLocalTime stands apart: it reads
 * the system clock or a test hook and ignores the virtual counter.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/test_hooks.h"

namespace kirto::platform {
namespace {

std::atomic<bool> virtual_on{false};
std::atomic<DWORD> virtual_now{0};

// Counts from the first call, which returns about 100000; the cast to DWORD makes the value wrap
// after about 49.7 days.
DWORD RealMilliseconds() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  // Start well above zero so that a fresh process does not sit right at the wrap.
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now() - start).count()) +
         100000u;
}

}  // namespace

DWORD timeGetTime() {
  if (virtual_on.load(std::memory_order_acquire)) return virtual_now.load(std::memory_order_acquire);
  return RealMilliseconds();
}

void Sleep(DWORD ms) {
  if (virtual_on.load(std::memory_order_acquire)) {
    virtual_now.fetch_add(ms, std::memory_order_acq_rel);
    // Let other threads (the sound thread, the worker) run as they would in a real sleep.
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void UseVirtualClock(bool on, DWORD start) {
  // The start time goes in before the flag, so a thread that sees this switch-on also sees its
  // start time.
  virtual_now.store(start, std::memory_order_release);
  virtual_on.store(on, std::memory_order_release);
}

bool IsVirtualClock() { return virtual_on.load(std::memory_order_acquire); }

void AdvanceVirtualClock(DWORD ms) { virtual_now.fetch_add(ms, std::memory_order_acq_rel); }

void GetLocalTime(SYSTEMTIME* out) {
  using namespace std::chrono;
  int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The hook holds whole seconds since the epoch, so wMilliseconds comes out as 0.
  if (auto fixed = GetTestHook(kHookWallClock)) ms = std::strtoll(fixed->c_str(), nullptr, 10) * 1000;
  time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm local {};
  tzset();
  if (localtime_r(&seconds, &local) == nullptr) local = tm{};
  out->wYear = static_cast<WORD>(local.tm_year + 1900);
  out->wMonth = static_cast<WORD>(local.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  out->wDay = static_cast<WORD>(local.tm_mday);
  out->wHour = static_cast<WORD>(local.tm_hour);
  out->wMinute = static_cast<WORD>(local.tm_min);
  out->wSecond = static_cast<WORD>(local.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ms % 1000);
}

}  // namespace kirto::platform
