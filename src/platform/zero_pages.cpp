#include "platform/zero_pages.h"

#include <cstdlib>

#include <sys/mman.h>

namespace kirto::platform {

namespace {
// calloc gives fresh pages only below its moving mmap threshold: once a large block has
// been freed, later ones of that size come from the heap and are cleared by hand, which
// for a texture costs writing all of it.
constexpr size_t kOwnPagesFrom = 128 * 1024;
}  // namespace

void* AllocateZeroPages(size_t bytes) {
  if (bytes < kOwnPagesFrom) return std::calloc(bytes == 0 ? 1 : bytes, 1);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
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
