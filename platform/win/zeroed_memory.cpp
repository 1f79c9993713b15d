#include "platform/win/zeroed_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace zeroed_memory {

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

namespace {
// Whether a block below comes kept or new depends on what ran before, not on the input, and the
// clearing and copying of blocks run a loop per page: these are left out of the fuzz build's
// coverage, so that the same input always reports the same edges and a large block does not report
// an edge for each of its pages. The functions that instrumented code calls are not inlined into
// it, where they would be covered.
#define QZ_ZEROED_NO_COVERAGE __attribute__((no_sanitize_coverage))
#define QZ_ZEROED_NO_COVERAGE_CALL __attribute__((no_sanitize_coverage, noinline))

// A page of zeros to compare parts of blocks with.
constexpr unsigned char kZeroPage[4096] = {};

// How many of the left bytes from at lie in at's page (of at most the zero page's size).
QZ_ZEROED_NO_COVERAGE size_t InPage(const void* at, size_t left) {
  const uintptr_t page = std::min<uintptr_t>(PageSize(), sizeof kZeroPage);
  const uintptr_t from = reinterpret_cast<uintptr_t>(at);
  return std::min<size_t>(left, static_cast<size_t>((from / page + 1) * page - from));
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator writes the shadow of a large block (an eighth of its size) into fresh
// pages when it maps the block and again when it frees it, whatever part of the block was used, and
// its quarantine hands out fresh memory for every new block: a record sized to the capacities pays
// milliseconds for it at every load. So a freed block from kKeepFrom on is kept for the next block
// of its size: it is cleared, and it stays poisoned while kept, so that a use after its release is
// still reported.
constexpr size_t kClearByPagesFrom = size_t{1} << 20;

// The kept blocks, each in a slot. The slots of the sizes that share a bucket are chained in the
// order they were kept, so that the first of a size in its chain is the one kept longest, and a
// block is found among the few of its bucket: a program that loads a model hundreds of times frees
// hundreds of blocks of a few sizes at once, and takes as many again for the next input.
struct KeptBlocks {
  static constexpr int kSlots = 2048;
  static constexpr int kBuckets = 256;
  static constexpr size_t kMaxBytes = size_t{512} << 20;
  std::mutex lock;
  void* blocks[kSlots] = {};
  size_t sizes[kSlots] = {};
  int nextInChain[kSlots] = {};  // -1 at the end of its chain
  int first[kBuckets];           // -1: an empty chain
  int last[kBuckets];
  int freeSlots[kSlots];  // the empty slots, a stack
  int freeCount = kSlots;
  size_t keptBytes = 0;
  KeptBlocks() {
    for (int b = 0; b < kBuckets; ++b) first[b] = last[b] = -1;
    for (int i = 0; i < kSlots; ++i) freeSlots[i] = kSlots - 1 - i;
  }
  static int Bucket(size_t bytes) { return static_cast<int>((bytes * UINT64_C(0x9E3779B97F4A7C15)) >> 56); }
};
static_assert(KeptBlocks::kBuckets == 256, "Bucket takes the top 8 bits of the hash");
KeptBlocks& Kept() {
  static KeptBlocks* const kept = new KeptBlocks;  // never destroyed: blocks are freed up to the end
  return *kept;
}

// Zeroes the parts of memory that are not zero already, page by page: reading a page is cheaper
// than writing it, and most pages of a large record's tables were never written.
QZ_ZEROED_NO_COVERAGE void ClearWritten(char* begin, size_t bytes) {
  for (size_t done = 0, n = 0; done < bytes; done += n) {
    n = InPage(begin + done, bytes - done);
    if (std::memcmp(begin + done, kZeroPage, n) != 0) std::memset(begin + done, 0, n);
  }
}

// Zeroes a block: a large one page by page, clearing the pages in memory and leaving the others,
// which were never written (an untouched page reads zero), so that the cost follows what was
// written and a kept block holds no more memory than it did. Where the system swaps, a page out of
// memory may have been swapped out with data, so those are given back to the system instead.
QZ_ZEROED_NO_COVERAGE void ZeroBlock(void* p, size_t bytes) {
  char* begin = static_cast<char*>(p);
  char* end = begin + bytes;
  const uintptr_t page = PageSize();
  char* first = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page);
  char* last = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(end) / page * page);
  if (bytes < kClearByPagesFrom || first >= last) {
    ClearWritten(begin, bytes);
    return;
  }
  std::memset(begin, 0, static_cast<size_t>(first - begin));
  std::memset(last, 0, static_cast<size_t>(end - last));
  struct sysinfo memory {};
  const bool mayBeSwapped = sysinfo(&memory) != 0 || memory.totalswap != 0;
  // One call for up to 16 MiB of pages at 4 KiB: the call's own cost is most of it for fewer pages.
  unsigned char resident[4096];
  for (char* chunk = first; chunk < last; chunk += sizeof resident * page) {
    const size_t pages = std::min<size_t>(sizeof resident, static_cast<size_t>(last - chunk) / page);
    if (mincore(chunk, pages * page, resident) != 0) std::memset(resident, 1, pages);
    for (size_t i = 0; i < pages;) {
      const bool inMemory = resident[i] & 1;
      size_t j = i + 1;
      while (j < pages && (resident[j] & 1) == inMemory) ++j;
      char* run = chunk + i * page;
      const size_t runBytes = (j - i) * page;
      if (inMemory) ClearWritten(run, runBytes);
      else if (mayBeSwapped && madvise(run, runBytes, MADV_DONTNEED) != 0) std::memset(run, 0, runBytes);
      i = j;
    }
  }
}

