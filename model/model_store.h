// The model slots shared by the main thread and the loader thread.
#pragma once
#include <cstdint>

void MarkLoadedModelsReady();  // main loop: sets the ready byte of every slot whose load finished
void SweepModels();            // frees released slots when the load queue is empty
void DestroyAllModels();       // waits for the load queue, then frees every model under the lock
