#include "play/program.h"

// The program reader and interpreter do not exist yet: nothing loads and nothing runs.
bool ProgramAllocState() { return false; }
bool ProgramAllocFunction(int32_t) { return false; }
void ProgramReset() {}
bool ProgramLoad(const char*) { return false; }
void ProgramRestart() {}
void ProgramRun() {}
void ProgramSetRunning(uint8_t) {}
