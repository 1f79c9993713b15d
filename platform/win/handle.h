// Kernel objects behind HANDLE: threads, events and open files share one CloseHandle.
#pragma once
#include "platform/win/win_types.h"

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

// Every object a HANDLE names derives from this; CloseHandle deletes it.
struct KernelObject {
  virtual ~KernelObject() = default;
  virtual DWORD Wait(DWORD milliseconds) { return WAIT_FAILED; }  // WaitForSingleObject
};

// GetCurrentProcess and GetCurrentThread hand out these two fixed values; no object has them.
inline bool IsPseudoOrInvalidHandle(HANDLE handle) {
  intptr_t v = reinterpret_cast<intptr_t>(handle);
  return v == 0 || v == -1 || v == -2;
}

BOOL CloseHandle(HANDLE handle);                                  // deletes the object; FALSE for null
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);     // WAIT_OBJECT_0 when signalled
