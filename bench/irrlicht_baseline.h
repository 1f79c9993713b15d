// Irrlicht's X reader as a baseline of bench_x_load. Its headers need C++17, so it is called
// through these functions from a file of its own.
#pragma once

// Makes Irrlicht's null device, outside the timed loads; false when it cannot be made.
bool IrrlichtStart();
// Loads the file as the device's scene manager does and drops the mesh from its cache, so that the
// next call reads the file again; false when it fails or no device was made.
bool IrrlichtLoadMesh(const char* hostPath);
// Drops the device.
void IrrlichtShutdown();
