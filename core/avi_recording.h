// AVI recording and screenshots of the back buffer.
#pragma once
#include <cstdint>

void TakeScreenshot();          // the frame just presented, to the screenshot file
void AddAviFrame();             // the frame just presented, appended to the open AVI file
int32_t AviFramesPerSecond();   // of the open recording; 0 when none is open
