// Memory that starts zeroed without being written: large blocks are pages of their own,
// which the kernel maps in zeroed when first touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace kirto::platform {

// Zeroed memory of `bytes`: large blocks are pages of their own that the kernel maps in
// zeroed when first touched, small ones come from calloc; null when memory runs out.
// FreeZeroPages takes the same size back.
void* AllocateZeroPages(size_t bytes);
void FreeZeroPages(void* p, size_t bytes);
// Maps in at once, writable, the pages of a block from AllocateZeroPages that is about to
// be written whole (a picture copied into a texture), in 2 MB pages where the kernel gives
// them: one fault for 2 MB instead of one for each 4 KB page, which for a picture costs
// more than the copy. Nothing for small blocks; the contents stay as they were.
void PrepareWholeWrite(void* p, size_t bytes);

// An allocator for stores that start empty: memory comes zeroed (for large stores, pages the
// kernel maps in zeroed when first touched), and growing a store leaves the new entries as
// they came, so that a store made zero is not written zero again (nor is one that is about
// to be written whole). Most textures are created empty and many are never drawn into (the
// glyph pages, the screen tiles); most of a sound buffer is silence until played: they cost
// nothing until used.
template <typename T>
struct ZeroPageAllocator {
  using value_type = T;
  ZeroPageAllocator() = default;
  template <typename U>
  ZeroPageAllocator(const ZeroPageAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = AllocateZeroPages(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept { FreeZeroPages(p, n * sizeof(T)); }
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const ZeroPageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kirto::platform
