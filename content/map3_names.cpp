// The storage of name lists beyond the kept single names: operator new for longer lists, and the
// thread's end, which frees the single names it kept.
#include <cstring>
#include <type_traits>

#include "content/map3.h"

namespace {

static_assert(std::is_trivially_copyable_v<Map3Name> && std::is_trivially_destructible_v<Map3Name>);
static_assert(std::is_trivially_destructible_v<Map3SingleNames>);

// Set up on a thread's first kept block: the array that holds the kept blocks; at the thread's
// end frees them, and later releases go to the allocator.
struct SingleNamesWatch {
  SingleNamesWatch() {
    Map3SingleNames& kept = t_map3SingleNames;
    kept.blocks = new void*[Map3SingleNames::kKept];
    kept.capacity = Map3SingleNames::kKept;
  }
  ~SingleNamesWatch() {
    Map3SingleNames& kept = t_map3SingleNames;
    kept.closed = true;
    for (uint32_t i = 0; i < kept.count; ++i) ::operator delete(kept.blocks[i]);
    delete[] kept.blocks;
    kept = Map3SingleNames{};
    kept.closed = true;
  }
};

}  // namespace

void Map3NameList::ReleaseSlow(Map3Name* names, size_t capacity) {
  if (!names) return;
  Map3SingleNames& kept = t_map3SingleNames;
  if (kKeepSingles && capacity == 1 && kept.capacity == 0 && !kept.closed) {
    thread_local SingleNamesWatch watch;  // from here on the fast path keeps blocks
    Release(names, capacity);
    return;
  }
  ::operator delete(names);
}

Map3NameList::Map3NameList(const Map3NameList& other) {
  if (other.size_ == 0) return;
  reserve(other.size_);
  std::memcpy(static_cast<void*>(names_), other.names_, other.size_ * sizeof(Map3Name));
  size_ = other.size_;
}

void Map3NameList::Grow(size_t capacity) {
  auto* grown = static_cast<Map3Name*>(::operator new(capacity * sizeof(Map3Name)));
  if (size_) std::memcpy(static_cast<void*>(grown), names_, size_ * sizeof(Map3Name));
  Release(names_, capacity_);
  names_ = grown;
  capacity_ = capacity;
}