QZ_ZEROED_NO_COVERAGE_CALL void* TakeKeptBlock(size_t bytes) {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  // The first of that size in its chain: the one kept longest, so that a use after release stays
  // reported as long as can be.
  const int bucket = KeptBlocks::Bucket(bytes);
  int before = -1;
  int i = kept.first[bucket];
  while (i >= 0 && kept.sizes[i] != bytes) {
    before = i;
    i = kept.nextInChain[i];
  }
  if (i < 0) return nullptr;
  if (before < 0) kept.first[bucket] = kept.nextInChain[i];
  else kept.nextInChain[before] = kept.nextInChain[i];
  if (kept.last[bucket] == i) kept.last[bucket] = before;
  void* p = kept.blocks[i];
  kept.blocks[i] = nullptr;
  kept.freeSlots[kept.freeCount++] = i;
  kept.keptBytes -= bytes;
  ASAN_UNPOISON_MEMORY_REGION(p, bytes);
  return p;
}

// writtenBytes: the start of the block that may hold other bytes than zero (the rest is zero).
QZ_ZEROED_NO_COVERAGE_CALL bool KeepBlock(void* p, size_t bytes, size_t writtenBytes) {
  if (bytes < kKeepFrom) return false;
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  if (kept.freeCount == 0 || kept.keptBytes + bytes > KeptBlocks::kMaxBytes) return false;
  ZeroBlock(p, std::min(writtenBytes, bytes));
  ASAN_POISON_MEMORY_REGION(p, bytes);
  const int i = kept.freeSlots[--kept.freeCount];
  const int bucket = KeptBlocks::Bucket(bytes);
  kept.blocks[i] = p;
  kept.sizes[i] = bytes;
  kept.nextInChain[i] = -1;
  if (kept.last[bucket] < 0) kept.first[bucket] = i;
  else kept.nextInChain[kept.last[bucket]] = i;
  kept.last[bucket] = i;
  kept.keptBytes += bytes;
  return true;
}
#else
void* TakeKeptBlock(size_t) { return nullptr; }
bool KeepBlock(void*, size_t, size_t) { return false; }
#endif

}  // namespace

