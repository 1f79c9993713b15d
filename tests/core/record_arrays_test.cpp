// The arrays of records: a ZeroedArray's room is zero whatever it held before (growing by resize
// writes nothing, so shrinking must clear), a large block grows with its contents, and copies are
// whole; a OneInlineArray keeps its elements contiguous and in order when it moves to the heap;
// a FixedHeapArray moves by exchange and copies element by element; a zeroed record starts at zero.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/record_arrays.h"
#include "core/zeroed_array.h"

namespace {

struct Entry {
  int32_t a;
  float b;
};

bool AllZero(const ZeroedArray<Entry>& array, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (array[i].a != 0 || array[i].b != 0) return false;
  return true;
}

TEST(ZeroedArray, RoomLeftByEveryShrinkComesBackZero) {
  struct Case {
    const char* name;
    void (*shrink)(ZeroedArray<Entry>*);
  } cases[] = {
      {"resize", [](ZeroedArray<Entry>* a) { a->resize(3); }},
      {"clear", [](ZeroedArray<Entry>* a) { a->clear(); }},
      {"pop_back", [](ZeroedArray<Entry>* a) { while (a->size() > 3) a->pop_back(); }},
      {"assign zero", [](ZeroedArray<Entry>* a) { a->assign(3, Entry{0, 0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZeroedArray<Entry> array(10, Entry{7, 2.5f});
    c.shrink(&array);
    const size_t kept = array.size();
    for (size_t i = 0; i < kept; ++i) EXPECT_EQ(array[i].a, c.name[0] == 'a' ? 0 : 7);
    array.resize(10);
    EXPECT_TRUE(AllZero(array, kept, 10));
  }
}

TEST(ZeroedArray, ValuesFillOnlyWhatTheyAreAskedTo) {
  ZeroedArray<Entry> array;
  array.resize(4, Entry{1, 1});
  array.resize(6);
  array.resize(8, Entry{2, 2});
  const int32_t want[8] = {1, 1, 1, 1, 0, 0, 2, 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(array[static_cast<size_t>(i)].a, want[i]) << i;
  array.push_back({3, 3});
  const Entry more[] = {{4, 4}, {5, 5}};
  array.append(more, more + 2);
  EXPECT_EQ(array.size(), 11u);
  EXPECT_EQ(array.back().a, 5);
}

// Growing copies the contents page part by page part of the new block and passes over the parts
// that hold only zeros: single bytes anywhere in a part, at either end of the block and a run across
// parts all come along, in blocks below and above the size where the copy goes by parts.
TEST(ZeroedArray, GrowingKeepsEveryByteOfMostlyZeroContents) {
  for (size_t bytes : {size_t{5000}, size_t{8192}, (size_t{64} << 10) + 123}) {
    SCOPED_TRACE(bytes);
    ZeroedArray<uint8_t> array(bytes);
    std::vector<uint8_t> want(bytes, 0);
    uint32_t seed = 12345;
    for (int i = 0; i < 40; ++i) {
      seed = seed * 1103515245u + 12345u;
      want[(seed >> 8) % bytes] = static_cast<uint8_t>(1 + i);
    }
    want[0] = 0xA1;
    want[bytes - 1] = 0xA2;
    for (size_t i = bytes / 2 - 10; i < bytes / 2 + 5000 && i < bytes; ++i) want[i] = 0x5C;
    std::memcpy(array.data(), want.data(), bytes);
    array.resize(3 * bytes);
    ASSERT_EQ(std::memcmp(array.data(), want.data(), bytes), 0);
    for (size_t i = bytes; i < 3 * bytes; ++i) ASSERT_EQ(array[i], 0) << "byte " << i;
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// A large array that holds a few bytes grows into a block of pages of its own without touching the
// pages of its zero parts: the grown block holds no more memory than what was written.
TEST(ZeroedArray, AGrownArrayTakesNoPagesForItsZeroParts) {
  const size_t bytes = (size_t{32} << 20) + 77;
  ZeroedArray<uint8_t> array(bytes);
  array[0] = 1;
  array[bytes - 1] = 2;
  array.resize(2 * bytes);
  ASSERT_EQ(array[0], 1);
  ASSERT_EQ(array[bytes - 1], 2);
  const size_t page = zeroed_memory::PageSize();
  const size_t pages = zeroed_memory::PageRounded(2 * bytes) / page;
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(mincore(array.data(), pages * page, resident.data()), 0);
  size_t inMemory = 0;
  for (unsigned char r : resident) inMemory += r & 1;
  // Two written pages, or two huge pages where the system backs memory with them; a copy of the
  // whole contents would hold all of the first half.
  EXPECT_LT(inMemory, bytes / page / 4);
}
#endif

TEST(ZeroedArray, LargeBlocksGrowWithTheirContentsAndCopyWhole) {
  // Past the size of blocks with pages of their own, and grown again.
  const size_t n = (zeroed_memory::kOwnPagesFrom / sizeof(Entry)) + 1000;
  ZeroedArray<Entry> array(n);
  EXPECT_TRUE(AllZero(array, 0, n));
  for (size_t i = 0; i < n; i += 997) array[i] = {static_cast<int32_t>(i), 1};
  array.resize(4 * n);
  for (size_t i = 0; i < n; i += 997) ASSERT_EQ(array[i].a, static_cast<int32_t>(i));
  EXPECT_TRUE(AllZero(array, n, 4 * n));
  ZeroedArray<Entry> copy = array;
  EXPECT_EQ(copy.size(), 4 * n);
  EXPECT_EQ(std::memcmp(copy.data(), array.data(), 4 * n * sizeof(Entry)), 0);
  ZeroedArray<Entry> moved = std::move(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(moved[997].a, 997);
  copy = moved;  // into an emptied array
  EXPECT_EQ(copy[997 * 2].a, 997 * 2);
}

// A large array of one value other than zero reads the value everywhere and is a copy of its own: a
// write reaches only its array, also beside arrays of the same size and value made before and after
// it, and beside more values and bytes at once than the templates kept may hold. It shrinks, grows
// and is freed as any array, its room zero.
TEST(ZeroedArray, ALargeArrayOfOneValueIsACopyOfItsOwn) {
  const size_t n = 3 * (zeroed_memory::kOwnPagesFrom / sizeof(Entry)) + 5;
  const size_t at = n / 2 + 3;
  auto expectAll = [n](const ZeroedArray<Entry>& array, int32_t value, size_t except) {
    ASSERT_EQ(array.size(), n);
    for (size_t i = 0; i < n; ++i)
      if (i != except) {
        ASSERT_EQ(array[i].a, value) << "element " << i;
      }
  };
  ZeroedArray<Entry> first(n, Entry{1, 0.5f});
  ZeroedArray<Entry> twin(n, Entry{1, 0.5f});
  first[at] = {-1, -1};
  ZeroedArray<Entry> later(n, Entry{1, 0.5f});
  expectAll(first, 1, at);
  EXPECT_EQ(first[at].a, -1);
  expectAll(twin, 1, n);
  expectAll(later, 1, n);
  std::vector<ZeroedArray<Entry>> others;
  for (int32_t value = 2; value <= 7; ++value) others.emplace_back(n, Entry{value, 0.5f});
  for (int32_t value = 2; value <= 7; ++value) expectAll(others[static_cast<size_t>(value - 2)], value, n);
  // One past the bytes the kept templates may hold together beside the others.
  ZeroedArray<Entry> large(zeroed_memory::kFilledTemplateBytesAtMost / sizeof(Entry) - 3, Entry{8, 0});
  for (const Entry& e : large) ASSERT_EQ(e.a, 8);
  expectAll(twin, 1, n);
  expectAll(others[5], 7, n);
  first.resize(n - 10);
  first.resize(n + 100);
  EXPECT_EQ(first[at].a, -1);
  EXPECT_EQ(first[n - 11].a, 1);
  EXPECT_TRUE(AllZero(first, n - 10, n + 100));
  // A small one holds the value as well.
  ZeroedArray<Entry> small(5, Entry{9, 9});
  for (const Entry& e : small) EXPECT_EQ(e.a, 9);
}

// A block freed and asked for again at its size reads zero, wherever it was written: a small one,
// one the sanitizer build keeps and clears by writing, and one it clears by giving pages back
// (its sizes not a whole number of pages, so that both ends are parts of pages).
TEST(ZeroedArray, ABlockFreedAndAskedForAgainReadsZero) {
  for (size_t bytes : {size_t{4000}, size_t{100} << 10, (size_t{3} << 20) + 12345, (size_t{8} << 20) + 7}) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 3; ++round) {
      ZeroedArray<uint8_t> array(bytes);
      for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(array[i], 0) << "round " << round << " byte " << i;
      std::memset(array.data(), 0xA5, bytes);
    }
  }
}

// A large block written only here and there, across more pages than one residency query covers,
// reads zero when it is asked for again: the written pages are cleared, and the pages no one
// touched (most of them, not read either) are left as they are.
TEST(ZeroedArray, ASparselyWrittenBlockAskedForAgainReadsZero) {
  const size_t bytes = (size_t{40} << 20) + 3;
  const size_t page = zeroed_memory::PageSize();
  const size_t stride = 37 * page;
  for (size_t round = 0; round < 3; ++round) {
    ZeroedArray<uint8_t> array(bytes);
    if (round > 0) {  // where the round before wrote
      for (size_t i = (round - 1) * page; i < bytes; i += stride)
        for (size_t j = i; j < std::min(i + page + 9, bytes); ++j) ASSERT_EQ(array[j], 0) << "round " << round << " byte " << j;
    }
    ASSERT_EQ(array[bytes - 1], 0);
    for (size_t i = round * page; i < bytes; i += stride) std::memset(array.data() + i, 0x3C, std::min(page + 9, bytes - i));
    array[0] = array[bytes - 1] = 0x3C;
  }
  ZeroedArray<uint8_t> last(bytes);
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(last[i], 0) << "byte " << i;
}

// A freed array clears what its elements held, also elements of several bytes and after a shrink,
// so that the next array of its room reads zero.
TEST(ZeroedArray, TheRoomOfAFreedArrayComesBackZero) {
  for (size_t count : {size_t{100} << 7, (size_t{3} << 17) + 1234}) {
    SCOPED_TRACE(count);
    for (bool shrink : {false, true}) {
      {
        ZeroedArray<Entry> array(count, Entry{-1, -1.0f});
        if (shrink) array.resize(count / 3);
      }
      ZeroedArray<Entry> next(count);
      ASSERT_TRUE(AllZero(next, 0, count)) << "after a shrink: " << shrink;
    }
  }
}

// A zeroed record starts all zero, also in the block of a record of its size that was written over
// and freed (small ones from the allocator, large ones with pages of their own).
template <size_t N>
struct PlainRecord : FromZeroedMemory {
  int32_t count;
  float values[N];
  char name[13];
};

template <typename Record>
void ExpectRecordsStartZero() {
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<Record> record = MakeZeroedRecord<Record>();
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.get());
    for (size_t i = 0; i < sizeof(Record); ++i) ASSERT_EQ(bytes[i], 0) << "round " << round << " byte " << i;
    std::memset(static_cast<void*>(record.get()), 0x5A, sizeof(Record));
  }
}

TEST(ZeroedRecord, StartsZeroInTheBlockOfAFreedRecordOfItsSize) {
  ExpectRecordsStartZero<PlainRecord<10>>();
  ExpectRecordsStartZero<PlainRecord<30000>>();
  ExpectRecordsStartZero<PlainRecord<500000>>();
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build keeps freed large blocks and hands each size back the one kept longest first,
// also when blocks of another size share its chain and when the one taken is in its middle or end.
TEST(ZeroedArray, KeptBlocksComeBackOldestFirstForTheirSize) {
  const size_t size = 100000 + 7;  // sizes no other test asks for
  size_t other = size + 16;
  while (zeroed_memory::KeptBlockBucket(other) != zeroed_memory::KeptBlockBucket(size)) other += 16;
  void* first = zeroed_memory::Allocate(size);
  void* second = zeroed_memory::Allocate(size);
  void* between = zeroed_memory::Allocate(other);
  zeroed_memory::Free(first, size);
  zeroed_memory::Free(between, other);
  zeroed_memory::Free(second, size);
  EXPECT_EQ(zeroed_memory::Allocate(other), between);  // from the middle of the chain
  EXPECT_EQ(zeroed_memory::Allocate(size), first);
  EXPECT_EQ(zeroed_memory::Allocate(size), second);  // the end of the chain
  void* fresh = zeroed_memory::Allocate(size);
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, second);
  zeroed_memory::Free(fresh, size);  // kept again after the chain was emptied from its end
  EXPECT_EQ(zeroed_memory::Allocate(size), fresh);
  for (void* p : {first, second, fresh}) zeroed_memory::Free(p, size);
  zeroed_memory::Free(between, other);
}

// The sanitizer build keeps freed large blocks for reuse; a read of one after its release is still
// reported.
TEST(ZeroedArrayDeathTest, AReadOfAFreedLargeBlockIsReported) {
  EXPECT_DEATH(
      {
        volatile uint8_t* stale;
        {
          ZeroedArray<uint8_t> array(size_t{2} << 20);
          stale = array.data() + 12345;
        }
        std::printf("%d\n", *stale);
      },
      "use-after-poison|heap-use-after-free");
}
#endif

// A vector of values that own memory, on blocks of zeroed memory: its elements are built, moved as
// it grows and destroyed as a plain vector's are, also in blocks large enough to be kept and taken
// again by the next vector of their size.
TEST(ZeroedAllocator, AVectorOfOwningValuesGrowsAndIsMadeAgainInItsKeptBlocks) {
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string, ZeroedAllocator<std::string>> names;
    for (int i = 0; i < 40000; ++i) names.push_back("name of a value long enough to be on the heap " + std::to_string(i));
    ASSERT_EQ(names.size(), 40000u);
    EXPECT_EQ(names[0], "name of a value long enough to be on the heap 0");
    EXPECT_EQ(names[39999], "name of a value long enough to be on the heap 39999");
    names.resize(10);
    names.resize(5000);  // value-initialised, as a plain vector's
    EXPECT_TRUE(names[4999].empty());
    std::vector<std::string, ZeroedAllocator<std::string>> copy = names;
    EXPECT_EQ(copy[9], "name of a value long enough to be on the heap 9");
  }
}

TEST(OneInlineArray, ElementsStayInOrderAndContiguousWhenTheyMoveToTheHeap) {
  OneInlineArray<Entry> array;
  EXPECT_TRUE(array.empty());
  array.resize(1);
  EXPECT_EQ(array[0].a, 0);
  array[0].a = 3;  // a value dropped and taken again comes back value-initialised
  array.resize(0);
  array.resize(1);
  EXPECT_EQ(array[0].a, 0);
  array.resize(0);
  array.resize(1, Entry{9, 0});
  EXPECT_EQ(array[0].a, 9);
  array.resize(3, Entry{4, 0});
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(array[0].a, 9);  // the inline element came along
  EXPECT_EQ(array[2].a, 4);
  EXPECT_EQ(&array[2] - &array[0], 2);  // one block
  array.resize(1);
  array.resize(2);
  EXPECT_EQ(array[1].a, 0);  // value-initialised, as a vector's resize
  OneInlineArray<OneInlineArray<Entry>> lists;
  lists.resize(1);
  lists[0].resize(1, Entry{5, 0});
  OneInlineArray<OneInlineArray<Entry>> copy = lists;
  lists[0][0].a = 6;
  EXPECT_EQ(copy[0][0].a, 5);
}

TEST(FixedHeapArray, MovesByExchangeAndCopiesElements) {
  FixedHeapArray<char[8], 3> a, b;
  std::strcpy(a[2], "two");
  std::strcpy(b[2], "other");
  FixedHeapArray<char[8], 3> copy = a;
  EXPECT_STREQ(copy[2], "two");
  a = std::move(b);
  EXPECT_STREQ(a[2], "other");
  EXPECT_STREQ(b[2], "two");  // the source holds the old elements, whole
  copy = a;
  EXPECT_STREQ(copy[2], "other");
  EXPECT_EQ((FixedHeapArray<int, 5>::size()), 5u);
  FixedHeapArray<int, 5> zeros;
  for (int v : zeros) EXPECT_EQ(v, 0);
}

}  // namespace

namespace {

TEST(ZeroedArrayDeathTest, AWritePastTheLastPageOfALargeBlockFaults) {
  ZeroedArray<uint8_t> array(zeroed_memory::kOwnPagesFrom);
  uint8_t* past = array.data() + zeroed_memory::PageRounded(array.capacity());
  EXPECT_DEATH(*static_cast<volatile uint8_t*>(past) = 1, "");
}

}  // namespace

namespace {

TEST(ZeroedArray, GrowingElementByElementDoublesTheRoom) {
  ZeroedArray<Entry> array(1);
  size_t moves = 0;
  for (size_t n = 2; n <= 100000; ++n) {
    const size_t before = array.capacity();
    array.resize(n);
    moves += array.capacity() != before;
  }
  EXPECT_LE(moves, 20u);  // a doubling each time the room runs out
  ZeroedArray<Entry> exact;
  exact.resize(12345);  // a first sizing is exact: a record sized to a capacity holds no more
  EXPECT_EQ(exact.capacity(), 12345u);
}

}  // namespace
