// Every test program runs headless, whether ctest, a script or a user starts it: SDL's offscreen
// video driver and its silent audio driver, unless the caller chose others.
#include <cstdlib>

namespace {

struct HeadlessEnvironment {
  HeadlessEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
};

const HeadlessEnvironment g_headless;

}  // namespace
