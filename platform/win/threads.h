// Threads and critical sections in the Windows shape, on std::thread and std::recursive_mutex.
#pragma once
#include <mutex>
#include <new>

#include "platform/win/handle.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define STILL_ACTIVE 259u

// A recursive lock with an explicit lifetime: InitializeCriticalSection builds it in place and
// DeleteCriticalSection ends it, so its owner decides exactly when it exists.
struct CRITICAL_SECTION {
  alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
  bool initialised = false;
  std::recursive_mutex& mutex() { return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage)); }
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);

// Holds a critical section for one scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~CriticalSectionLock() { LeaveCriticalSection(section_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// The thread starts at once (creation flags other than 0 are not supported and fail).
// CloseHandle on a running thread lets it run on, as on Windows.
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId);
HANDLE GetCurrentThread();                         // pseudo handle; never closed
DWORD GetCurrentThreadId();
BOOL SetThreadPriority(HANDLE thread, int priority);  // best effort: a refused change still succeeds
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// A running thread cannot be frozen from outside on Linux: both report failure ((DWORD)-1).
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
