// The player program: builds the engine's globals, plays, and tears them down in reverse.
#include "app/player.h"
#include "core/engine_startup.h"
#include "platform/win/dialogs.h"
#include "platform/win/imgui_file_dialog.h"
#include "platform/win/module.h"
#include "platform/win/stop_signals.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

int main() {
  CatchStopSignals();  // before anything else: a stop during start-up ends the player through its close
  // On a desktop the file dialogs are real windows; headless runs cancel them.
  if (!IsHeadlessDisplay()) SetFileDialogBackend(InteractiveFileDialogBackend());
  EngineStartup();
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
  EngineShutdown();
  return code;
}
