// What a fuzz target gives the driver and what the driver gives a target. A target is one small
// file per reader: FuzzSetUp prepares the engine once per process, FuzzOneInput feeds one input to
// the reader through the engine's own entry point and undoes what it touched, so that the next
// input starts from the same state (engine globals otherwise carry over between inputs).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Once, before the fork server starts: no threads, no window. The current folder is the work folder.
void FuzzSetUp();
// One input. Runs with the work folder as the current folder.
void FuzzOneInput(const uint8_t* data, size_t size);

// The driver's side. The work folder is the target's own, made for this process (or given by the
// script in QZ_FUZZ_WORK); a target never writes anywhere else.
const std::string& FuzzWorkFolder();                                  // host path, no trailing '/'
const std::string& FuzzWorkFolderWindows();                           // the same as a Windows path
bool FuzzWriteFile(const char* name, const uint8_t* data, size_t size);  // into the work folder
