#include "platform/win/module.h"

namespace {
// A distinct, never dereferenced address stands for the program's instance.
char g_programInstance;
}  // namespace

HMODULE GetModuleHandleA(LPCSTR name) {
  return name ? nullptr : reinterpret_cast<HMODULE>(&g_programInstance);
}
