// The player program: builds the engine's globals, plays, and tears them down in reverse.
#include "app/player.h"
#include "core/engine_startup.h"
#include "platform/win/module.h"
#include "platform/win/stop_signals.h"
#include "platform/win/window.h"

int main() {
  CatchStopSignals();  // before anything else: a stop during start-up ends the player through its close
  EngineStartup();
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
  EngineShutdown();
  return code;
}
