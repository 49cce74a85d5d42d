#ifndef TURNOUT_SMALL_VECTOR_H
#define TURNOUT_SMALL_VECTOR_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace turnout {

// A vector that keeps its first N elements inline, so that the common case of
// a lookup never touches the heap. Only for trivially copyable elements: growth
// is a plain memcpy and destruction frees at most one block.
template <typename T, std::size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable<T>::value,
                "SmallVector holds trivially copyable elements only");
  static_assert(N > 0, "SmallVector needs an inline capacity");

 public:
  SmallVector() = default;
  SmallVector(const SmallVector& other) { append(other.data(), other.size()); }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      clear();
      append(other.data(), other.size());
    }
    return *this;
  }
  ~SmallVector() {
    if (heap_ != nullptr) std::free(heap_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  bool on_heap() const { return heap_ != nullptr; }

  T* data() { return heap_ != nullptr ? heap_ : inline_; }
  const T* data() const { return heap_ != nullptr ? heap_ : inline_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data()[size_++] = value;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

 private:
  void append(const T* values, std::size_t count) {
    if (size_ + count > capacity_) grow(size_ + count);
    if (count != 0) std::memcpy(data() + size_, values, count * sizeof(T));
    size_ += count;
  }

  void grow(std::size_t needed) {
    std::size_t wanted = capacity_ * 2;
    if (wanted < needed) wanted = needed;
    if (wanted > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    T* block = static_cast<T*>(std::malloc(wanted * sizeof(T)));
    if (block == nullptr) throw std::bad_alloc();
    if (size_ != 0) std::memcpy(block, data(), size_ * sizeof(T));
    if (heap_ != nullptr) std::free(heap_);
    heap_ = block;
    capacity_ = wanted;
  }

  T inline_[N];
  T* heap_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace turnout

#endif