QZ_ZEROED_NO_COVERAGE_CALL void* AllocateLarge(size_t bytes) {
  if (bytes >= kKeepFrom)
    if (void* kept = TakeKeptBlock(bytes)) return kept;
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

namespace {

// Blocks of pages of their own that start as copies of one value (the skin records of a model
// sized for editing): writing the value into every page would cost each page's first touch up
// front. Instead each block maps, copy-on-write, a template filled once per size and value, so a
// page costs nothing until it is read or written and a write copies that page alone. The block is
// freed as any block of pages of its own. A few templates are kept, up to a bound of bytes.

struct FilledTemplates {
  static constexpr int kSlots = 4;
  struct Template {
    int file = -1;
    size_t bytes = 0, valueBytes = 0;
    unsigned char value[kFilledValueBytesAtMost] = {};
    uint64_t used = 0;  // when last taken
  };
  std::mutex lock;
  Template templates[kSlots];
  size_t keptBytes = 0;  // their pages
  uint64_t next = 0;
};
FilledTemplates& Templates() {
  static FilledTemplates* const templates = new FilledTemplates;  // never destroyed: blocks map them up to the end
  return *templates;
}

// A sealed file of bytes bytes filled with the value (and zero up to its last page's end); -1 when
// the system has no such files.
int MakeFilledTemplate(size_t bytes, const void* value, size_t valueBytes) {
  const size_t mapped = PageRounded(bytes);
  const int file = memfd_create("zeroed_memory_filled", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return -1;
  void* p = ftruncate(file, static_cast<off_t>(mapped)) == 0
                ? mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                : MAP_FAILED;
  if (p == MAP_FAILED) {
    close(file);
    return -1;
  }
  char* bytesOf = static_cast<char*>(p);
  std::memcpy(bytesOf, value, valueBytes);
  for (size_t filled = valueBytes; filled < bytes; filled *= 2) std::memcpy(bytesOf + filled, bytesOf, std::min(filled, bytes - filled));
  munmap(p, mapped);
  // Sealed, so that no copy can ever see other bytes.
  fcntl(file, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  return file;
}

// The template of that size and value, made when there is none; the ones used longest ago make
// room. The blocks that map a template let go keep its pages.
int FilledTemplate(size_t bytes, const void* value, size_t valueBytes) {
  FilledTemplates& all = Templates();
  std::lock_guard<std::mutex> hold(all.lock);
  for (FilledTemplates::Template& t : all.templates)
    if (t.file >= 0 && t.bytes == bytes && t.valueBytes == valueBytes && std::memcmp(t.value, value, valueBytes) == 0) {
      t.used = ++all.next;
      return t.file;
    }
  const size_t mapped = PageRounded(bytes);  // at most the bound (AllocateFilled)
  FilledTemplates::Template* slot = nullptr;
  for (;;) {
    FilledTemplates::Template* oldest = nullptr;
    slot = nullptr;
    for (FilledTemplates::Template& t : all.templates) {
      if (t.file < 0) slot = slot ? slot : &t;
      else if (!oldest || t.used < oldest->used) oldest = &t;
    }
    if (slot && all.keptBytes + mapped <= kFilledTemplateBytesAtMost) break;
    // Some template is kept here: with none, every slot is free and no bytes are held.
    close(oldest->file);
    all.keptBytes -= PageRounded(oldest->bytes);
    *oldest = {};
  }
  const int file = MakeFilledTemplate(bytes, value, valueBytes);
  if (file < 0) return -1;
  slot->file = file;
  slot->bytes = bytes;
  slot->valueBytes = valueBytes;
  std::memcpy(slot->value, value, valueBytes);
  slot->used = ++all.next;
  all.keptBytes += mapped;
  return file;
}

}  // namespace

void* AllocateFilled(size_t bytes, const void* value, size_t valueBytes) {
  if (!OwnPages(bytes) || PageRounded(bytes) > kFilledTemplateBytesAtMost || valueBytes == 0 ||
      valueBytes > kFilledValueBytesAtMost || bytes % valueBytes != 0)
    return nullptr;
  const int file = FilledTemplate(bytes, value, valueBytes);
  if (file < 0) return nullptr;
  const size_t mapped = PageRounded(bytes);
  void* p = mmap(nullptr, mapped + PageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();  // out of memory, as a failed new would end the program
  if (mmap(p, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file, 0) == MAP_FAILED) {
    munmap(p, mapped + PageSize());
    return nullptr;
  }
  return p;
}

QZ_ZEROED_NO_COVERAGE_CALL void FreeLarge(void* p, size_t bytes, size_t writtenBytes) {
  if (OwnPages(bytes)) munmap(p, PageRounded(bytes) + PageSize());
  else if (!KeepBlock(p, bytes, writtenBytes)) std::free(p);
}

namespace {

// Copies bytes into a zeroed block page by page of the block, passing over the parts that hold only
// zeros: their pages stay untouched, so that the large tables a record keeps mostly empty (a model's
// motions with their 256 UV tracks each) take no pages in the grown block until they are written.
QZ_ZEROED_NO_COVERAGE_CALL void CopyIntoZeroed(void* to, const void* from, size_t bytes) {
  char* out = static_cast<char*>(to);
  const char* in = static_cast<const char*>(from);
  if (bytes < 2 * sizeof kZeroPage) {
    std::memcpy(out, in, bytes);
    return;
  }
  for (size_t done = 0, n = 0; done < bytes; done += n) {
    n = InPage(out + done, bytes - done);
    if (std::memcmp(in + done, kZeroPage, n) != 0) std::memcpy(out + done, in + done, n);
  }
}

}  // namespace

void* Grow(void* old, size_t oldBytes, size_t usedBytes, size_t newBytes) {
  void* p = Allocate(newBytes);
  if (usedBytes > 0) CopyIntoZeroed(p, old, usedBytes);
  Free(old, oldBytes, usedBytes);
  return p;
}

#if defined(__SANITIZE_ADDRESS__)
int KeptBlockBucket(size_t bytes) { return KeptBlocks::Bucket(bytes); }
#endif

}  // namespace zeroed_memory

void AdviseLargePages(void* data, size_t bytes) {
  constexpr uintptr_t kBlock = uintptr_t{1} << 21;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kBlock - 1) & ~(kBlock - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kBlock - 1);
  if (data && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint: failure is harmless
}
