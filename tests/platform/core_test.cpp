// The platform core's seams: the random generator, MulDiv, CP932, threads and events.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/random.h"
#include "platform/sjis.h"
#include "platform/thread.h"

namespace kirto::platform {
namespace {

TEST(Random, FifteenBitGeneratorFromSeedOne) {
  srand(1);
  EXPECT_EQ(rand(), 41);
  EXPECT_EQ(rand(), 18467);
  EXPECT_EQ(rand(), 6334);
  srand(1);
  EXPECT_EQ(rand(), 41);
  for (int i = 0; i < 1000; ++i) {
    int v = rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 0x7FFF);
  }
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndZeroDivisorGivesMinusOne) {
  struct Case {
    int32_t a, b, c, expected;
  } cases[] = {
      {10, 10, 3, 33}, {5, 1, 2, 3}, {-5, 1, 2, -3}, {5, -1, 2, -3}, {7, 1, -2, -4},
      {1, 1, 0, -1},   {0x7FFFFFFF, 2, 2, 0x7FFFFFFF}, {1000, 10000, 10000, 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Encoding, Cp932KeepsBackslashAndConvertsTrailByte5C) {
  // "表" is 0x95 0x5C: the trail byte is a backslash.
  EXPECT_EQ(Cp932ToUtf8("\x95\x5C\\a"), "表\\a");
  std::string back;
  ASSERT_TRUE(Utf8ToCp932("表\\~", back));
  EXPECT_EQ(back, "\x95\x5C\\~");
  EXPECT_TRUE(kirto::IsSjisLeadByte(uint16_t{0x5C95}));
  EXPECT_FALSE(kirto::IsSjisLeadByte(uint16_t{0x005C}));
  EXPECT_FALSE(kirto::IsSjisLeadByte(uint16_t{0x00A0}));  // half-width katakana is single-byte
  EXPECT_EQ(Cp932CodeToUnicode(0x8CBE), 0x8A00u);  // 言
  EXPECT_EQ(Cp932CodeToUnicode('A'), 0x41u);
  // A lone lead byte at the end does not break the text.
  EXPECT_EQ(Cp932ToUtf8("a\x95"), "a\xEF\xBF\xBD");
  EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80", back));  // no CP932 form
}

DWORD CountToTen(void* p) {
  auto* n = static_cast<std::atomic<int>*>(p);
  for (int i = 0; i < 10; ++i) ++*n;
  return 7;
}

TEST(Threads, ThreadHandleIsSignalledWhenItEnds) {
  std::atomic<int> n{0};
  DWORD id = 0;
  HANDLE t = CreateThread(CountToTen, &n, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(n.load(), 10);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(t);
  // The thread has ended, so its queue takes no more messages.
  EXPECT_FALSE(PostThreadMessage(id, 0x400, 0, 0));
}

TEST(Events, AutoResetWakesOnceManualStaysSet) {
  HANDLE automatic = CreateEvent(FALSE, FALSE, "DSEBGMNew");
  HANDLE manual = CreateEvent(TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  SetEvent(automatic);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
  // The lowest signalled handle wins.
  SetEvent(automatic);
  SetEvent(manual);
  HANDLE both[2] = {manual, automatic};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  HANDLE reversed[2] = {automatic, manual};
  EXPECT_EQ(WaitForMultipleObjects(2, reversed, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, reversed, FALSE, 0), WAIT_OBJECT_0 + 1);
  CloseHandle(automatic);
  CloseHandle(manual);
}

struct QueueProbe {
  HANDLE ready;
  HANDLE go;
  std::atomic<DWORD> seen{0};
};

DWORD ReadOneMessage(void* p) {
  auto* probe = static_cast<QueueProbe*>(p);
  GetCurrentThreadId();
  SetEvent(probe->ready);
  DWORD r = MsgWaitForMultipleObjects(1, &probe->go, 5000);
  probe->seen = r;
  return 0;
}

TEST(Threads, MessageWaitWakesOnAPostedThreadMessage) {
  QueueProbe probe;
  probe.ready = CreateEvent(FALSE, FALSE, nullptr);
  probe.go = CreateEvent(FALSE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(ReadOneMessage, &probe, &id);
  ASSERT_EQ(WaitForSingleObject(probe.ready, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(PostThreadMessage(id, 0x401, 1, 2));
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(probe.seen.load(), WAIT_OBJECT_0 + 1);
  CloseHandle(t);
  CloseHandle(probe.ready);
  CloseHandle(probe.go);
}

struct ReentryProbe {
  CRITICAL_SECTION section;
  std::atomic<int> entered{0};
};

DWORD EnterTwice(void* p) {
  auto* probe = static_cast<ReentryProbe*>(p);
  EnterCriticalSection(&probe->section);
  probe->entered = 1;
  EnterCriticalSection(&probe->section);
  probe->entered = 2;
  LeaveCriticalSection(&probe->section);
  LeaveCriticalSection(&probe->section);
  return 0;
}

DWORD EnterOnce(void* p) {
  auto* probe = static_cast<ReentryProbe*>(p);
  EnterCriticalSection(&probe->section);
  probe->entered = 3;
  LeaveCriticalSection(&probe->section);
  return 0;
}

TEST(Threads, CriticalSectionIsRecursive) {
  // The second entry runs on a thread of its own, so a section that is not recursive fails
  // the wait below instead of hanging the test. The probe outlives the test for that thread.
  static ReentryProbe probe;
  InitializeCriticalSection(&probe.section);
  HANDLE t = CreateThread(EnterTwice, &probe, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 2000), WAIT_OBJECT_0) << "the second entry blocked";
  EXPECT_EQ(probe.entered.load(), 2);
  CloseHandle(t);
  // Both entries were left: another thread takes the section at once.
  t = CreateThread(EnterOnce, &probe, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 2000), WAIT_OBJECT_0) << "the section stayed held";
  EXPECT_EQ(probe.entered.load(), 3);
  CloseHandle(t);
  DeleteCriticalSection(&probe.section);
}

TEST(Clock, VirtualClockMovesOnlyBySleep) {
  UseVirtualClock(true, 1000);
  EXPECT_EQ(timeGetTime(), 1000u);
  Sleep(17);
  EXPECT_EQ(timeGetTime(), 1017u);
  UseVirtualClock(true, 0xFFFFFFF0u);
  Sleep(32);
  EXPECT_EQ(timeGetTime() - 0xFFFFFFF0u, 32u);  // differences survive the wrap
  UseVirtualClock(false);
}

}  // namespace
}  // namespace kirto::platform
