// ZeroedArray: a growable array of plain values whose unused room is always zero, taken from zeroed
// memory (calloc, or fresh pages of their own for large blocks). Growing within the room writes
// nothing, so an array sized to a capacity costs neither time nor memory for the pages no one
// touches: the kernel maps them when they are first written. A large array assigned one value other
// than zero whole costs as little: its pages are copies of a template, made when first touched.
// Records that must reserve their working capacities up front (models sized for in-place editing)
// hold their arrays in it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/win/zeroed_memory.h"

// A base of records of fixed tables that are made and freed often (a slot's tables at each build
// or load): they come from zeroed memory, which the sanitizer build keeps for the next record of
// their size instead of mapping and shadowing it afresh.
struct FromZeroedMemory {
  static void* operator new(size_t bytes) { return zeroed_memory::Allocate(bytes); }
  static void operator delete(void* p, size_t bytes) { zeroed_memory::Free(p, bytes); }
};

// An allocator from zeroed memory for a std::vector of records that are not plain values (the vector
// builds and destroys its elements itself), so that the sanitizer build keeps its large blocks for
// the next vector of their size instead of mapping them afresh (a model's material list, sized to
// the materials a file names, at every load).
template <typename T>
struct ZeroedAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(zeroed_memory::Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { zeroed_memory::Free(p, n * sizeof(T)); }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

// A record of plain fields, value-initialised: every field zero. A new-expression without an
// initialiser would leave the fields indeterminate whatever its block held, and the compiler may
// drop the zero stores made before it. The block is zero already: where the compiler sees the
// calloc behind it (every record below kOwnPagesFrom), it writes nothing more; a record on pages of
// its own is cleared once by writing.
template <typename T>
std::unique_ptr<T> MakeZeroedRecord() {
  static_assert(std::is_base_of_v<FromZeroedMemory, T> && std::is_trivially_default_constructible_v<T>,
                "a record whose fields all start at zero");
  return std::unique_ptr<T>(new T());
}

template <typename T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "ZeroedArray holds plain values only");

 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;

  ZeroedArray() = default;
  explicit ZeroedArray(size_t n) { resize(n); }
  ZeroedArray(size_t n, const T& value) { assign(n, value); }
  ZeroedArray(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  ZeroedArray(const ZeroedArray& other) { assign(other.begin(), other.end()); }
  ZeroedArray(ZeroedArray&& other) noexcept { swap(other); }
  // Only the elements can differ from zero (the room is kept zero), so only they need clearing.
  ~ZeroedArray() { zeroed_memory::Free(data_, capacity_ * sizeof(T), size_ * sizeof(T)); }
  ZeroedArray& operator=(const ZeroedArray& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    ZeroedArray taken(std::move(other));
    swap(taken);
    return *this;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void swap(ZeroedArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // Room for n elements; the room past the elements stays zero.
  void reserve(size_t n) {
    if (n <= capacity_) return;
    data_ = static_cast<T*>(zeroed_memory::Grow(data_, capacity_ * sizeof(T), size_ * sizeof(T), n * sizeof(T)));
    capacity_ = n;
  }

  // New elements are zero; dropped ones are cleared, so the room stays zero. Growing past the
  // room at least doubles it, so that an array resized element by element stays linear.
  void resize(size_t n) {
    if (n > capacity_) reserve(capacity_ > 0 ? std::max(n, 2 * capacity_) : n);
    else if (n < size_) Clear(n, size_);
    size_ = n;
  }
  void resize(size_t n, const T& value) {
    const size_t old = size_;
    resize(n);
    if (n > old && !IsZero(value)) std::fill(data_ + old, data_ + n, value);
  }
  // A fresh array of a value other than zero takes pages of copies of it where it can (see
  // AllocateFilled), so that its pages are not written up front.
  void assign(size_t n, const T& value) {
    if (capacity_ == 0 && !IsZero(value))
      if (void* filled = zeroed_memory::AllocateFilled(n * sizeof(T), &value, sizeof(T))) {
        data_ = static_cast<T*>(filled);
        size_ = capacity_ = n;
        return;
      }
    resize(n);
    if (IsZero(value)) Clear(0, n);
    else std::fill(data_, data_ + n, value);
  }
  template <typename It>
  void assign(It first, It last) {
    const size_t n = static_cast<size_t>(std::distance(first, last));
    if (n > capacity_) {
      ZeroedArray fresh;
      fresh.reserve(n);
      fresh.size_ = n;
      std::copy(first, last, fresh.data_);
      swap(fresh);
      return;
    }
    resize(n);
    std::copy(first, last, data_);
  }
  void clear() { resize(0); }

  void push_back(const T& value) {
    if (size_ == capacity_) reserve(std::max<size_t>(8, capacity_ * 2));
    data_[size_++] = value;
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    push_back(T{std::forward<Args>(args)...});
    return back();
  }
  void pop_back() {
    --size_;
    Clear(size_, size_ + 1);
  }
  // Appends [first, last) at the end (the only place this array inserts).
  template <typename It>
  void append(It first, It last) {
    const size_t n = static_cast<size_t>(std::distance(first, last));
    if (size_ + n > capacity_) reserve(std::max(size_ + n, capacity_ * 2));
    std::copy(first, last, data_ + size_);
    size_ += n;
  }

 private:
  static bool IsZero(const T& value) {
    static const T zero{};
    return std::memcmp(&value, &zero, sizeof(T)) == 0;
  }
  void Clear(size_t from, size_t to) {
    if (to > from) std::memset(static_cast<void*>(data_ + from), 0, (to - from) * sizeof(T));
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
