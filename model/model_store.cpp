/*
 * Hands out model slots, looks up the record and runtime in a slot, and frees them again.
 * AllocModelSlot fills an empty slot or appends one; ReleaseModelSlot merely marks a model, and
 * SweepReleasedModelSlots later frees the record and leaves the slot empty for reuse. A model
 * counts as active once it is loaded and MarkLoadedModelsReady has set its runtime's ready byte.
 * The counts are published atomically for lookups without the lock, while allocation and teardown
 * hold loaderLock.
 */
#include "model/model_store.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/engine_records.h"
#include "core/log.h"
#include "model/lib_data_loader.h"
#include "model/mesh_builders.h"
#include "model/model_runtime.h"
#include "platform/win/threads.h"

namespace {

ModelStore& Store() { return g_engineScene.modelStore; }

// atomic_ref gives atomic access to a plain field and needs a non-const object, hence the cast;
// nothing is written. The acquire pairs with the release in PublishCount: whoever sees count n
// also sees the pointers stored below n.
int32_t LoadCount(const int32_t& count) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(count)).load(std::memory_order_acquire);
}

void PublishCount(int32_t& count, int32_t value) {
  std::atomic_ref<int32_t>(count).store(value, std::memory_order_release);
}

}  // namespace

int32_t GetModelCount() { return LoadCount(Store().modelCount); }

// Null for a slot out of range and also for a slot inside the range whose model was swept.
Model3* GetModel(int32_t slot) {
  if (slot < 0 || slot >= GetModelCount()) return nullptr;
  return Store().models[slot];
}

ModelRuntime* GetModelRuntime(int32_t slot) {
  if (slot < 0 || slot >= LoadCount(Store().runtimeCount)) return nullptr;
  return Store().runtimes[slot];
}

// Returns the slot index, or -1 when the store is full. The first empty slot is taken before a new
// one is appended.
int32_t AllocModelSlot(ModelPreallocRequest prealloc) {
  CriticalSectionLock lock(&g_engineMain.loaderLock);
  ModelStore& store = Store();
  const int32_t count = store.modelCount;
  for (int32_t i = 0; i < count; ++i) {
    Model3* existing = store.models[i];
    if (existing && (existing->inUse.Load() || existing->release.Load())) continue;
    // An empty slot: its record was freed by the sweep (a record is never out of use while it exists).
    Model3* model = NewModelRecord(prealloc);
    model->slotIndex = i;
    store.models[i] = model;
    ModelRuntime* runtime = store.runtimes[i];
    // The runtime normally outlives the swept model and is reused; it is null after
    // DeleteSlotRuntime.
    if (!runtime) {
      runtime = new ModelRuntime{};
      InitModelRuntime(runtime, i);
      store.runtimes[i] = runtime;
    }
    // Clears the arrays without releasing, which relies on the sweep having released the buffers
    // and textures already.
    ResetModelRuntime(runtime);
    SizeModelRuntime(runtime);
    return i;
  }
  if (count >= kModelStoreSlots) {
    Log("*** ERROR *** モデルのスロットが %d 個を超えました。", kModelStoreSlots);
    return -1;
  }
  Model3* model = NewModelRecord(prealloc);
  model->slotIndex = count;
  store.models[count] = model;
  // Published after the pointer is stored, and before SizeModelRuntime, which finds the model
  // through GetModel and would return without sizing if the count did not yet cover this slot.
  PublishCount(store.modelCount, count + 1);
  ModelRuntime* runtime = new ModelRuntime{};
  InitModelRuntime(runtime, count);
  store.runtimes[count] = runtime;
  // Until this store GetModelRuntime gives null for the new slot although GetModel already finds
  // the model, so callers must test both.
  PublishCount(store.runtimeCount, count + 1);
  SizeModelRuntime(runtime);
  return count;
}

// Frees nothing: the record stays valid until the sweep, and the returned pointer must not be kept
// beyond it.
Model3* ReleaseModelSlot(int32_t slot) {
  Model3* model = GetModel(slot);
  if (!model) return nullptr;
  model->release.Store(1);
  return model;
}

bool IsModelLoaded(int32_t slot) {
  Model3* model = GetModel(slot);
  return model && model->loaded.Load() && model->inUse.Load();
}

bool IsModelActive(const Model3* model) {
  // The loaded byte first: once it is seen, everything the loading thread wrote is visible.
  if (!model || !model->loaded.Load() || !model->inUse.Load()) return false;
  ModelRuntime* runtime = GetModelRuntime(model->slotIndex);
  return runtime && runtime->sized && runtime->ready;
}

// Deletes the record once the load queue has drained. The store still holds the pointer
// afterwards, so the caller must set that entry to null.
void DestroyModel(Model3* model) {
  if (!model) return;
  WaitForEmptyLoadQueue();
  CriticalSectionLock lock(&g_engineMain.loaderLock);
  delete model;  // every array the record holds is owned by it
}

