#include "platform/win/window_native.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstring>

// The GL driver modules are loaded with the first GL window or context and unloaded with the last;
// drivers keep global state that does not survive being loaded again, and unloading them before
// exit makes their live allocations look leaked. Keep them for the life of the process.
void PinGlDriverModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) -> int {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libGLX_mesa") || std::strstr(name, "libEGL") ||
                     std::strstr(name, "libLLVM") || std::strstr(name, "libgallium") ||
                     std::strstr(name, "libGLdispatch")))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
