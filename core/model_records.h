// The model subsystem's parts of the engine's scene record: the model store, the loader with its
// queue, and the scene-object store. Plain data; the operations live beside each subject.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win/handle.h"

struct Model3;
struct ModelRuntime;
struct CharaTransform;
namespace QZ_Lib {
struct CHARA_OBJECT;
}

constexpr int32_t kModelStoreSlots = 1024;

// Two parallel slot arrays with room for every slot, so that appending never moves them while the
// loader thread reaches its slot by index. The counts change only under the LoaderLock and are
// published with release ordering.
struct ModelStore {
  Model3* models[kModelStoreSlots] = {};
  ModelRuntime* runtimes[kModelStoreSlots] = {};
  int32_t modelCount = 0;    // the slot count
  int32_t runtimeCount = 0;
};

struct LoadRequest {
  int32_t slot;
  char folder[256];
  char file[256];
  char path[512];
};

// LoaderState.
enum : int32_t { kLoaderBuilt = 0, kLoaderRunning = 1, kLoaderStopping = 2, kLoaderEnded = 3 };

struct LibDataLoader {
  std::vector<LoadRequest> queue;  // oldest first; changed only under the LoaderLock
  int32_t queueSize = 0;           // mirror of the queue length, read without the lock
  int32_t state = kLoaderBuilt;    // read and written atomically
  HANDLE thread = nullptr;
  DWORD threadId = 0;
};

struct CharaStore {
  std::vector<QZ_Lib::CHARA_OBJECT*> objects;
  std::vector<CharaTransform*> transforms;
  std::vector<QZ_Lib::CHARA_OBJECT*> detached;  // forgotten by Chara_ClearStore, freed at shutdown
};
