// Zeroed memory: blocks that start as zero, taken from calloc or, for large blocks, from fresh
// pages of their own, which the kernel maps when they are first written; blocks of pages that start
// as copies of one value; and the advice that a large block be backed by large pages. The engine's
// records and arrays that reserve their working capacities up front (core/zeroed_array.h) take
// their memory here, so that the pages no one touches cost neither time nor memory.
#pragma once
#include <cstddef>
#include <cstdlib>

namespace zeroed_memory {

// Blocks from this size on get pages of their own, so that a freed block's pages go back to the
// system and the next one starts from untouched zero pages again (the allocator's large blocks
// come back from its own free lists and are cleared by writing, and a sanitizer's allocator
// writes its own records of every page). A page that cannot be reached follows each such block,
// so that a write past its end faults instead of reaching the next mapping.
constexpr size_t kOwnPagesFrom = size_t{256} << 10;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build keeps a freed block from this size on for the next block of its size (see
// zeroed_memory.cpp); its blocks never get pages of their own.
constexpr size_t kKeepFrom = size_t{16} << 10;
// The chain of kept blocks a size is looked for in (for the tests of the keeping).
int KeptBlockBucket(size_t bytes);
#else
constexpr size_t kKeepFrom = ~size_t{0};
#endif

// The largest value AllocateFilled copies, and the bytes all its kept templates hold together.
constexpr size_t kFilledValueBytesAtMost = 64;
constexpr size_t kFilledTemplateBytesAtMost = size_t{8} << 20;

size_t PageSize();
inline size_t PageRounded(size_t bytes) { return (bytes + PageSize() - 1) / PageSize() * PageSize(); }
// Under AddressSanitizer every block goes through its allocator, which takes large blocks from fresh
// zero pages itself and keeps its guard zones and leak reports for them.
#if defined(__SANITIZE_ADDRESS__)
inline bool OwnPages(size_t) { return false; }
#else
inline bool OwnPages(size_t bytes) { return bytes >= kOwnPagesFrom; }
#endif

// The blocks that take pages of their own or a kept block; the calls below keep the others inline.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* p, size_t bytes, size_t writtenBytes);

// A zeroed block of bytes bytes (null for none); the program ends when there is no memory, as a
// failed new would end it. Small blocks come from calloc here, inline, so that the compiler sees
// that a record made in one is zero already and writes nothing more.
inline void* Allocate(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes >= kKeepFrom || OwnPages(bytes)) return AllocateLarge(bytes);
  void* p = std::calloc(1, bytes);
  if (!p) std::abort();
  return p;
}

// writtenBytes: the start of the block that may hold other bytes than zero (the rest is zero); a
// caller that knows its block's zero tail saves clearing it when the block is kept.
inline void Free(void* p, size_t bytes, size_t writtenBytes = ~size_t{0}) {
  if (!p) return;
  if (bytes >= kKeepFrom || OwnPages(bytes)) FreeLarge(p, bytes, writtenBytes);
  else std::free(p);
}

// A block of bytes bytes holding copies of the value one after the other, or null where there is no
// such block (below kOwnPagesFrom, above the templates' bound, in the sanitizer build, a size that is
// no whole number of values): the caller fills a block of its own then. Its pages are copies of a
// template, made when first touched; it is freed as any block.
void* AllocateFilled(size_t bytes, const void* value, size_t valueBytes);

// A zeroed block of newBytes holding the first usedBytes of the old block (which the call frees).
// Only the parts of the old block that are not zero are copied, so that the grown block's zero
// parts take no pages.
void* Grow(void* old, size_t oldBytes, size_t usedBytes, size_t newBytes);

}  // namespace zeroed_memory

// Backs the whole 2 MB blocks inside [data, data + bytes) with large pages where the system offers
// them: a model of 100000 faces fills tens of megabytes of fresh memory, and faulting it in 4 KB
// pages costs more than reading the file.
void AdviseLargePages(void* data, size_t bytes);
