// The framework's application timer: running time that stops while the loop is paused (the
// application time), and the time between frames (the elapsed time).
#pragma once

void FrameworkTimerStart();
void FrameworkTimerStop();
void FrameworkTimerAdvance();
double FrameworkTimerApplicationTime();
double FrameworkTimerElapsedTime();  // since the previous call
