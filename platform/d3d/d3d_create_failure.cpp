// Creation failures that tests inject, for the callers' fallbacks when a format cannot be made.
#include <mutex>
#include <vector>
#include "platform/d3d/d3d_resources.h"
#include "platform/d3d/d3d_test_hooks.h"

namespace {

struct Failure {
  D3DFORMAT format;
  DWORD usage;
};

std::mutex g_lock;
std::vector<Failure> g_failures;

}  // namespace

void D3D9InjectCreateFailure(D3DFORMAT format, DWORD usage) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_failures.push_back({format, usage});
}

void D3D9ClearCreateFailures() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_failures.clear();
}

HRESULT InjectedCreateFailure(D3DFORMAT format, DWORD usage) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const Failure& f : g_failures)
    if (f.format == format && (f.usage == 0 || (f.usage & usage) != 0)) return D3DERR_OUTOFVIDEOMEMORY;
  return D3D_OK;
}
