// The one compiled program in memory and its per-step interpreter.
#pragma once
#include <cstdint>

bool ProgramAllocState();
bool ProgramAllocFunction(int32_t index);
void ProgramReset();
bool ProgramLoad(const char* path);  // false when the file cannot be read
void ProgramRestart();
void ProgramRun();                   // at most 1000 lines per update step
void ProgramSetRunning(uint8_t running);
