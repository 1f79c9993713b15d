/*
 * Holds the one shared device record and reads its active flag.
 */
#include "core/device_state.h"

FrameworkState g_framework;

bool IsAppActive() { return g_framework.active != 0; }
