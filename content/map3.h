// 3D maps (Map3): a main model, placed models, the scene objects that show them, looping effect
// placements and stored-only data. Maps live in the Map3Store of the scene record, addressed by
// slot; a free slot is null. Main thread only; FreeAllMap3 coordinates with the loader thread.
// The file: magic "MAP" (not checked), int32 version, then the body of versions 2002000, 2002010,
// 2020000, 2020100 or 2021000 (written: 2021000).
#pragma once
#include <cstddef>
#include <cstdint>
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

// A name list, contiguous as a vector. Most placements hold no name or one, and a map may place
// thousands of objects: a list of one is held in the list itself, so reading and freeing a map
// costs no allocator call per object; longer lists live in a vector.
class Map3NameList {
 public:
  Map3NameList() = default;
  explicit Map3NameList(size_t count) { resize(count); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return more_.capacity() > 1 ? more_.capacity() : 1; }
  Map3Name* data() { return more_.empty() ? &first_ : more_.data(); }
  const Map3Name* data() const { return more_.empty() ? &first_ : more_.data(); }
  Map3Name* begin() { return data(); }
  Map3Name* end() { return data() + size_; }
  const Map3Name* begin() const { return data(); }
  const Map3Name* end() const { return data() + size_; }
  Map3Name& operator[](size_t i) { return data()[i]; }
  const Map3Name& operator[](size_t i) const { return data()[i]; }

  void clear() {  // the storage is kept
    size_ = 0;
    more_.clear();
  }
  void reserve(size_t count) {
    if (count > 1) more_.reserve(count);
  }
  // A new empty name at the end.
  Map3Name& emplace_back() {
    if (more_.empty() && size_ == 0) {
      first_.text[0] = '\0';
      size_ = 1;
      return first_;
    }
    if (more_.empty()) more_.push_back(first_);  // a second name: the list moves to the vector
    ++size_;
    return more_.emplace_back();
  }
  void push_back(const Map3Name& name) { emplace_back() = name; }
  void pop_back() {
    --size_;
    if (!more_.empty()) more_.pop_back();
  }
  void resize(size_t count) {
    reserve(count);
    while (size_ < count) emplace_back();
    while (size_ > count) pop_back();
  }

 private:
  // Empty vector: the list holds at most one name, in first_; otherwise every name is in more_.
  Map3Name first_;
  std::vector<Map3Name> more_;
  size_t size_ = 0;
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
  // Written out so that a new entry (vector::emplace_back value-initialises) takes only the values
  // below: an implicit constructor would first zero the whole record, its 256-byte name included.
  Map3ObjectPlacement() {}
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