// Moves loaded models on to ready. The loaded byte is read before sized because the loading thread
// writes sized first.
void MarkLoadedModelsReady() {
  const int32_t count = GetModelCount();
  for (int32_t i = 0; i < count; ++i) {
    Model3* model = Store().models[i];
    if (!model || !model->loaded.Load()) continue;
    ModelRuntime* runtime = GetModelRuntime(i);
    if (runtime && runtime->sized && !runtime->ready) runtime->ready = 1;
  }
}

void SweepModels() { SweepReleasedModels(); }

void SweepReleasedModelSlots() {
  ModelStore& store = Store();
  for (int32_t i = 0; i < store.modelCount; ++i) {
    Model3* model = store.models[i];
    if (!model || !model->inUse.Load() || model->release.Load() != 1) continue;
    ReleaseSlotRenderResources(i);
    // Releases the GPU objects but keeps the runtime itself for the next model in this slot.
    if (store.runtimes[i]) ReleaseModelRuntime(store.runtimes[i]);
    DestroyModel(model);
    // Marks the slot as empty for AllocModelSlot. modelCount is not lowered, so the indices of the
    // other models stay valid.
    store.models[i] = nullptr;
  }
}

// Empties the store: records first, then runtimes, which have their own count. Both counts end at
// 0, so the next allocation appends at slot 0 again.
void DestroyAllModels() {
  WaitForEmptyLoadQueue();
  CriticalSectionLock lock(&g_engineMain.loaderLock);
  ModelStore& store = Store();
  for (int32_t i = 0; i < store.modelCount; ++i) {
    if (store.models[i]) DestroyModel(store.models[i]);
    store.models[i] = nullptr;
  }
  PublishCount(store.modelCount, 0);
  for (int32_t i = 0; i < store.runtimeCount; ++i) {
    ReleaseSlotRenderResources(i);
    if (ModelRuntime* runtime = store.runtimes[i]) {
      DestroyModelRuntime(runtime);
      delete runtime;
    }
    store.runtimes[i] = nullptr;
  }
  PublishCount(store.runtimeCount, 0);
}

// The runtime count stays as it is, and the null entry is filled again when AllocModelSlot reuses
// the slot.
void DeleteSlotRuntime(int32_t slot) {
  CriticalSectionLock lock(&g_engineMain.loaderLock);
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!runtime) return;
  DestroyModelRuntime(runtime);
  delete runtime;
  Store().runtimes[slot] = nullptr;
}

// Builds folder/name and returns false unless the name is a single plain file name that fits. The
// index must lie inside both textureCount and the array.
bool BuildModelTextureSavePath(const Model3* model, int32_t textureIndex, char* path, size_t size) {
  if (!model || textureIndex < 0 || textureIndex >= model->textureCount ||
      static_cast<size_t>(textureIndex) >= model->textures.size())
    return false;
  const char* name = model->textures[textureIndex].file;
  // Any two dots in a row are refused, so a name like a..b.bmp fails as well.
  if (name[0] == '\0' || std::strstr(name, "..")) return false;
  // Separators by character, not by byte: the trail byte of a double-byte character may be 0x5C.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
    // Lead byte ranges of Shift-JIS. For the bytes 0x95 0x5C the lead byte matches and the 0x5C
    // after it is skipped, so it is not taken for a backslash.
    if ((*c >= 0x81 && *c <= 0x9F) || (*c >= 0xE0 && *c <= 0xFC)) {
      // A lead byte at the very end has no trail byte; skipping one would step over the terminator
      // and read past the name.
      if (c[1] == '\0') break;
      ++c;
      continue;
    }
    // The colon is refused along with the separators, since it would introduce a drive or a stream
    // name.
    if (*c == '\\' || *c == '/' || *c == ':') return false;
  }
  const int written = std::snprintf(path, size, "%s/%s", model->folder, name);
  // snprintf returns the length the full path needs, so a result of size or more means it was cut:
  // 512 characters do not fit a 512-byte buffer because of the terminator.
  return written > 0 && static_cast<size_t>(written) < size;
}

bool SaveModelTexture(int32_t slot, int32_t textureIndex) {
  char path[512];
  Model3* model = GetModel(slot);
  if (!BuildModelTextureSavePath(model, textureIndex, path, sizeof path)) {
    // An empty slot fails silently; the message is for a model whose texture index or name was
    // refused.
    if (model) Log("*** ERROR *** テクスチャの保存先がモデルのフォルダの外です。");
    return false;
  }
  ModelRuntime* runtime = GetModelRuntime(slot);
  // The runtime's list can be shorter than the model's textureCount, and a listed texture may not
  // be loaded, so both are checked.
  if (!runtime || static_cast<size_t>(textureIndex) >= runtime->textures.size() || !runtime->textures[textureIndex])
    return false;
  // No BMP writer for textures exists yet.
  Log("*** ERROR *** %s を保存できませんでした。", path);
  return false;
}
