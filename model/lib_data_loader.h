// The LibDataLoader: a background thread that loads queued model files into their slots, and the
// synchronous loads that queue a request and pump window messages until it has finished.
// The queue, the slot sweep and every freeing of models are guarded by the LoaderLock.
#pragma once
#include <cstdint>

void StartLoader();     // empties the queue and starts the thread; the LoaderLock must exist
void ShutdownLoader();  // waits until the queue is empty, stops the thread and waits for it
bool StartLoaderThread();
void StopLoaderThread();  // returns at once when the thread has ended or requests are queued
bool IsLoaderRunning();

bool EnqueueLoadRequest(int32_t slot, const char* folder, const char* file);
int32_t RequestModelLoad(const char* folder, const char* file);  // the slot, or -1
void WaitModelLoaded(int32_t slot);
int32_t LoadModelFromFolder(const char* folder, const char* file);  // the slot, or -1
int32_t LoadModelSync(const char* file);  // from the current folder; the slot, or -1
int32_t RunLoadRequest(int32_t slot, const char* folder, const char* file);

int32_t GetLoadQueueSize();   // a snapshot, read without the lock; 0 means nothing queued or running
void WaitForEmptyLoadQueue(); // 1 ms sleeps; returns at once when no loader thread runs
void SweepReleasedModels();   // per update step: frees released slots when the queue is empty
void SweepReleasedModelSlots();  // the freeing itself; the caller holds the lock and saw an empty queue

// True while a synchronous load pumps window messages. Menu commands must be dropped meanwhile,
// or a command could start another load inside the one that is waiting.
bool IsSynchronousLoadPumping();
// Runs the action once the outermost synchronous wait has ended and the loader holds no request
// (the window's close, which releases the device the loader may be creating textures on). From
// then on synchronous loads give -1 at once, so a movie load that is under way ends quickly.
void RunWhenSynchronousLoadsEnd(void (*action)());
bool AreSynchronousLoadsRefused();
void ClearSynchronousLoadRefusal();  // a new start (StartLoader does it too)

// Tests: called on the loader thread before each request it runs.
void SetLoaderRequestHook(void (*hook)());

bool SuspendLoaderThread();
bool ResumeLoaderThread();
