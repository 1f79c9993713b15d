// The welds of the mesh tools: finding, among the values kept so far in a list, one that equals a
// key by == on every float component, in constant expected time instead of a scan of the list.
// == is kept exactly: -0 matches 0, and a key with a NaN component matches nothing (it is never
// kept). Kept values are unique, so the one found is also the first and the last equal entry.
// The table holds only list indices; the caller compares its own values.
#pragma once
#include <bit>
#include <cstdint>

#include "core/kept_vector.h"

// The hash of a float tuple compared by ==, or false for a tuple with a NaN component. Written
// without branches: it runs for every corner of a weld.
template <int N>
bool HashFloats(const float (&key)[N], uint64_t* hash) {
  uint64_t h = 0x243F6A8885A308D3ull;
  bool nan = false;
  for (int i = 0; i < N; ++i) {
    nan |= key[i] != key[i];
    // Adding +0 turns -0 into +0 and leaves every other value as it is, so -0 hashes as 0.
    const uint32_t bits = std::bit_cast<uint32_t>(key[i] + 0.0f);
    h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
  }
  *hash = h ^ (h >> 29);
  return !nan;
}

template <int N>
bool EqualFloats(const float (&a)[N], const float (&b)[N]) {
  for (int i = 0; i < N; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

class ExactMatchIndex {
 public:
  explicit ExactMatchIndex(size_t expected) {
    size_t capacity = 64;
    // Grown as values are kept: a weld usually keeps far fewer values than it is offered.
    const size_t start = expected < 8192 ? expected : 8192;
    while (capacity < start * 2) capacity *= 2;
    slots_.assign(capacity, Slot{0, -1});
  }

  // The index of a kept value equal to the key (tested by equalAt(index)), or -1 after keeping
  // index for it. A key without a hash (it holds a NaN) is never kept: -1.
  template <int N, typename EqualAt>
  int32_t FindOrAdd(const float (&key)[N], int32_t index, EqualAt equalAt) {
    uint64_t hash;
    if (!HashFloats(key, &hash)) return -1;
    const uint32_t tag = static_cast<uint32_t>(hash);
    Slot* slots = slots_.data();
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    while (slots[at].index >= 0) {
      if (slots[at].tag == tag && equalAt(slots[at].index)) return slots[at].index;
      at = (at + 1) & mask;
    }
    slots[at] = {tag, index};
    if (++used_ * 2 > slots_.size()) Grow();
    return -1;
  }

 private:
  struct Slot {
    uint32_t tag;  // the low bits of the hash, which place the slot
    int32_t index;
  };
  void Grow() {
    KeptVector<Slot> old;
    old.assign(slots_.size() * 2, Slot{0, -1});
    old.swap(slots_);
    Slot* slots = slots_.data();
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.index < 0) continue;
      size_t at = s.tag & mask;
      while (slots[at].index >= 0) at = (at + 1) & mask;
      slots[at] = s;
    }
  }
  // Tables are made and dropped by every weld: their slot arrays are kept for the next ones.
  KeptVector<Slot> slots_;
  size_t used_ = 0;
};
