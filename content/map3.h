// 3D maps (Map3): a main model, placed models, the scene objects that show them, looping effect
// placements and stored-only data. Maps live in the Map3Store of the scene record, addressed by
// slot; a free slot is null. Main thread only; FreeAllMap3 coordinates with the loader thread.
// The file: magic "MAP" (not checked), int32 version, then the body of versions 2002000, 2002010,
// 2020000, 2020100 or 2021000 (written: 2021000).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "model/chara_object.h"

struct Model3;

constexpr int32_t kMap3CurrentVersion = 2021000;
constexpr int32_t kMap3TextSize = 256;        // every text field, terminator included
constexpr int32_t kMap3FixedTableSize = 100;  // entries of each fixed table
constexpr int32_t kMap3ModelFileCount = 10;   // entries of the model file table

// One 256-byte name of a name list: a terminated text; the bytes after the terminator are not
// cleared, since a map holds one or more names per placed object and the reader fills each in place.
struct Map3Name {
  Map3Name() { text[0] = '\0'; }
  char text[kMap3TextSize];
};

// Single-name blocks freed by name lists, kept at hand on their thread for the next lists (the
// allocator keeps only a few freed blocks of one size ready). Trivial, so that taking and giving
// back a block is a few instructions; the blocks are held by an array, never linked through
// themselves, so taking one does not wait for its memory. Set up by the thread's first kept block,
// freed at the thread's end (map3_names.cpp).
struct Map3SingleNames {
  static constexpr uint32_t kKept = 8192;  // 2 MB at most kept per thread
  void** blocks = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;  // 0 until set up, and again once the thread is ending
  bool closed = false;    // the thread is ending: blocks go back to the allocator
};
inline thread_local Map3SingleNames t_map3SingleNames;

