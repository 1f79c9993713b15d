// Arrays for records that are made, filled and moved often:
// - FixedHeapArray<T, N>: a fixed array of N elements held on the heap, so that moving the record
//   that holds it moves a pointer instead of the elements (a parsed model committed into its slot).
// - OneInlineArray<T>: a growable array whose first element lives in the array itself, so that the
//   common list of one element (a bone's one key list of one default key) costs no allocation; a
//   longer list moves to the heap. Its elements stay contiguous either way.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/zeroed_array.h"

template <typename T, size_t N>
class FixedHeapArray {
 public:
  FixedHeapArray() : data_(Make()) {}
  FixedHeapArray(const FixedHeapArray& other) : data_(Make()) {
    for (size_t i = 0; i < N; ++i) Assign(data_[i], other.data_[i]);
  }
  FixedHeapArray(FixedHeapArray&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  ~FixedHeapArray() { Release(data_); }
  FixedHeapArray& operator=(const FixedHeapArray& other) {
    if (this != &other)
      for (size_t i = 0; i < N; ++i) Assign(data_[i], other.data_[i]);
    return *this;
  }
  // The elements are exchanged, so the source stays whole (its old elements are this one's).
  FixedHeapArray& operator=(FixedHeapArray&& other) noexcept {
    std::swap(data_, other.data_);
    return *this;
  }

  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + N; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + N; }
  static constexpr size_t size() { return N; }

 private:
  template <typename U>
  static void Assign(U& to, const U& from) {
    to = from;
  }
  template <typename U, size_t M>
  static void Assign(U (&to)[M], const U (&from)[M]) {
    for (size_t i = 0; i < M; ++i) to[i] = from[i];
  }
  // The elements are value-initialised in a zeroed block (see zeroed_array.h). For plain ones that
  // is zero, which the block holds already: where the compiler sees the calloc behind it (blocks
  // below kOwnPagesFrom), it writes nothing.
  static_assert(alignof(T) <= alignof(std::max_align_t));
  static void Release(T* p) {
    if (!p) return;
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (size_t i = 0; i < N; ++i) std::destroy_at(p + i);
    zeroed_memory::Free(p, N * sizeof(T));
  }
  static T* Make() { return ::new (zeroed_memory::Allocate(N * sizeof(T))) T[N]{}; }
  T* data_;
};

template <typename T>
class OneInlineArray {
 public:
  OneInlineArray() = default;

  size_t size() const { return onHeap_ ? heap_.size() : inlineSize_; }
  bool empty() const { return size() == 0; }
  T* data() { return onHeap_ ? heap_.data() : &one_; }
  const T* data() const { return onHeap_ ? heap_.data() : &one_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }

  // New elements are value-initialised (resize) or copies of value. The inline element is a
  // value-initialised one whenever it is not in use, so that taking it into use writes nothing.
  void resize(size_t n) { Resize(n, nullptr); }
  void resize(size_t n, const T& value) { Resize(n, &value); }
  void assign(size_t n, const T& value) {
    clear();
    resize(n, value);
  }
  void clear() { resize(0); }

 private:
  // value: what new elements copy, or none for value-initialised ones.
  void Resize(size_t n, const T* value) {
    if (!onHeap_ && n <= 1) {
      if (n == 1 && inlineSize_ == 0 && value) one_ = *value;
      if (n == 0 && inlineSize_ == 1) one_ = T{};
      inlineSize_ = n;
      return;
    }
    ToHeap(n);
    if (value) heap_.resize(n, *value);
    else heap_.resize(n);
  }
  void ToHeap(size_t room) {
    if (onHeap_) return;
    heap_.reserve(room);
    if (inlineSize_ == 1) heap_.push_back(std::move(one_));
    one_ = T{};
    inlineSize_ = 0;
    onHeap_ = true;
  }

  T one_{};
  size_t inlineSize_ = 0;
  bool onHeap_ = false;
  std::vector<T> heap_;
};
