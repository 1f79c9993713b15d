// ZeroedArray: a growable array of plain values whose unused room is always zero, taken from zeroed
// memory (calloc, or fresh pages of their own for large blocks). Growing within the room writes
// nothing, so an array sized to a capacity costs neither time nor memory for the pages no one
// touches: the kernel maps them when they are first written. Records that must reserve their
// working capacities up front (models sized for in-place editing) hold their arrays in it.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace zeroed_memory {

// Blocks from this size on get pages of their own, so that a freed block's pages go back to the
// system and the next one starts from untouched zero pages again (the allocator's large blocks
// come back from its own free lists and are cleared by writing, and a sanitizer's allocator
// writes its own records of every page). A page that cannot be reached follows each such block,
// so that a write past its end faults instead of reaching the next mapping.
constexpr size_t kOwnPagesFrom = size_t{256} << 10;

inline size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}
inline size_t PageRounded(size_t bytes) { return (bytes + PageSize() - 1) / PageSize() * PageSize(); }
// Under AddressSanitizer every block goes through its allocator, which takes large blocks from fresh
// zero pages itself and keeps its guard zones and leak reports for them.
#if defined(__SANITIZE_ADDRESS__)
inline bool OwnPages(size_t) { return false; }
#else
inline bool OwnPages(size_t bytes) { return bytes >= kOwnPagesFrom; }
#endif

inline void* Allocate(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (OwnPages(bytes)) {
    const size_t mapped = PageRounded(bytes);
    void* p = mmap(nullptr, mapped + PageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();  // out of memory, as a failed new would end the program
    mprotect(static_cast<char*>(p) + mapped, PageSize(), PROT_NONE);
    return p;
  }
  void* p = std::calloc(1, bytes);
  if (!p) std::abort();
  return p;
}

inline void Free(void* p, size_t bytes) {
  if (!p) return;
  if (OwnPages(bytes)) munmap(p, PageRounded(bytes) + PageSize());
  else std::free(p);
}

// A zeroed block of newBytes holding the first usedBytes of the old block (which the call frees).
inline void* Grow(void* old, size_t oldBytes, size_t usedBytes, size_t newBytes) {
  void* p = Allocate(newBytes);
  if (usedBytes > 0) std::memcpy(p, old, usedBytes);
  Free(old, oldBytes);
  return p;
}

}  // namespace zeroed_memory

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
  ~ZeroedArray() { zeroed_memory::Free(data_, capacity_ * sizeof(T)); }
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
  void assign(size_t n, const T& value) {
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
