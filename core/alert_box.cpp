/*
 * Blocks the caller on a message box, then requests a timer reset.
 */
#include "core/alert_box.h"

#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "platform/win/message_box.h"

const char kPlayerTitle[] = "QZ Player 2022.0219";

int AlertBox(const char* text) {
  int result = MessageBoxA(g_engineMain.mainWindow, text, kPlayerTitle, MB_OK);
  // Runs even when the box could not open and result is 0.
  TimerResetRequest();
  return result;
}
