// KeptVector<T>: the temporary array of plain values of a calculation that runs again and again (a
// weld, a subdivision pass), whose storage is kept for the next KeptVector of its type on the same
// thread. A large array taken afresh each time costs more in the pages the system maps for it than
// in the values written into it; a kept one is already mapped. It starts empty, whatever it held.
// A few arrays up to a bound of bytes are kept per type and thread, so what stays held is small.
//
// Whether an array comes kept or new, and whether it must grow, depends on what ran before on the
// thread, not on the input: those branches are left out of the fuzz build's coverage, so that the
// same input always reports the same edges.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#define QZ_NO_COVERAGE __attribute__((no_sanitize_coverage, noinline))

template <typename T>
class KeptVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "KeptVector holds plain values only");

 public:
  KeptVector() { Take(); }
  ~KeptVector() { Keep(); }
  KeptVector(const KeptVector&) = delete;
  KeptVector& operator=(const KeptVector&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  QZ_NO_COVERAGE void reserve(size_t n) {
    if (n > capacity_) Reallocate(n);
  }
  // New elements are value-initialised.
  void resize(size_t n) {
    reserve(n);
    for (size_t i = size_; i < n; ++i) data_[i] = T{};
    size_ = n;
  }
  void assign(size_t n, const T& value) {
    reserve(n);
    for (size_t i = 0; i < n; ++i) data_[i] = value;
    size_ = n;
  }
  void push_back(const T& value) {
    MakeRoomForOne();
    data_[size_++] = value;
  }
  // Exchanges the arrays: a table that grows into a new array keeps the old one for the next.
  void swap(KeptVector& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  static constexpr int kKeptArrays = 4;
  static constexpr size_t kKeptBytesAtMost = size_t{8} << 20;

  struct Array {
    T* data;
    size_t capacity;
  };
  struct Kept {
    Array arrays[kKeptArrays] = {};
    int count = 0;
    size_t bytes = 0;
    ~Kept() {
      for (int i = 0; i < count; ++i) std::free(arrays[i].data);
    }
  };
  static Kept& KeptArrays() {
    thread_local Kept kept;
    return kept;
  }

  // The kept array of the most room, if any.
  QZ_NO_COVERAGE void Take() {
    Kept& kept = KeptArrays();
    if (kept.count == 0) return;
    int roomiest = 0;
    for (int i = 1; i < kept.count; ++i)
      if (kept.arrays[i].capacity > kept.arrays[roomiest].capacity) roomiest = i;
    data_ = kept.arrays[roomiest].data;
    capacity_ = kept.arrays[roomiest].capacity;
    kept.bytes -= capacity_ * sizeof(T);
    kept.arrays[roomiest] = kept.arrays[--kept.count];
  }
  QZ_NO_COVERAGE void Keep() {
    if (!data_) return;
    Kept& kept = KeptArrays();
    const size_t bytes = capacity_ * sizeof(T);
    if (kept.count < kKeptArrays && kept.bytes + bytes <= kKeptBytesAtMost) {
      kept.arrays[kept.count++] = {data_, capacity_};
      kept.bytes += bytes;
    } else {
      std::free(data_);
    }
    data_ = nullptr;
  }
  QZ_NO_COVERAGE void MakeRoomForOne() {
    if (size_ == capacity_) Reallocate(capacity_ < 8 ? 16 : capacity_ * 2);
  }
  QZ_NO_COVERAGE void Reallocate(size_t n) {
    T* grown = static_cast<T*>(std::malloc(n * sizeof(T)));
    if (!grown) std::abort();  // out of memory, as a failed new would end the program
    if (size_ > 0) std::memcpy(static_cast<void*>(grown), data_, size_ * sizeof(T));
    std::free(data_);
    data_ = grown;
    capacity_ = n;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
