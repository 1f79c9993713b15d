/*
 * Loads model files on a background thread, with synchronous loads built on top. A request takes a
 * model slot, is copied into the shared queue under loaderLock and stays at its front until the
 * loader thread has run it, so a queue size of 0 means nothing is waiting or running. State and
 * queue size are also read without the lock, as atomics. A synchronous load queues the same way,
 * then dispatches window messages until its slot is settled. ShutdownLoader drains the queue
 * first, because StopLoaderThread does nothing while requests remain.
 */
#include "model/lib_data_loader.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "model/model_file.h"
#include "model/model_store.h"
#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "platform/win/messages.h"
#include "platform/win/threads.h"

namespace {

// Counts nested waits: a message dispatched by one wait can start another.
int g_pumpDepth = 0;  // main thread only
void (*g_afterLoads)() = nullptr;  // main thread only
bool g_loadsRefused = false;       // main thread only
std::atomic<void (*)()> g_requestHook{nullptr};

LibDataLoader& Loader() { return g_engineScene.loader; }

// Acquire pairs with the release in StoreState, so a thread that sees a new state also sees what
// was written before it.
int32_t LoadState() { return std::atomic_ref<int32_t>(Loader().state).load(std::memory_order_acquire); }
void StoreState(int32_t state) { std::atomic_ref<int32_t>(Loader().state).store(state, std::memory_order_release); }

// Callers hold loaderLock, so the published size matches the queue; readers need no lock.
void PublishQueueSize() {
  std::atomic_ref<int32_t>(Loader().queueSize).store(static_cast<int32_t>(Loader().queue.size()), std::memory_order_release);
}

// A null file leaves the path empty; otherwise "data" and "a.x" give "data\a.x". Text too long for
// its field is cut and stays terminated.
void BuildRequest(LoadRequest* request, int32_t slot, const char* folder, const char* file) {
  std::memset(request, 0, sizeof *request);
  request->slot = slot;
  std::snprintf(request->folder, sizeof request->folder, "%s", folder ? folder : "");
  if (file) {
    std::snprintf(request->file, sizeof request->file, "%s", file);
    std::snprintf(request->path, sizeof request->path, "%s\\%s", request->folder, request->file);
  }
}

void LoaderThreadLoop() {
  CRITICAL_SECTION* lock = &g_engineMain.loaderLock;
  while (LoadState() == kLoaderRunning) {
    if (GetLoadQueueSize() > 0) {
      LoadRequest request;
      {
        CriticalSectionLock held(lock);
        // Copied, since a push_back during the unlocked load may move the queue's storage.
        request = Loader().queue.front();
      }
      if (void (*hook)() = g_requestHook.load()) hook();
      RunLoadRequest(request.slot, request.folder, request.file);
      {
        CriticalSectionLock held(lock);
        // Removed only after the load: erasing earlier would let SweepReleasedModels see an empty
        // queue and free slots while a model is still loading.
        Loader().queue.erase(Loader().queue.begin());
        PublishQueueSize();
      }
      // Wakes a synchronous wait that sleeps in GetMessage while the window is inactive.
      PostMessageA(nullptr, WM_NULL, 0, 0);
    }
    Sleep(1);
  }
}

DWORD LoaderThreadProc(LPVOID) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  LoaderThreadLoop();
  return 0;
}

}  // namespace

bool IsLoaderRunning() { return LoadState() == kLoaderRunning; }

bool StartLoaderThread() {
  LibDataLoader& loader = Loader();
  if (loader.thread) {
    Log("*** エラー *** 既にHANDLE作成済み");
    return false;
  }
  // Running before the thread exists, so its loop does not end at once.
  StoreState(kLoaderRunning);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, LoaderThreadProc, nullptr, 0, &id);
  if (!thread) {
    // Leaving the running state makes RequestModelLoad load on the calling thread instead of
    // queueing.
    StoreState(kLoaderBuilt);
    Log("*** エラー *** スレッド作成");
    return false;
  }
  loader.thread = thread;
  loader.threadId = id;
  return true;
}

void StartLoader() {
  LibDataLoader& loader = Loader();
  {
    CriticalSectionLock held(&g_engineMain.loaderLock);
    loader.queue.clear();
    loader.queue.reserve(64);
    g_loadsRefused = false;
    PublishQueueSize();
  }
  // With a live thread the state must stay as it is: storing another value would end its loop.
  if (!loader.thread) StoreState(kLoaderBuilt);
  StartLoaderThread();
}

void StopLoaderThread() {
  LibDataLoader& loader = Loader();
  if (LoadState() == kLoaderEnded || GetLoadQueueSize() != 0) return;
  if (!loader.thread) return;  // never started: nothing to wait for
  Log("LibDataLoader 終了待ち");
  // The loop tests the state once per pass, so the thread leaves after its current pass and the
  // wait below can return.
  StoreState(kLoaderStopping);
  WaitForSingleObject(loader.thread, INFINITE);
  CloseHandle(loader.thread);
  loader.thread = nullptr;
  Log("LibDataLoader 終了");
  StoreState(kLoaderEnded);
}

void ShutdownLoader() {
  WaitForEmptyLoadQueue();
  StopLoaderThread();
  CriticalSectionLock held(&g_engineMain.loaderLock);
  // Swapping with an empty vector also frees the storage, which clear() would keep.
  std::vector<LoadRequest>().swap(Loader().queue);
  PublishQueueSize();
}

int32_t GetLoadQueueSize() {
  return std::atomic_ref<int32_t>(Loader().queueSize).load(std::memory_order_acquire);
}

