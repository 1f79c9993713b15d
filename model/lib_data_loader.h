// The background thread that loads queued model files.
#pragma once

void StartLoader();     // constructs the loader and starts its thread; the LoaderLock must exist
void ShutdownLoader();  // waits until the queue is empty, stops the thread and waits for it
