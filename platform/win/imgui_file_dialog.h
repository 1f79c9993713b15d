// The interactive answer to the file dialogs: Dear ImGui windows run modally over the owner window
// (a folder listing, the filter choice, the name, OK and cancel). The dialogs use it when a
// display is there (IsHeadlessDisplay) and no other answerer was set.
#pragma once
#include "platform/win/dialogs.h"

FileDialogBackend* InteractiveFileDialogBackend();  // one instance for the process