void WaitForEmptyLoadQueue() {
  while (GetLoadQueueSize() > 0 && IsLoaderRunning()) Sleep(1);
}

// On false the slot still belongs to the caller, which has to release it.
bool EnqueueLoadRequest(int32_t slot, const char* folder, const char* file) {
  LoadRequest request;
  BuildRequest(&request, slot, folder, file);
  if (!FileHelper::FileExists(request.path)) return false;
  CriticalSectionLock held(&g_engineMain.loaderLock);
  Loader().queue.push_back(request);
  PublishQueueSize();
  return true;
}

// With a running loader the slot comes back before its model is loaded; WaitModelLoaded waits for
// it.
int32_t RequestModelLoad(const char* folder, const char* file) {
  int32_t slot = AllocModelSlot();
  if (slot < 0) return -1;
  if (!IsLoaderRunning()) {
    // Without a loader thread nothing would ever run the queue: load on this thread instead.
    LoadRequest request;
    BuildRequest(&request, slot, folder, file);
    if (!FileHelper::FileExists(request.path)) {
      ReleaseModelSlot(slot);
      return -1;
    }
    RunLoadRequest(slot, request.folder, request.file);
    return slot;
  }
  if (!EnqueueLoadRequest(slot, folder, file)) {
    ReleaseModelSlot(slot);
    return -1;
  }
  return slot;
}

int32_t RunLoadRequest(int32_t slot, const char* folder, const char* file) {
  Model3* model = GetModel(slot);
  if (model) {
    CopyModelText(model->folder, sizeof model->folder, folder);
    CopyModelText(model->file, sizeof model->file, file);
    std::snprintf(model->path, sizeof model->path, "%s\\%s", model->folder, model->file);
  }
  char path[512];
  std::snprintf(path, sizeof path, "%s\\%s", folder ? folder : "", file ? file : "");
  return LoadModelFile(slot, path);
}

bool IsSynchronousLoadPumping() { return g_pumpDepth > 0; }

void RunWhenSynchronousLoadsEnd(void (*action)()) {
  if (g_pumpDepth == 0) {
    action();
    return;
  }
  // The first action registered during a wait is kept; later ones are dropped.
  if (!g_afterLoads) g_afterLoads = action;
}

bool AreSynchronousLoadsRefused() { return g_loadsRefused; }
void ClearSynchronousLoadRefusal() { g_loadsRefused = false; }

void SetLoaderRequestHook(void (*hook)()) { g_requestHook.store(hook); }

void WaitModelLoaded(int32_t slot) {
  if (slot == -1) return;
  auto finished = [slot] {
    Model3* model = GetModel(slot);
    // A slot without a model or marked for release also counts as finished, or the wait would not
    // end.
    return !model || model->release.Load() || IsModelLoaded(slot);
  };
  ++g_pumpDepth;
  MSG msg{};
  for (;;) {
    // Active: take a message without waiting. Inactive: wait for one; the loader posts a message
    // when it finishes a request, so the wait also wakes when the load is done.
    const bool active = IsAppActive();
    bool got;
    if (active) {
      got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
    } else {
      if (finished()) break;  // never block for a message once there is nothing left to wait for
      GetMessageA(&msg, nullptr, 0, 0);
      got = true;
    }
    if (got) {
      if (msg.message == WM_QUIT) {
        // The quit belongs to the main loop: give it back and stop waiting.
        PostQuitMessage(static_cast<int>(msg.wParam));
        // The load may still be running when the wait ends this way.
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      // While active, pending messages are drained before the load is tested again, without
      // sleeping between them.
      if (active) continue;
    }
    if (finished()) break;
    if (active) Sleep(1);
  }
  --g_pumpDepth;
  if (g_pumpDepth == 0 && g_afterLoads) {
    WaitForEmptyLoadQueue();  // the request the loader may still be finishing
    void (*action)() = g_afterLoads;
    // Cleared before the call, so the action runs once even if it starts another wait.
    g_afterLoads = nullptr;
    // Set before the action, so callers still unwinding from a load, or loads the action triggers,
    // get -1 from LoadModelFromFolder.
    g_loadsRefused = true;
    action();
  }
}

namespace {
// Turns a slot whose model is gone or marked for release into -1.
int32_t WaitResult(int32_t slot) {
  if (slot == -1) return -1;
  Model3* model = GetModel(slot);
  if (!model || model->release.Load()) return -1;
  return slot;
}
}  // namespace

int32_t LoadModelFromFolder(const char* folder, const char* file) {
  if (g_loadsRefused) return -1;
  int32_t slot = RequestModelLoad(folder, file);
  WaitModelLoaded(slot);
  return WaitResult(slot);
}

int32_t LoadModelSync(const char* file) {
  char folder[256] = "";
  GetCurrentDirectoryA(sizeof folder, folder);
  return LoadModelFromFolder(folder, file);
}

void SweepReleasedModels() {
  if (GetModelCount() == 0) return;  // nothing to sweep (and nothing to take the lock for)
  CriticalSectionLock held(&g_engineMain.loaderLock);
  // Tested under the lock that EnqueueLoadRequest also takes, so no request can slip in between
  // the test and the sweep.
  if (GetLoadQueueSize() == 0) SweepReleasedModelSlots();
}

// Windows counts suspensions: each successful suspend needs its own resume before the thread runs
// again.
bool SuspendLoaderThread() { return Loader().thread && SuspendThread(Loader().thread) != static_cast<DWORD>(-1); }
bool ResumeLoaderThread() { return Loader().thread && ResumeThread(Loader().thread) != static_cast<DWORD>(-1); }
