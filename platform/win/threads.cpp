/*
 * Carries the Windows thread and lock calls on std::thread and std::recursive_mutex. CreateThread
 * returns a ThreadObject and shares its ThreadState with the new thread, which publishes its id,
 * exit code and end there; the wait, priority and exit-code calls work on that state. A critical
 * section lives in its owner's storage and must be initialised before it is entered. Suspend and
 * resume report failure.
 */
#include "platform/win/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  // A second initialisation does nothing, since building a new mutex over a live one would lose a
  // lock already held.
  if (!section || section->initialised) return;
  new (section->storage) std::recursive_mutex();
  section->initialised = true;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (!section || !section->initialised) return;
  section->mutex().~recursive_mutex();
  section->initialised = false;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  if (!section->initialised) {
    // Using a lock outside its lifetime is a programming error that must not pass silently.
    std::fputs("EnterCriticalSection on a section that is not initialised\n", stderr);
    std::abort();
  }
  section->mutex().lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex().unlock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) { return section->mutex().try_lock() ? TRUE : FALSE; }

namespace {

// Shared between the thread object and the running thread, so either may end first.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
  DWORD exit_code = STILL_ACTIVE;
  std::atomic<pid_t> tid{0};
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
};

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Linux nice values for the Windows priority levels; raising priority needs rights we may not
// have, which is why a refused change is not reported.
int NiceFor(int priority) {
  // For example LOWEST (-2) gives nice 10, BELOW_NORMAL (-1) gives 5, and both levels above normal
  // give -5.
  if (priority <= THREAD_PRIORITY_LOWEST) return 10;
  if (priority == THREAD_PRIORITY_BELOW_NORMAL) return 5;
  if (priority == THREAD_PRIORITY_NORMAL) return 0;
  return -5;
}

struct ThreadObject : KernelObject {
  std::shared_ptr<ThreadState> state = std::make_shared<ThreadState>();
  std::thread thread;

  ~ThreadObject() override {
    // Destroying a joinable std::thread ends the program, so a thread nobody waited for is
    // detached and runs on with its own reference to the state.
    if (thread.joinable()) thread.detach();
  }

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(state->mutex);
    if (milliseconds == INFINITE) {
      // The predicate covers both a spurious wake-up and a thread that ended before the wait
      // began.
      state->ended_signal.wait(lock, [&] { return state->ended; });
    } else if (!state->ended_signal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                             [&] { return state->ended; })) {
      return WAIT_TIMEOUT;
    }
    lock.unlock();
    // After the first join the thread is no longer joinable, so a later Wait skips this; a thread
    // must not join itself.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    return WAIT_OBJECT_0;
  }
};

// The pseudo handle of GetCurrentThread: a fixed value no object ever has.
ThreadObject* AsThread(HANDLE handle) {
  // Special handle values point at no object, so they must be turned away before dynamic_cast
  // reads through the pointer.
  if (IsPseudoOrInvalidHandle(handle)) return nullptr;
  return dynamic_cast<ThreadObject*>(static_cast<KernelObject*>(handle));
}

HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
thread_local int t_current_priority = THREAD_PRIORITY_NORMAL;

}  // namespace

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    DWORD* threadId) {
  if (!start || creationFlags != 0) return nullptr;
  auto* object = new ThreadObject();
  // The lambda captures the state and not the object, because the handle may be closed while the
  // thread still runs.
  std::shared_ptr<ThreadState> state = object->state;
  object->thread = std::thread([state, start, parameter] {
    // The id is stored before the priority is read, while SetThreadPriority stores the priority
    // before it reads the id. Whichever side comes second sees the other's value, so a priority
    // set during start-up is not lost.
    state->tid = CurrentTid();
    int priority = state->priority.load();
    if (priority != THREAD_PRIORITY_NORMAL) setpriority(PRIO_PROCESS, static_cast<id_t>(state->tid.load()), NiceFor(priority));
    DWORD code = start(parameter);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->exit_code = code;
    state->ended = true;
    state->ended_signal.notify_all();
  });
  if (threadId) {
    // The id is only known once the thread runs; wait briefly for it.
    while (state->tid.load() == 0 && !state->ended) std::this_thread::yield();
    *threadId = static_cast<DWORD>(state->tid.load());
  }
  // AsThread turns the void pointer back into a KernelObject*, so it has to be stored as exactly
  // that type.
  return static_cast<KernelObject*>(object);
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudoHandle; }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(CurrentTid()); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (thread == kCurrentThreadPseudoHandle) {
    t_current_priority = priority;
    setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()), NiceFor(priority));
    return TRUE;
  }
  ThreadObject* object = AsThread(thread);
  if (!object) return FALSE;
  object->state->priority = priority;
  pid_t tid = object->state->tid.load();
  // An id of 0 means the thread has not run yet; setpriority would take 0 as the caller. The new
  // thread applies the stored priority itself.
  if (tid != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority));
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (thread == kCurrentThreadPseudoHandle) return t_current_priority;
  ThreadObject* object = AsThread(thread);
  return object ? object->state->priority.load() : THREAD_PRIORITY_NORMAL;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  ThreadObject* object = AsThread(thread);
  if (!object || !exitCode) return FALSE;
  auto& state = *object->state;
  // Until the thread function returns, this reads STILL_ACTIVE (259).
  std::lock_guard<std::mutex> lock(state.mutex);
  *exitCode = state.exit_code;
  return TRUE;
}

DWORD SuspendThread(HANDLE) { return static_cast<DWORD>(-1); }
DWORD ResumeThread(HANDLE) { return static_cast<DWORD>(-1); }
