// The per-quad arrays of an object's state. Most objects (colour fills, small pictures)
// have one quad, and their states are made, and copied into the frame copy, every frame,
// so the first quad's worth is kept in place and only larger objects go to the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace kirto {

template <typename T, size_t kInline>
class QuadArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  QuadArray() = default;
  QuadArray(const QuadArray& other) { *this = other; }
  QuadArray& operator=(const QuadArray& other) {
    if (this != &other && Reserve(other.size_)) {
      std::copy_n(other.data(), other.size_, data());
      size_ = other.size_;
    }
    return *this;
  }
  QuadArray(QuadArray&& other) noexcept { *this = std::move(other); }
  QuadArray& operator=(QuadArray&& other) noexcept {
    if (this == &other) return *this;
    if (other.heap_) {
      heap_ = std::move(other.heap_);
      capacity_ = other.capacity_;
    } else {
      heap_.reset();
      capacity_ = kInline;
      std::copy_n(other.local_, other.size_, local_);
    }
    size_ = other.size_;
    other.size_ = 0;
    other.capacity_ = kInline;
    return *this;
  }
  ~QuadArray() = default;

  // n elements; new ones are zero. False (nothing changed) without memory.
  bool resize(size_t n) {
    if (!Reserve(n)) return false;
    if (n > size_) std::fill(data() + size_, data() + n, T{});
    size_ = n;
    return true;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return heap_ ? heap_.get() : local_; }
  const T* data() const { return heap_ ? heap_.get() : local_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }

 private:
  // Room for n elements, keeping the first size_.
  bool Reserve(size_t n) {
    if (n <= capacity_) return true;
    size_t capacity = std::max(n, capacity_ * 2);
    std::unique_ptr<T[]> grown(new (std::nothrow) T[capacity]);
    if (!grown) return false;
    std::copy_n(data(), size_, grown.get());
    heap_ = std::move(grown);
    capacity_ = capacity;
    return true;
  }

  T local_[kInline] = {};
  std::unique_ptr<T[]> heap_;
  size_t size_ = 0;
  size_t capacity_ = kInline;
};

}  // namespace kirto
