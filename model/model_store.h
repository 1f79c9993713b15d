// The ModelStore: numbered model slots, each a Model3 with its ModelRuntime, shared by the main
// thread and the loader thread. Slots are allocated (reusing freed ones), marked for release and
// freed by a sweep once the load queue is empty.
#pragma once
#include <cstdint>

#include "model/model3.h"

struct ModelRuntime;

// -1 when all slots are taken. Changes the slot arrays under the LoaderLock.
int32_t AllocModelSlot(ModelPreallocRequest prealloc = ModelPreallocRequest::kNone);
Model3* ReleaseModelSlot(int32_t slot);   // marks the slot's model for release; null when empty
Model3* GetModel(int32_t slot);           // null outside the store or for an empty slot
ModelRuntime* GetModelRuntime(int32_t slot);
int32_t GetModelCount();                  // slot count, empty slots included
bool IsModelLoaded(int32_t slot);
bool IsModelActive(const Model3* model);  // in use, loaded, runtime sized and ready
void DestroyModel(Model3* model);         // waits for the load queue, frees under the lock; slot kept
bool SaveModelTexture(int32_t slot, int32_t textureIndex);

void MarkLoadedModelsReady();  // main loop: sets the ready byte of every slot whose load finished
void SweepModels();            // frees released slots when the load queue is empty
void DestroyAllModels();       // waits for the load queue, then frees every model under the lock

// The path a texture of the model would be saved to ("%s/%s" of the model's folder and the entry's
// file name), or false when the name has a folder part or "..", which would leave the model's folder.
bool BuildModelTextureSavePath(const Model3* model, int32_t textureIndex, char* path, size_t size);
