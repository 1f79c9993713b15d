// The interactive answer to the file dialogs: Dear ImGui windows run modally over the owner window
// (a folder listing, the filter choice, the name, OK and cancel). The player installs it with
// SetFileDialogBackend(InteractiveFileDialogBackend()) when a display is there (IsHeadlessDisplay).
#pragma once
#include "platform/win/dialogs.h"

FileDialogBackend* InteractiveFileDialogBackend();  // one instance for the process
