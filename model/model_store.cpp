#include "model/model_store.h"

// The store holds no slots until models can be loaded.
void MarkLoadedModelsReady() {}
void SweepModels() {}
void DestroyAllModels() {}
