// Engine initialisation: from the constructed globals to a running window, device and timer.
#pragma once
#include "platform/win/win_types.h"

namespace QZ {
bool LibInit(HINSTANCE instance);  // false only when the window and device cannot be made
}  // namespace QZ
