/*
 * Runs background threads that repeat a busy loop and count the passes that fit between two resets
 * of the frame counter. StartWorker marks a record running and hands it to a thread, which loops
 * until StopWorker changes the state and joins it. Suspension is cooperative: a worker tests the
 * shared count once per pass and waits on the signal, so changes that can end the wait are made
 * under the park lock.
 */
#include "core/worker_thread_pool.h"

#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/win/threads.h"

namespace {
WorkerThreadPool* g_pool = nullptr;

// Waits while the pool is suspended and the worker still runs.
void ParkWhileSuspended(WorkerThreadPool* pool, WorkerThread* worker) {
  // The first test keeps the common path free of the lock; the second is needed because the last
  // resume may come before the lock is taken.
  if (pool->suspendCount.load() == 0) return;
  std::unique_lock<std::mutex> lock(pool->parkLock);
  if (pool->suspendCount == 0) return;
  pool->parkedCount += 1;
  pool->parkSignal.wait(lock, [&] { return pool->suspendCount == 0 || worker->state.load() != kWorkerRunning; });
  pool->parkedCount -= 1;
}

// The thread's argument is the record it was started for (its index is only its number).
DWORD WorkerProcedure(LPVOID parameter) {
  WorkerThreadPool* pool = g_pool;
  if (!pool) return static_cast<DWORD>(-1);
  auto* worker = static_cast<WorkerThread*>(parameter);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  while (worker->state.load() == kWorkerRunning) {
    ParkWhileSuspended(pool, worker);
    if (worker->state.load() != kWorkerRunning) break;
    for (int16_t spin = 0, kind = worker->kind.load(); spin < kind; ++spin) asm volatile("");  // busy work the compiler keeps
    int32_t frames = g_frameRate.framesInWindow.load();
    // A frame count below the last one seen marks the reset: after 58 and 59, a 0 moves the total
    // to lastCount, and this pass is the first of the new window.
    if (frames >= worker->lastFrame.load()) {
      worker->count += 1;
      worker->lastFrame = frames;
    } else {  // a new one-second window has begun
      worker->lastCount = worker->count.load();
      worker->count = 1;
      worker->lastFrame = 0;
    }
  }
  return 0;
}
}  // namespace

void CreateWorkerThreadPool() {
  if (g_pool) return;
  InitializeCriticalSection(&g_engineMain.loaderLock);
  g_pool = new WorkerThreadPool();
  for (int i = 0; i < 8; ++i) g_pool->workers.push_back(new WorkerThread());
}

void DestroyWorkerThreadPool(int32_t* finalStates) {
  if (!g_pool) return;
  // Every thread is joined before a record is deleted, and g_pool stays set meanwhile because
  // StopWorker takes its lock.
  for (WorkerThread* worker : g_pool->workers) StopWorker(worker);
  for (size_t i = 0; i < g_pool->workers.size(); ++i) {
    if (finalStates) finalStates[i] = g_pool->workers[i]->state.load();
    delete g_pool->workers[i];
  }
  delete g_pool;
  g_pool = nullptr;
}

WorkerThreadPool* GetWorkerPool() { return g_pool; }
int32_t WorkerCount() { return g_pool ? static_cast<int32_t>(g_pool->workers.size()) : 0; }

WorkerThread* GetWorker(int32_t i) {
  if (!g_pool || i < 0 || i >= WorkerCount()) return nullptr;
  return g_pool->workers[static_cast<size_t>(i)];
}

void SetWorkerKind(int32_t i, int16_t kind) {
  if (WorkerThread* worker = GetWorker(i)) worker->kind = kind;
}

void StartWorker(WorkerThread* worker, int16_t index) {
  worker->index = index;
  Log("スレッド %d 開始", index);
  // Set before the thread exists, since WorkerProcedure leaves its loop on any state but running.
  worker->state = kWorkerRunning;
  if (worker->thread) {
    Log("*** ERROR *** 既にHANDLE作成済み");
    return;
  }
  DWORD id = 0;
  worker->thread = CreateThread(nullptr, 0, WorkerProcedure, worker, 0, &id);
  worker->threadId = static_cast<int32_t>(id);
  if (!worker->thread) Log("*** ERROR *** スレッド作成");
}

void StopWorker(WorkerThread* worker) {
  if (worker->state.load() == kWorkerEnded) return;
  Log("スレッド %d 終了待ち", worker->index);
  if (g_pool) {
    // Under the park lock, so that a worker about to park sees the new state.
    std::lock_guard<std::mutex> lock(g_pool->parkLock);
    worker->state = kWorkerStopping;
    g_pool->parkSignal.notify_all();
  } else {
    worker->state = kWorkerStopping;
  }
  // A worker that was never started has no handle and goes to ended without a wait.
  if (worker->thread) {
    WaitForSingleObject(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    worker->thread = nullptr;
  }
  Log("スレッド %d 終了", worker->index);
  worker->state = kWorkerEnded;
}

void ResumeAllWorkers() {
  if (!g_pool) return;
  std::lock_guard<std::mutex> lock(g_pool->parkLock);
  // Suspensions nest: after two, the first resume leaves 1 and wakes no one, and the second
  // reaches 0. A surplus resume leaves the count at 0.
  if (g_pool->suspendCount > 0) g_pool->suspendCount -= 1;
  if (g_pool->suspendCount == 0) g_pool->parkSignal.notify_all();
}

// Returns without waiting for the workers to park; ParkedWorkerCount tells how many have.
void SuspendAllWorkers() {
  if (!g_pool) return;
  std::lock_guard<std::mutex> lock(g_pool->parkLock);
  g_pool->suspendCount += 1;
}

int32_t ParkedWorkerCount() { return g_pool ? g_pool->parkedCount.load() : 0; }
