// The construction order of the engine's globals before the player starts, and the reverse
// order in which they are torn down after the main loop ends.
#pragma once
#include <functional>

void EngineStartup();   // called first in main
void EngineShutdown();  // called last in main

// Tests observe the order: called with each global's name as it is built (true) or torn down (false).
void SetStartupTrace(std::function<void(const char* name, bool building)> trace);
