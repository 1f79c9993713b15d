#include "core/worker_thread_pool.h"

#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/win/threads.h"

namespace {
WorkerThreadPool* g_pool = nullptr;

DWORD WorkerProcedure(LPVOID parameter) {
  if (!g_pool) return static_cast<DWORD>(-1);
  auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(parameter));
  WorkerThread* worker = GetWorker(index);
  if (!worker) return static_cast<DWORD>(-1);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  while (worker->state.load() == kWorkerRunning) {
    for (int16_t spin = 0; spin < worker->kind; ++spin) asm volatile("");  // busy work the compiler keeps
    int32_t frames = g_frameRate.framesInWindow;
    if (frames >= worker->lastFrame) {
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

void DestroyWorkerThreadPool() {
  if (!g_pool) return;
  for (WorkerThread* worker : g_pool->workers) StopWorker(worker);
  for (WorkerThread* worker : g_pool->workers) delete worker;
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
  worker->state = kWorkerRunning;
  if (worker->thread) {
    Log("*** ERROR *** 既にHANDLE作成済み");
    return;
  }
  DWORD id = 0;
  worker->thread = CreateThread(nullptr, 0, WorkerProcedure, reinterpret_cast<LPVOID>(static_cast<intptr_t>(index)), 0, &id);
  worker->threadId = static_cast<int32_t>(id);
  if (!worker->thread) Log("*** ERROR *** スレッド作成");
}

void StopWorker(WorkerThread* worker) {
  if (worker->state.load() == kWorkerEnded) return;
  Log("スレッド %d 終了待ち", worker->index);
  worker->state = kWorkerStopping;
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
  for (WorkerThread* worker : g_pool->workers)
    if (worker->thread) ResumeThread(worker->thread);
}

void SuspendAllWorkers() {
  if (!g_pool) return;
  for (WorkerThread* worker : g_pool->workers)
    if (worker->thread) SuspendThread(worker->thread);
}
