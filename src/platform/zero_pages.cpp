#include "platform/zero_pages.h"

#include <cstdlib>

#include <sys/mman.h>

namespace kirto::platform {

namespace {
// calloc gives fresh pages only below its moving mmap threshold: once a large block has
// been freed, later ones of that size come from the heap and are cleared by hand, which
// for a texture costs writing all of it.
constexpr size_t kOwnPagesFrom = 128 * 1024;
// Blocks of at least a huge page start on a huge page's boundary, so that a whole write
// can have its memory in huge pages (the kernel uses them only for aligned ranges).
constexpr size_t kHugePage = 2 * 1024 * 1024;
}  // namespace

void* AllocateZeroPages(size_t bytes) {
  if (bytes < kOwnPagesFrom) return std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (bytes < kHugePage) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  // Mapped a huge page larger, then the slack on both sides given back: only address
  // space, no memory, was spent on it.
  if (bytes > SIZE_MAX - kHugePage) return nullptr;
  const size_t length = (bytes + 4095) & ~static_cast<size_t>(4095);
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<uintptr_t>(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + length;
  const uintptr_t end = start + length + kHugePage;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  return reinterpret_cast<void*>(aligned);
}

void PrepareWholeWrite(void* p, size_t bytes) {
  if (p == nullptr || bytes < kOwnPagesFrom) return;
  // Advice only: a kernel without either leaves the pages to be faulted in one by one.
#ifdef MADV_HUGEPAGE
  if (bytes >= kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(p, bytes, MADV_POPULATE_WRITE);
#endif
}

void FreeZeroPages(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kOwnPagesFrom) {
    std::free(p);
    return;
  }
  munmap(p, bytes);
}

}  // namespace kirto::platform
