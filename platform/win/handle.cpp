/*
 * Closes and waits on handles, turning away null and the pseudo values before KernelObject's
 * virtual destructor or Wait is reached.
 */
#include "platform/win/handle.h"

BOOL CloseHandle(HANDLE handle) {
  if (IsPseudoOrInvalidHandle(handle)) return FALSE;
  delete static_cast<KernelObject*>(handle);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (IsPseudoOrInvalidHandle(handle)) return WAIT_FAILED;
  return static_cast<KernelObject*>(handle)->Wait(milliseconds);
}
