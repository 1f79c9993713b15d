// Dispatches what the queue holds, so a test leaves no paint, close or quit behind for the next.
#pragma once
#include "platform/win/messages.h"

inline void DrainMessages() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
