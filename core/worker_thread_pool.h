// A pool of eight background workers that measure how much busy work fits in each one-second
// frame-counting window. The player never starts one; building the pool initialises the
// LoaderLock before the loader thread exists.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win/win_types.h"

enum : int32_t { kWorkerIdle = 0, kWorkerRunning = 1, kWorkerStopping = 2, kWorkerEnded = 3 };

// The worker thread reads kind and state and writes its counts; the main thread writes kind and
// state and reads the counts.
struct WorkerThread {
  std::atomic<int16_t> kind{1};            // busy-loop iterations per unit of work
  std::atomic<int32_t> state{kWorkerIdle};
  HANDLE thread = nullptr;
  int32_t threadId = 0;
  int16_t index = 0;                       // the worker's number in the log lines
  std::atomic<int32_t> count{0};           // units of work in the current window
  std::atomic<int32_t> lastCount{0};       // units of work in the previous window
  std::atomic<int32_t> lastFrame{0};       // the frame counter seen last
};

// A Linux thread cannot be frozen from outside, so suspension is a count that every running worker
// checks at the top of its loop and parks on while it is above 0.
struct WorkerThreadPool {
  std::vector<WorkerThread*> workers;
  std::mutex parkLock;
  std::condition_variable parkSignal;
  std::atomic<int32_t> suspendCount{0};    // changed under parkLock, read at every pass
  std::atomic<int32_t> parkedCount{0};     // workers parked now
};

void CreateWorkerThreadPool();   // LoaderLock, then eight idle workers
// Stops every worker, then frees the pool; finalStates (WorkerCount() entries) receives each
// worker's state once it was stopped.
void DestroyWorkerThreadPool(int32_t* finalStates = nullptr);
WorkerThreadPool* GetWorkerPool();
int32_t WorkerCount();
WorkerThread* GetWorker(int32_t i);
void SetWorkerKind(int32_t i, int16_t kind);
void StartWorker(WorkerThread* worker, int16_t index);  // the thread works on this record
void StopWorker(WorkerThread* worker);                  // also releases a parked worker
void ResumeAllWorkers();                                // lowers the suspension count
void SuspendAllWorkers();                               // raises it
int32_t ParkedWorkerCount();
