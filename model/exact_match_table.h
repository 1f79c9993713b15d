// The welds of the mesh tools: finding, among the float tuples kept so far, one that equals a key by
// == on every component, in constant expected time instead of a scan of the list. == is kept
// exactly: -0 matches 0, and a tuple with a NaN component matches nothing (it is never kept).
// Kept tuples are unique, so the one found is also the first and the last equal entry of the list.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

template <int N>
class ExactMatchTable {
 public:
  explicit ExactMatchTable(size_t expected) {
    size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    entries_.assign(capacity, Entry{{}, -1});
    mask_ = capacity - 1;
  }

  // The index kept for an equal tuple; otherwise -1, after keeping index for this key.
  int32_t FindOrAdd(const float (&key)[N], int32_t index) {
    for (float k : key)
      if (k != k) return -1;  // NaN: equal to nothing, and nothing will equal it
    size_t at = Hash(key) & mask_;
    while (entries_[at].index >= 0) {
      if (Equal(entries_[at].key, key)) return entries_[at].index;
      at = (at + 1) & mask_;
    }
    std::memcpy(entries_[at].key, key, sizeof key);
    entries_[at].index = index;
    if (++used_ * 2 > entries_.size()) Grow();
    return -1;
  }

 private:
  struct Entry {
    float key[N];
    int32_t index;
  };

  static bool Equal(const float (&a)[N], const float (&b)[N]) {
    for (int i = 0; i < N; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }
  static size_t Hash(const float (&key)[N]) {
    uint64_t h = 0x243F6A8885A308D3ull;
    for (float k : key) {
      const uint32_t bits = k == 0.0f ? 0u : std::bit_cast<uint32_t>(k);  // -0 hashes as 0
      h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
  }
  void Grow() {
    std::vector<Entry> old;
    old.swap(entries_);
    entries_.assign(old.size() * 2, Entry{{}, -1});
    mask_ = entries_.size() - 1;
    for (const Entry& e : old) {
      if (e.index < 0) continue;
      size_t at = Hash(e.key) & mask_;
      while (entries_[at].index >= 0) at = (at + 1) & mask_;
      entries_[at] = e;
    }
  }

  std::vector<Entry> entries_;
  size_t mask_ = 0;
  size_t used_ = 0;
};
