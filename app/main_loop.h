// The main loop: messages between fixed update steps of 1/60 s and one rendered frame per pass.
#pragma once
#include <cstdint>

#include "platform/win/win_types.h"

extern float g_stepAccumulator;  // pending update steps, kept between passes

void MainLoop();                  // until the quit message

// One active pass at the loop's clock: timing, one to five update steps, the frame.
// Returns the number of update steps it ran.
struct MainLoopClock {
  LONGLONG frequency = 1;
  LONGLONG start = 0;
};
MainLoopClock StartMainLoopClock();
int32_t RunActivePass(const MainLoopClock& clock);

int32_t RenderStep();             // frames per second, then FrameRender; returns 0
void FrameRender();
