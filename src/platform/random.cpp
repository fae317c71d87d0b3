/*
 * Holds one seed shared by all threads for a linear congruential generator, and scales integers
 * through 64 bits.
 */
#include "platform/random.h"

#include <atomic>
#include <cstdlib>

namespace kirto::platform {
namespace {
std::atomic<uint32_t> seed_state{1};
}

int rand() {
  uint32_t old = seed_state.load(std::memory_order_relaxed);
  uint32_t next;
  // A failed exchange reloads old, so next is recomputed and no update by another thread is lost.
  do {
    next = old * 214013u + 2531011u;
  } while (!seed_state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7FFF);
}

void srand(uint32_t seed) { seed_state.store(seed, std::memory_order_relaxed); }

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t product = static_cast<int64_t>(a) * b;
  int64_t half = std::llabs(static_cast<int64_t>(c)) / 2;
  bool negative = (product < 0) != (c < 0);
  // Rounds on the magnitude: 7 * 1 / 2 gives (7 + 3 / 3) / 2 = 4, and -7 gives -4.
  int64_t magnitude = (product < 0 ? -product : product) + half;
  int64_t quotient = magnitude / std::llabs(static_cast<int64_t>(c));
  int64_t result = negative ? -quotient : quotient;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int32_t>(result);
}

}  // namespace kirto::platform
