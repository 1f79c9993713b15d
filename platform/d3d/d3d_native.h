// Inside the platform layer only: what the window layer needs from the graphics device.
#pragma once
#include "platform/d3d/d3d9.h"

// Called by Present after the back buffer is on the window and before the swap, with the window's
// drawable size, on the main thread with the device's GL context current (the shell's menu strip).
void D3D9SetPresentOverlay(IDirect3DDevice9* device, void (*overlay)(void* user, int width, int height),
                           void* user);
