// Irrlicht's X reader as a baseline of bench_x_load. Its headers need C++17, so it is called
// through these two functions from a file of its own.
#pragma once

// Loads the file as Irrlicht's scene manager does on its null device (made at the first call) and
// drops the mesh from its cache, so that the next call reads the file again; false when it fails.
bool IrrlichtLoadMesh(const char* hostPath);
// Drops the device; a later load makes a new one.
void IrrlichtShutdown();
