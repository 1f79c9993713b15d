// A pool of eight background workers that measure how much busy work fits in each one-second
// frame-counting window. The player never starts one; building the pool initialises the
// LoaderLock before the loader thread exists.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win/win_types.h"

enum : int32_t { kWorkerIdle = 0, kWorkerRunning = 1, kWorkerStopping = 2, kWorkerEnded = 3 };

struct WorkerThread {
  int16_t kind = 1;                        // busy-loop iterations per unit of work
  std::atomic<int32_t> state{kWorkerIdle};
  HANDLE thread = nullptr;
  int32_t threadId = 0;
  int16_t index = 0;
  std::atomic<int32_t> count{0};
  std::atomic<int32_t> lastCount{0};
  int32_t lastFrame = 0;
};

struct WorkerThreadPool {
  std::vector<WorkerThread*> workers;
};

void CreateWorkerThreadPool();   // LoaderLock, then eight idle workers
void DestroyWorkerThreadPool();  // stops every worker, then frees the pool
WorkerThreadPool* GetWorkerPool();
int32_t WorkerCount();
WorkerThread* GetWorker(int32_t i);
void SetWorkerKind(int32_t i, int16_t kind);
void StartWorker(WorkerThread* worker, int16_t index);
void StopWorker(WorkerThread* worker);
void ResumeAllWorkers();
void SuspendAllWorkers();
