/*
 * Pins crt::rand to fixed numbers after seeds 1 and 0, and checks its range and that a new thread
 * starts with its own sequence.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/win/crt_random.h"

namespace {

TEST(CrtRandom, MatchesTheWindowsLibrarySequence) {
  crt::srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(crt::rand(), value);

  crt::srand(0);
  EXPECT_EQ(crt::rand(), 38);
  crt::srand(1);
  EXPECT_EQ(crt::rand(), 41);  // reseeding restarts the sequence
}

TEST(CrtRandom, StaysInFifteenBitsAndEachThreadStartsAtSeedOne) {
  crt::srand(12345);
  for (int i = 0; i < 10000; ++i) {
    int v = crt::rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, crt::kRandMax);
  }
  // Minus one lies outside rand's range, so only the thread can make this 41.
  int first = -1;
  std::thread([&] { first = crt::rand(); }).join();
  EXPECT_EQ(first, 41);
}

}  // namespace
