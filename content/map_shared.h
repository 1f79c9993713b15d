// What the Map3 and MapData loaders share: their slot stores, the file header and the name lists
// of their little-endian images.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "content/map3.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"

constexpr size_t kMap3HeaderBytes = 7;  // 3 bytes of magic and the int32 version

bool IsReadMap3Version(int32_t version);                       // 2002000..2021000: the range a body is read in
std::vector<uint8_t> BuildMap3Image(const Map3& map);          // the 2021000 file image
// A name list (an int32 count and that many texts); false when it was refused (a negative count,
// *refused set) or did not end inside the file. Never reserves more than the bytes left can fill.
bool ReadNameList(ByteCursor& in, Map3NameList* names, bool* refused);
// Reads the whole file and its header's version. False when it cannot be opened (logged) or its
// version is below oldest (a header cut short included) or above newest (each with the format's
// message box).
bool ReadVersionedFile(const char* name, const char* format, int32_t oldest, int32_t newest,
                       std::vector<uint8_t>* bytes, int32_t* version);

// A store of records by slot, a null entry free: the first free slot gets a new record, reset.
template <typename Record, typename Reset>
int32_t NewStoreSlot(std::vector<Record*>& store, Reset reset) {
  size_t slot = 0;
  while (slot < store.size() && store[slot]) ++slot;
  if (slot == store.size()) store.push_back(nullptr);
  Record* record = new Record();
  record->slotIndex = static_cast<int32_t>(slot);
  reset(record);
  store[slot] = record;
  return static_cast<int32_t>(slot);
}
template <typename Record>
Record* GetStoreSlot(const std::vector<Record*>& store, int32_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= store.size()) return nullptr;
  return store[static_cast<size_t>(slot)];
}
// Frees every record through free(slot) (which skips records not in use), then deletes what is
// left and releases the store's storage.
template <typename Record, typename Free>
void FreeStore(std::vector<Record*>& store, Free free) {
  for (size_t slot = 0; slot < store.size(); ++slot) {
    free(static_cast<int32_t>(slot));
    delete store[slot];  // a slot whose load failed holds an empty record
    store[slot] = nullptr;
  }
  std::vector<Record*>().swap(store);
}

// A name list as an int32 count and that many texts.
inline void PutNames(ByteWriter& w, const Map3NameList& names) {
  w.Put(static_cast<int32_t>(names.size()));
  for (const Map3Name& name : names) w.Text(name.text, sizeof name.text);
}
