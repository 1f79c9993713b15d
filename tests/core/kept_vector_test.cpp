// A kept array: the next array of its type on the thread reuses the storage of the one dropped
// before, starts empty and value-initialises what it grows into; a grown array keeps its values;
// what is kept stays within its bound; each thread keeps its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "core/kept_vector.h"

namespace {

// Each test keeps arrays of a type of its own, so that what one keeps does not reach another.
template <int Test>
struct Pair {
  int32_t a;
  float b;
};

TEST(KeptVector, NextArrayReusesTheStorageStartsEmptyAndClearsWhatItGrowsInto) {
  using P = Pair<1>;
  const P* storage = nullptr;
  {
    KeptVector<P> first;
    first.assign(1000, P{7, 7.0f});
    storage = first.data();
  }
  KeptVector<P> second;
  EXPECT_EQ(second.size(), 0u);
  second.resize(1000);
  EXPECT_EQ(second.data(), storage);  // no new block for the same size
  for (const P& p : second) {
    ASSERT_EQ(p.a, 0);
    ASSERT_EQ(p.b, 0.0f);
  }
}

TEST(KeptVector, TakesTheKeptArrayOfMostRoom) {
  using P = Pair<2>;
  const P* large = nullptr;
  {
    KeptVector<P> small, big;
    small.resize(10);
    big.resize(5000);
    large = big.data();
  }
  KeptVector<P> next;
  next.reserve(5000);
  EXPECT_EQ(next.data(), large);
}

TEST(KeptVector, GrowingKeepsTheValuesInOrder) {
  KeptVector<int32_t> values;
  for (int32_t i = 0; i < 100000; ++i) values.push_back(i * 3);
  ASSERT_EQ(values.size(), 100000u);
  for (int32_t i = 0; i < 100000; ++i) ASSERT_EQ(values[static_cast<size_t>(i)], i * 3);
  KeptVector<int32_t> other;
  other.assign(3, -1);
  values.swap(other);
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(other.size(), 100000u);
  EXPECT_EQ(other[99999], 99999 * 3);
}

TEST(KeptVector, AnArrayPastTheBoundIsNotKept) {
  const uint8_t* huge = nullptr;
  {
    KeptVector<uint8_t> big;
    big.resize(size_t{64} << 20);  // past what a thread keeps
    huge = big.data();
  }
  KeptVector<uint8_t> next;
  next.reserve(16);
  EXPECT_NE(next.data(), huge);
}

TEST(KeptVector, EachThreadKeepsItsOwn) {
  const double* mine = nullptr;
  {
    KeptVector<double> dropped;
    dropped.resize(2000);
    mine = dropped.data();
  }
  const double* seenThere = nullptr;
  std::thread([&] {
    KeptVector<double> there;
    there.reserve(2000);
    seenThere = there.data();
  }).join();
  EXPECT_NE(seenThere, mine);
  KeptVector<double> here;
  here.reserve(2000);
  EXPECT_EQ(here.data(), mine);
}

}  // namespace
