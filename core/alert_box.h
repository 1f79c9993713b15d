// The engine's alert box: an OK message box over the main window with the player's title, after
// which the main loop restarts its timing (the time the box stood open is not played).
#pragma once

extern const char kPlayerTitle[];  // "QZ Player 2022.0219"

int AlertBox(const char* text);    // OK box with the fixed title, then a timer reset