// A name list, contiguous as a vector. Most placements hold no name or one, and a map may place
// thousands of objects: a list of one takes its storage from the single names kept at hand, so
// reading and freeing a map costs no allocator call per object.
class Map3NameList {
 public:
  Map3NameList() = default;
  explicit Map3NameList(size_t count) { resize(count); }
  Map3NameList(const Map3NameList& other);
  Map3NameList(Map3NameList&& other) noexcept { Swap(other); }
  Map3NameList& operator=(Map3NameList other) noexcept {
    Swap(other);
    return *this;
  }
  ~Map3NameList() { Release(names_, capacity_); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  Map3Name* data() { return names_; }
  const Map3Name* data() const { return names_; }
  Map3Name* begin() { return names_; }
  Map3Name* end() { return names_ + size_; }
  const Map3Name* begin() const { return names_; }
  const Map3Name* end() const { return names_ + size_; }
  Map3Name& operator[](size_t i) { return names_[i]; }
  const Map3Name& operator[](size_t i) const { return names_[i]; }

  void clear() { size_ = 0; }  // the storage is kept
  void reserve(size_t count) {
    if (count <= capacity_) return;
    if (count == 1 && TakeSingle()) return;
    Grow(count);
  }
  // A new empty name at the end.
  Map3Name& emplace_back() {
    if (size_ == capacity_) reserve(capacity_ ? capacity_ * 2 : 1);
    return *new (&names_[size_++]) Map3Name();
  }
  void push_back(const Map3Name& name) { emplace_back() = name; }
  void pop_back() { --size_; }
  void resize(size_t count) {
    reserve(count);
    while (size_ < count) emplace_back();
    size_ = count;
  }

 private:
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kKeepSingles = false;  // every block goes back, so ASan sees every use after free
#else
  static constexpr bool kKeepSingles = true;
#endif
  static constexpr uint32_t kPrefetchAhead = 16;

  // An empty list takes a kept single block; false when none is kept.
  bool TakeSingle() {
    Map3SingleNames& kept = t_map3SingleNames;
    if (!kKeepSingles || kept.count == 0) return false;
    names_ = static_cast<Map3Name*>(kept.blocks[--kept.count]);
    capacity_ = 1;
    // A list of one is mostly filled at once, and its block was last written long ago: the block
    // a few lists on is fetched while these are filled.
    if (kept.count >= kPrefetchAhead) __builtin_prefetch(kept.blocks[kept.count - kPrefetchAhead], 1);
    return true;
  }
  static void Release(Map3Name* names, size_t capacity) {
    if (!names) return;
    Map3SingleNames& kept = t_map3SingleNames;
    if (kKeepSingles && capacity == 1 && kept.count < kept.capacity) {
      kept.blocks[kept.count++] = names;
      return;
    }
    ReleaseSlow(names, capacity);
  }
  static void ReleaseSlow(Map3Name* names, size_t capacity);  // the allocator, or the first block kept
  void Grow(size_t capacity);
  void Swap(Map3NameList& other) noexcept {
    std::swap(names_, other.names_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  Map3Name* names_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct Map3ModelPlacement {
  char folder[kMap3TextSize] = {};    // relative to the data folder
  char file[kMap3TextSize] = {};
  int32_t value = 0;                  // stored only
  float firstTriple[3] = {0, 0, 0};   // stored only
  float secondTriple[3] = {5, 5, 5};  // stored only
  Map3NameList names;                 // stored only
  int32_t modelSlot = -1;             // the ModelStore slot loaded for it
};

struct Map3ObjectPlacement {
  int32_t placementIndex = 0;         // the model placement whose model it shows
  uint8_t visible = 1;
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};      // degrees
  float scale[3] = {1, 1, 1};
  Map3NameList names;                 // stored only
  int32_t charaIndex = -1;            // the CHARA_OBJECT created for it
};

struct Map3EffectPlacement {
  uint8_t enabled = 1;                // stored only: every placement is started
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};      // degrees
  float scale[3] = {1, 1, 1};         // stored only
  char folder[kMap3TextSize] = {};    // relative to the data folder
  char file[kMap3TextSize] = {};
  int32_t effectDataIndex = -1;       // the EffectData loaded for it
  int32_t effectInstanceIndex = -1;   // the EffectInstance started for it
};

// Stored only.
struct Map3Region {
  uint8_t flag = 1;
  float firstTriple[3] = {0, 0, 0};
  float secondTriple[3] = {10, 10, 10};
  char name[kMap3TextSize] = {};
  Map3NameList names;
};

struct Map3 {
  int32_t version = kMap3CurrentVersion;
  float bounds[6] = {-100, 0, -100, 100, 100, 100};  // minimum x, y, z, maximum x, y, z; stored only
  float firstTable[kMap3FixedTableSize][6] = {};     // stored only; the raw 32-bit values
  int32_t firstTableCount = 0;
  float secondTable[kMap3FixedTableSize][5] = {};    // stored only
  int32_t secondTableCount = 0;
  char secondModelFile[kMap3TextSize] = {};          // loaded into a slot the map keeps; placed nowhere
  int32_t modelFlags[kMap3ModelFileCount] = {};      // entry 0 with flag 1: the main model
  char modelFiles[kMap3ModelFileCount][kMap3TextSize] = {};
  std::vector<Map3ModelPlacement> modelPlacements;
  int32_t modelPlacementCount = 0;
  std::vector<Map3ObjectPlacement> objectPlacements;
  int32_t objectPlacementCount = 0;
  std::vector<Map3EffectPlacement> effectPlacements;  // the count is the size
  std::vector<Map3Region> regions;
  int32_t regionCount = 0;
  int32_t slotIndex = -1;
  uint8_t inUse = 0;
  uint8_t loaded = 0;
  char path[kMap3TextSize] = {};                     // the file loaded, "新規.Map3" when new
  CHARA_OBJECT* mainObject = nullptr;                // the main model's scene object
  int32_t mainObjectIndex = -1;
  Model3* mainModel = nullptr;
  int32_t mainModelSlot = -1;
  int32_t secondModelSlot = -1;
  float offset[3] = {0, 0, 0};                       // set by a map list
};

int32_t LoadMap3(const char* file);   // relative to the current folder; the slot, or -1 (the slot stays taken)
int32_t NewMap3Slot();                // the first free slot, else a new one; the record reset, in use 0
void ResetMap3(Map3* map);            // the new-map values; the slot index is kept
Map3* GetMap3(int32_t slot);          // null outside the store or for a free slot
int32_t Map3Count();                  // slots, free ones included
void FreeMap3(int32_t slot);          // its objects, models and effect instances released; the slot free
void FreeAllMap3();                   // waits for the load queue, then frees every map under the LoaderLock
bool WriteMap3File(Map3* map, const char* path);  // version 2021000; false when it cannot be written

// A whole file image (magic, version, body) into a reset record; what LoadMap3, the fuzz target
// and the benchmark share. The version is stored; one outside 2002000..2021000 or shorter than
// its 7 bytes reads no body and gives false, as does a refused body (a negative count). A body cut
// short or over a limit keeps what was read whole, with a log line, and gives true.
bool ReadMap3Image(Map3* map, const uint8_t* bytes, size_t size, const char* path);

// The effect instance at index was deleted and later ones moved down: effect placements holding
// an index above it lower it by one, one holding it lets it go (-1).
void Map3OnEffectInstanceDeleted(int32_t index);
