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
  static_assert(std::is_trivially_copyable<T>::value, "SmallVector holds trivially copyable elements only");
  static_assert(N > 0, "SmallVector needs an inline capacity");

 public:
  SmallVector() = default;
  SmallVector(const SmallVector& other) { append(other.data_, other.size_); }
  SmallVector(SmallVector&& other) noexcept { take(other); }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      clear();
      append(other.data_, other.size_);
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~SmallVector() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  bool on_heap() const { return data_ != room_.items; }

  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

 private:
  void append(const T* values, std::size_t count) {
    if (size_ + count > capacity_) grow(size_ + count);
    if (count != 0) std::memcpy(data_ + size_, values, count * sizeof(T));
    size_ += count;
  }

  void grow(std::size_t needed) {
    std::size_t wanted = capacity_ * 2;
    if (wanted < needed) wanted = needed;
    if (wanted > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    T* block = static_cast<T*>(std::malloc(wanted * sizeof(T)));
    if (block == nullptr) throw std::bad_alloc();
    if (size_ != 0) std::memcpy(block, data_, size_ * sizeof(T));
    release();
    data_ = block;
    capacity_ = wanted;
  }

  void release() {
    if (data_ != room_.items) std::free(data_);
    data_ = room_.items;
    capacity_ = N;
  }

  // Takes over a heap block; inline elements are copied.
  void take(SmallVector& other) {
    if (other.data_ != other.room_.items) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      other.data_ = other.room_.items;
      other.capacity_ = N;
    } else if (other.size_ != 0) {
      std::memcpy(room_.items, other.room_.items, other.size_ * sizeof(T));
    }
    size_ = other.size_;
    other.size_ = 0;
  }

  // Inline room that is not initialised: elements are only ever copied in.
  union Room {
    Room() {}
    T items[N];
  } room_;
  T* data_ = room_.items;
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace turnout

#endif
